// What each template makes of a document, as golden files (tests/signature/golden: NAME.html and
// NAME.txt), and the small rules beside them: copy names, initials, accent colours, images.
// TOLVI_WRITE_GOLDEN=1 writes the files anew; read the difference before committing it.
#include "signature/signature_render.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// One small picture serves as logo, banner and inline image, so the golden files hold the same
// base64 text wherever an image is drawn.
const QString kPng = QStringLiteral("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");

// Fills the structured fields that the templates share and leaves the banner, disclaimer,
// plainText and customHtml unset. The values are untidy on purpose: outer spaces, mixed line
// breaks, an ampersand and a trailing slash, so the golden files also record how each is cleaned
// or escaped.
SignatureData full(SignatureTemplate t)
{
    SignatureData d;
    d.signatureTemplate = t;
    d.fullName = QStringLiteral("Ayşe Yılmaz");
    d.title = QStringLiteral("Satış Müdürü");
    d.department = QStringLiteral("Kurumsal Satış");
    d.company = QStringLiteral("Örnek & Ortakları");
    d.phone = QStringLiteral("+90 (332) 000 00 00");
    d.mobile = QStringLiteral("0555 111 22 33");
    d.email = QStringLiteral(" ayse@ornek.com.tr ");
    d.website = QStringLiteral("ornek.com.tr/");
    d.address = QStringLiteral("Mevlana Cd. No: 1\r\n  Selçuklu / Konya\n\n");
    // The prefix up to the comma is 22 characters, so the break after character 40 falls inside
    // the base64, as in a wrapped data URI.
    d.logoDataUri = QStringLiteral(" ") + kPng.left(40) + QStringLiteral("\n") + kPng.mid(40);
    d.logoWidth = 96;
    d.accentColor = 0xFF0E7490;
    // The social values cover the forms a user may type: a bare handle with a non-ASCII letter, an
    // @ handle, a full URL, and a host and path without a scheme.
    d.social.insert(QStringLiteral("linkedin"), QStringLiteral("ayse-yılmaz"));
    d.social.insert(QStringLiteral("youtube"), QStringLiteral("@kanal"));
    d.social.insert(QStringLiteral("x"), QStringLiteral("https://x.com/ayse"));
    d.social.insert(QStringLiteral("facebook"), QStringLiteral("m.facebook.com/ornek"));
    d.social.insert(QStringLiteral("instagram"), QStringLiteral("www.instagram.com/ornek"));
    return d;
}

// Works on its own copy, so the result of full() can be passed straight in.
SignatureData withExtras(SignatureData d)
{
    d.bannerDataUri = kPng;
    d.bannerWidth = 700; // drawn at 600
    d.bannerLink = QStringLiteral("ornek.com.tr/kampanya");
    d.disclaimer = QStringLiteral("Bu ileti gizlidir.\n  Yanlışlıkla size ulaştıysa <silin>.\n");
    return d;
}

// The name is both the test row and the stem of the golden files, so it must be unique: two cases
// of one name would compare against the same pair of files.
struct Case {
    const char *name;
    SignatureData data;
};

// Built afresh on every call. The order must not vary between calls, because goldenFiles() finds
// its case again by index alone.
std::vector<Case> cases()
{
    std::vector<Case> out;
    SignatureData nameOnly;
    nameOnly.fullName = QStringLiteral("Ayşe Yılmaz");
    out.push_back({"klasik_name_only", nameOnly});
    out.push_back({"klasik_full", withExtras(full(SignatureTemplate::klasik))});
    out.push_back({"modern_full", full(SignatureTemplate::modern)});
    SignatureData monogram;
    monogram.signatureTemplate = SignatureTemplate::modern;
    monogram.fullName = QStringLiteral("ılgaz ipek");
    // SVG is not an accepted image type (see smallRules), so this document has a logo set but no
    // usable one.
    monogram.logoDataUri = QStringLiteral("data:image/svg+xml;base64,PHN2Zz48L3N2Zz4=");
    monogram.phone = QStringLiteral("(0332)");
    out.push_back({"modern_monogram", monogram});
    out.push_back({"kurumsal_full", withExtras(full(SignatureTemplate::kurumsal))});
    SignatureData band;
    band.signatureTemplate = SignatureTemplate::kurumsal;
    band.fullName = QStringLiteral("Ayşe Yılmaz");
    band.title = QStringLiteral("Avukat");
    out.push_back({"kurumsal_name_band", band});
    out.push_back({"minimal_full", full(SignatureTemplate::minimal)});
    SignatureData text = full(SignatureTemplate::metin);
    // The structured fields stay filled beside the own text, so this case shows what is made of a
    // document that has both; metin_structured is the counterpart without plainText.
    text.plainText = QStringLiteral("\r\nSaygılarımla,\r\n    Ayşe <Y>\r\n");
    text.disclaimer = QStringLiteral("Gizlidir.");
    out.push_back({"metin_own_text", text});
    out.push_back({"metin_structured", full(SignatureTemplate::metin)});
    SignatureData freeForm;
    freeForm.signatureTemplate = SignatureTemplate::html;
    // Three ways for script to come in: an event attribute, a script element, and a link whose
    // scheme hides behind a leading space and mixed case.
    freeForm.customHtml = QStringLiteral("<p onclick=\"x()\">Merhaba <b>dünya</b></p><script>alert(1)</script>"
                                         "<a href=\" JaVaScRiPt:alert(1)\">bağlantı</a>");
    out.push_back({"html_free_form", freeForm});
    SignatureData scriptOnly;
    scriptOnly.signatureTemplate = SignatureTemplate::html;
    scriptOnly.customHtml = QStringLiteral("<script>alert(1)</script>");
    out.push_back({"html_script_only", scriptOnly});
    SignatureData imageOnly;
    imageOnly.signatureTemplate = SignatureTemplate::html;
    imageOnly.customHtml = QStringLiteral("<img src=\"") + kPng + QStringLiteral("\" width=\"40\">");
    out.push_back({"html_image_only", imageOnly});
    out.push_back({"empty", SignatureData()});
    SignatureData notice;
    notice.disclaimer = QStringLiteral("Yalnızca yasal uyarı");
    out.push_back({"disclaimer_only", notice});
    return out;
}

// A file that cannot be opened gives a marker text, so the comparison fails with the path in its
// message. Without the Text flag line endings are not translated: a checkout that turns LF into
// CRLF breaks the match.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(path);
    return QString::fromUtf8(file.readAll());
}

void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text.toUtf8());
}

} // namespace

// goldenFiles() compares whole renderings, HTML and plain text, for each entry of cases(); the
// other slots check single rules with the expected value written beside the input.
class TestSignatureRender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goldenFiles_data()
    {
        QTest::addColumn<int>("index");
        const std::vector<Case> all = cases();
        for (size_t i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << int(i);
    }
    void goldenFiles()
    {
        QFETCH(int, index);
        const Case c = cases()[size_t(index)];
        const QDir dir(testpaths::sourceDir() + QStringLiteral("/tests/signature/golden"));
        const QString html = renderSignatureHtml(c.data);
        const QString plain = renderSignaturePlain(c.data);
        const QString htmlPath = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".html"));
        const QString plainPath = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".txt"));
        // Only the presence of the variable counts, so a value of 0 writes too. The comparisons
        // below then read back what was just written, so such a run says nothing about whether the
        // output is right.
        if (qEnvironmentVariableIsSet("TOLVI_WRITE_GOLDEN")) {
            writeFile(htmlPath, html);
            writeFile(plainPath, plain);
        }
        QCOMPARE(html, readFile(htmlPath));
        QCOMPARE(plain, readFile(plainPath));
    }

    // The rules that the golden files hold, stated where a fault would otherwise hide in a diff.
    void rulesInTheOutput()
    {
        // One document gathers fields through the whole slot, so later checks also render what
        // earlier ones set.
        SignatureData d;
        d.fullName = QStringLiteral("Ayşe");
        QVERIFY(renderSignatureHtml(d).contains(QLatin1String("width=\"440\"")));
        QVERIFY(renderSignatureHtml(d).contains(QLatin1String("padding:0 0 0px 0;")));
        d.phone = QStringLiteral(" +90 (332) 000-00-00 ");
        // The link keeps the plus sign and the digits only, while the visible text keeps its
        // punctuation and loses just the outer spaces.
        QVERIFY(renderSignatureHtml(d).contains(
            QLatin1String("<a href=\"tel:+903320000000\" style=\"color:#374151;text-decoration:none;\">+90 (332) 000-00-00</a>")));
        d.website = QStringLiteral("HTTP://Ornek.com/");
        // The scheme is recognised in any case and the link stays as typed; only the label drops
        // the scheme and the trailing slash.
        QVERIFY(renderSignatureHtml(d).contains(QLatin1String("href=\"HTTP://Ornek.com/\"")));
        QVERIFY(renderSignatureHtml(d).contains(QLatin1String(">Ornek.com</a>")));
        d.website = QStringLiteral("javascript:alert(1)");
        QVERIFY(renderSignatureHtml(d).contains(QLatin1String("href=\"https://javascript:alert(1)\"")));
        d.social.insert(QStringLiteral("linkedin"), QStringLiteral("@ayse"));
        d.social.insert(QStringLiteral("youtube"), QStringLiteral("@kanal"));
        d.social.insert(QStringLiteral("instagram"), QStringLiteral("\"><script>"));
        const QString html = renderSignatureHtml(d);
        // LinkedIn drops the @ of a handle, YouTube keeps it as part of the path.
        QVERIFY(html.contains(QLatin1String("href=\"https://www.linkedin.com/in/ayse\"")));
        QVERIFY(html.contains(QLatin1String("href=\"https://www.youtube.com/@kanal\"")));
        // The quote and angle brackets are percent-encoded, so the value cannot end the href
        // attribute.
        QVERIFY(html.contains(QLatin1String("href=\"https://www.instagram.com/%22%3E%3Cscript%3E\"")));
        QVERIFY(!html.contains(QLatin1String("<script")));
    }

    void copyNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("inUse");
        QTest::addColumn<QString>("copy");
        QTest::newRow("first copy") << "İş" << QStringList{"İş"} << "İş (kopya)";
        // The suffix comes off before a new one is chosen: "İş (kopya)" goes back to "İş",
        // "(kopya)" is in use, so "(kopya 2)" follows.
        QTest::newRow("copy of a copy") << "İş (kopya)" << QStringList{"İş", "İş (kopya)"} << "İş (kopya 2)";
        QTest::newRow("numbered copy") << "İş  (kopya 2)" << QStringList{"İş (kopya)", "İş (kopya 2)"} << "İş (kopya 3)";
        // The number is not counted on from the source name; with nothing in use, 7 falls back to
        // the plain suffix.
        QTest::newRow("copy name free") << "İş (kopya 7)" << QStringList{} << "İş (kopya)";
        QTest::newRow("not a suffix") << "İş (kopyala)" << QStringList{} << "İş (kopyala) (kopya)";
        QTest::newRow("not a number") << "İş (kopya x)" << QStringList{} << "İş (kopya x) (kopya)";
    }
    void copyNames()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, inUse);
        QFETCH(QString, copy);
        QCOMPARE(signatureCopyName(name, inUse), copy);
    }

    void smallRules()
    {
        QCOMPARE(signatureInitials(QStringLiteral("ılgaz ipek")), QStringLiteral("Iİ"));
        QCOMPARE(signatureInitials(QStringLiteral("  çağ   örnek  yazılım ")), QStringLiteral("ÇÖ"));
        // The first letter lies outside the BMP and takes two UTF-16 units; taking a single QChar
        // would cut it in half.
        QCOMPARE(signatureInitials(QStringLiteral("\U0001D49C bc")), QStringLiteral("\U0001D49CB"));
        QCOMPARE(signatureInitials(QStringLiteral("   ")), QString());
        QCOMPARE(signatureAccentHex(0xFF1D4ED8), QStringLiteral("#1D4ED8"));
        // The alpha byte is left out and the rest padded to six digits.
        QCOMPARE(signatureAccentHex(0x00000abc), QStringLiteral("#000ABC"));
        QVERIFY(isSignatureImageUri(kPng));
        QVERIFY(isSignatureImageUri(QStringLiteral("data:image/jpeg;base64,\n/9j/ AA==")));
        QVERIFY(!isSignatureImageUri(QStringLiteral("data:image/svg+xml;base64,PHN2Zz4=")));
        QVERIFY(!isSignatureImageUri(QStringLiteral("data:image/png;base64,")));
        // Padding may stand only at the end of the base64.
        QVERIFY(!isSignatureImageUri(QStringLiteral("data:image/png;base64,AA=A")));
        QVERIFY(!isSignatureImageUri(QStringLiteral("data:image/png;base64,AA\"onerror=x")));
    }
};

QTEST_GUILESS_MAIN(TestSignatureRender)
#include "test_signature_render.moc"
