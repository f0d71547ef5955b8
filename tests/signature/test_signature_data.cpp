// The signature designer's document: its JSON text with the fixed key order, and what odd stored
// values read as.
#include "core/json.h"
#include "signature/signature_data.h"

#include <QTest>

namespace {

// QVERIFY can't be used here, as it returns without a value on failure. qFatal ends the whole run
// instead, so this is only for texts that must parse to an object.
SignatureData readText(const char *text)
{
    const std::optional<SignatureData> data = SignatureData::fromJsonText(QString::fromUtf8(text));
    if (!data)
        qFatal("not an object: %s", text);
    return *data;
}

} // namespace

class TestSignatureData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The whole text is compared, not the parsed values, because a parsed comparison would not
    // notice a changed key order.
    void writesTheKeysInTheirOrder()
    {
        SignatureData data;
        data.signatureTemplate = SignatureTemplate::modern;
        data.fullName = QStringLiteral("  Ayşe Yılmaz ");
        data.social.insert(QStringLiteral("linkedin"), QStringLiteral("ayse"));
        // A blank social entry is left out of the written object, while the blanks around the full
        // name above are kept.
        data.social.insert(QStringLiteral("x"), QStringLiteral("   "));
        data.logoWidth = 500; // written as it stands
        const QString text = data.toJsonText();
        // Fields never set are still written: texts as "", images as null, numbers with their
        // defaults. 4280110808 is 0xFF1D4ED8 in decimal.
        QCOMPARE(text, QString::fromUtf8(
                           "{\"template\":\"modern\",\"fullName\":\"  Ayşe Yılmaz \",\"title\":\"\",\"company\":\"\","
                           "\"department\":\"\",\"phone\":\"\",\"mobile\":\"\",\"email\":\"\",\"website\":\"\","
                           "\"address\":\"\",\"logoDataUri\":null,\"logoWidth\":500,\"accentColor\":4280110808,"
                           "\"social\":{\"linkedin\":\"ayse\"},\"bannerDataUri\":null,\"bannerWidth\":440,"
                           "\"bannerLink\":\"\",\"disclaimer\":\"\",\"plainText\":\"\",\"customHtml\":\"\"}"));
    }

    void roundTripsEveryField()
    {
        SignatureData data;
        data.signatureTemplate = SignatureTemplate::kurumsal;
        data.fullName = QStringLiteral("İsmail Öztürk");
        data.title = QStringLiteral("Müdür");
        data.company = QStringLiteral("Çağ A.Ş.");
        data.department = QStringLiteral("Satış");
        data.phone = QStringLiteral("+90 (332) 000 00 00");
        data.mobile = QStringLiteral("0555");
        data.email = QStringLiteral("ismail@ornek.com.tr");
        data.website = QStringLiteral("ornek.com.tr/");
        data.address = QStringLiteral("Mevlana Cd. 1\nKonya");
        data.logoDataUri = QStringLiteral("data:image/png;base64,AAAA");
        // The widths here must lie within the limits that reading applies, 60 to 220 for the logo
        // and 200 to 600 for the banner. A logo of 500 would come back as 220 and fail the
        // comparison.
        data.logoWidth = 90;
        // With the top byte at FF the value is above the signed 32-bit range, so it must pass
        // through JSON as a wider integer or it would turn negative.
        data.accentColor = 0xFF00AA11;
        data.social.insert(QStringLiteral("youtube"), QStringLiteral("@kanal"));
        data.bannerDataUri = QStringLiteral("data:image/jpeg;base64,BBBB");
        data.bannerWidth = 300;
        data.bannerLink = QStringLiteral("https://ornek.com.tr/kampanya");
        data.disclaimer = QStringLiteral("Gizlidir.\n  Lütfen");
        data.plainText = QStringLiteral("Saygılarımla");
        data.customHtml = QStringLiteral("<b>x</b>");
        const std::optional<SignatureData> back = SignatureData::fromJsonText(data.toJsonText());
        QVERIFY(back);
        QCOMPARE(*back, data);
        // The second comparison does not depend on operator==, so a field missing from that
        // operator but lost on the way would still show up here.
        QCOMPARE(back->toJsonText(), data.toJsonText());
    }

    void readsOddValuesWithTheirDefaults_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("logoWidth");
        QTest::addColumn<qint64>("accent");
        QTest::addColumn<int>("bannerWidth");
        QTest::addColumn<QString>("templateName");
        // This is the default accent. Rows without a usable colour expect it, as with a hex text
        // one digit short or one holding a "Z".
        const qint64 blue = 0xFF1D4ED8;
        QTest::newRow("empty") << "{}" << 120 << blue << 440 << "klasik";
        QTest::newRow("hex colour") << "{\"accentColor\":\"#1d4ed8\"}" << 120 << blue << 440 << "klasik";
        QTest::newRow("hex capitals, blank") << "{\"accentColor\":\" #1D4ED8 \"}" << 120 << blue << 440 << "klasik";
        QTest::newRow("hex too short") << "{\"accentColor\":\"#1d4ed\"}" << 120 << blue << 440 << "klasik";
        QTest::newRow("hex not hex") << "{\"accentColor\":\"#1d4eZ8\"}" << 120 << blue << 440 << "klasik";
        QTest::newRow("colour number") << "{\"accentColor\":4280110808}" << 120 << blue << 440 << "klasik";
        // Text with a 0x prefix is read as hexadecimal and gives 4278255360.
        QTest::newRow("colour 0x text") << "{\"accentColor\":\"0xFF00FF00\"}" << 120 << qint64(0xFF00FF00) << 440 << "klasik";
        // The colour has no limits of its own, unlike the widths: -5 comes through unchanged.
        QTest::newRow("colour decimal text") << "{\"accentColor\":\"-5\"}" << 120 << qint64(-5) << 440 << "klasik";
        QTest::newRow("colour of another kind") << "{\"accentColor\":true}" << 120 << blue << 440 << "klasik";
        QTest::newRow("wide logo") << "{\"logoWidth\":500}" << 220 << blue << 440 << "klasik";
        // Text is turned into a number first and limited afterwards, so "30" becomes 30 and is
        // then raised to 60.
        QTest::newRow("narrow logo text") << "{\"logoWidth\":\"30\"}" << 60 << blue << 440 << "klasik";
        // The fraction is cut, not rounded, or this would be 151.
        QTest::newRow("real logo width") << "{\"logoWidth\":150.9}" << 150 << blue << 440 << "klasik";
        // Text that is no number gives the default 120, not the lower limit 60.
        QTest::newRow("word logo width") << "{\"logoWidth\":\"abc\"}" << 120 << blue << 440 << "klasik";
        // Text is read in base 10. Read as octal it would be 64, which lies within the limits and
        // would pass unnoticed.
        QTest::newRow("octal-looking text") << "{\"logoWidth\":\"0100\"}" << 100 << blue << 440 << "klasik";
        QTest::newRow("narrow banner") << "{\"bannerWidth\":100}" << 120 << blue << 200 << "klasik";
        QTest::newRow("wide banner") << "{\"bannerWidth\":9999}" << 120 << blue << 600 << "klasik";
        // The value is far beyond int, and converting it directly is undefined in C++, so the
        // limit has to be applied before the conversion.
        QTest::newRow("huge banner") << "{\"bannerWidth\":1e300}" << 120 << blue << 600 << "klasik";
        QTest::newRow("template") << "{\"template\":\"minimal\"}" << 120 << blue << 440 << "minimal";
        // Names match by exact case, and an unknown name falls back to klasik.
        QTest::newRow("template capitals") << "{\"template\":\"Modern\"}" << 120 << blue << 440 << "klasik";
        QTest::newRow("template number") << "{\"template\":3}" << 120 << blue << 440 << "klasik";
    }
    void readsOddValuesWithTheirDefaults()
    {
        QFETCH(QString, json);
        // The temporary byte array lives until the end of this statement, long enough for readText
        // to use the pointer. Kept in a variable, the pointer would dangle.
        const SignatureData data = readText(json.toUtf8().constData());
        QFETCH(int, logoWidth);
        QCOMPARE(data.logoWidth, logoWidth);
        QFETCH(qint64, accent);
        QCOMPARE(data.accentColor, accent);
        QFETCH(int, bannerWidth);
        QCOMPARE(data.bannerWidth, bannerWidth);
        QFETCH(QString, templateName);
        QCOMPARE(signatureTemplateName(data.signatureTemplate), templateName);
    }

    void readsTextsSocialAndImages()
    {
        // Text fields and social entries follow different rules: a number in fullName becomes its
        // text and an array its JSON text, while the number under "x" is dropped like the blank
        // "linkedin", which leaves one entry.
        const SignatureData data = readText(
            "{\"fullName\":5,\"title\":null,\"company\":[1],\"social\":{\"linkedin\":\"  \",\"x\":5,\"instagram\":\" ayse \"},"
            "\"logoDataUri\":\"   \",\"bannerDataUri\":\" data:image/png;base64,AA \"}");
        QCOMPARE(data.fullName, QStringLiteral("5"));
        QCOMPARE(data.title, QString());
        QCOMPARE(data.company, QStringLiteral("[1]"));
        QCOMPARE(data.social.size(), 1);
        QCOMPARE(data.social.value(QStringLiteral("instagram")), QStringLiteral(" ayse "));
        // A blank image text counts as no image and is written back as null. One with content
        // keeps its outer blanks.
        QVERIFY(!data.logoDataUri);
        QCOMPARE(*data.bannerDataUri, QStringLiteral(" data:image/png;base64,AA "));
        const Json written = data.toJson();
        QVERIFY(written["logoDataUri"].is_null());
        QCOMPARE(written["social"].size(), size_t(1));
        // From text, anything but an object gives no value, whether it is valid JSON or broken.
        // fromJson has no such result and answers an array with the defaults.
        QVERIFY(!SignatureData::fromJsonText(QStringLiteral("[1,2]")));
        QVERIFY(!SignatureData::fromJsonText(QStringLiteral("{bozuk")));
        QCOMPARE(SignatureData::fromJson(Json::array()), SignatureData());
    }

    void copyKeepsWhatItDoesNotReplace()
    {
        SignatureData data;
        data.social.insert(QStringLiteral("x"), QStringLiteral("ayse"));
        data.logoDataUri = QStringLiteral("data:image/png;base64,AA");
        data.bannerDataUri = QStringLiteral("data:image/gif;base64,BB");
        data.disclaimer = QStringLiteral("Gizli");
        // Only the named fields are replaced. C++ wants designated initializers in the order of
        // declaration, so a reordered struct can break these calls.
        const SignatureData copy = data.copyWith({.signatureTemplate = SignatureTemplate::metin});
        QCOMPARE(copy.signatureTemplate, SignatureTemplate::metin);
        QCOMPARE(copy.social, data.social);
        QCOMPARE(copy.logoDataUri, data.logoDataUri);
        QCOMPARE(copy.bannerDataUri, data.bannerDataUri);
        QCOMPARE(copy.disclaimer, data.disclaimer);
        // An empty QString given on purpose clears the disclaimer, which differs from leaving the
        // field out, where "Gizli" would stay.
        const SignatureData bare = data.copyWith({.email = QStringLiteral("a@b.c"), .disclaimer = QString()});
        QCOMPARE(bare.email, QStringLiteral("a@b.c"));
        QVERIFY(bare.disclaimer.isEmpty());
        // This copy comes from data, not from the first copy, so klasik also shows that copyWith
        // left its source unchanged.
        QCOMPARE(bare.signatureTemplate, SignatureTemplate::klasik);
    }

    void templatesByName()
    {
        QCOMPARE(allSignatureTemplates().size(), 6);
        // The way from template to name and back fails if two templates share a name or one is
        // missing from the lookup. The count above has to be raised with each new template.
        for (SignatureTemplate t : allSignatureTemplates())
            QCOMPARE(signatureTemplateFromName(signatureTemplateName(t)), t);
        // A missing name gets the same fallback as an unknown one.
        QCOMPARE(signatureTemplateFromName(std::nullopt), SignatureTemplate::klasik);
        QCOMPARE(signatureTemplateLabel(SignatureTemplate::html), QStringLiteral("Serbest düzen"));
        QCOMPARE(signatureTemplateLabel(SignatureTemplate::metin), QStringLiteral("Düz metin"));
    }
};

QTEST_GUILESS_MAIN(TestSignatureData)
#include "test_signature_data.moc"
