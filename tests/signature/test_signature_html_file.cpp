// Imported signature files: the byte-order mark first, then the declared charset, then strict
// UTF-8, then the Turkish code page of Office files; never Latin-1 by guess.
#include "signature/signature_html_file.h"

#include <QStringEncoder>
#include <QTest>

namespace {

const QString kTurkish = QStringLiteral("Saygılarımla, Çağrı Işık — İŞĞÜÖÇ ışğüöç");

// The Turkish code page's bytes for the letters of kTurkish (an em dash is 0x97 there).
QByteArray cp1254(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0x011E: out += '\xD0'; break;
        case 0x0130: out += '\xDD'; break;
        case 0x015E: out += '\xDE'; break;
        case 0x011F: out += '\xF0'; break;
        case 0x0131: out += '\xFD'; break;
        case 0x015F: out += '\xFE'; break;
        case 0x2014: out += '\x97'; break;
        default:
            if (c.unicode() > 0xFF)
                qFatal("not in the test's table");
            out += char(c.unicode());
        }
    }
    return out;
}

} // namespace

class TestSignatureHtmlFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesInItsOrder()
    {
        const QByteArray utf8 = kTurkish.toUtf8();
        QCOMPARE(decodeSignatureHtmlFile(utf8), kTurkish);
        QCOMPARE(decodeSignatureHtmlFile(QByteArray("\xEF\xBB\xBF") + utf8), kTurkish);
        QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QCOMPARE(decodeSignatureHtmlFile(le.encode(kTurkish)), kTurkish);
        QStringEncoder be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        QCOMPARE(decodeSignatureHtmlFile(be.encode(kTurkish)), kTurkish);

        // Office's Turkish page with its meta, and without one (not valid UTF-8).
        const QByteArray office = QByteArray("<html><head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1254\">"
                                             "</head><body>") + cp1254(kTurkish) + "</body></html>";
        QVERIFY(decodeSignatureHtmlFile(office).contains(kTurkish));
        QCOMPARE(decodeSignatureHtmlFile(cp1254(kTurkish)), kTurkish);
        const QByteArray latin5 = QByteArray("<meta charset='ISO-8859-9'>") + cp1254(QStringLiteral("ığş"));
        QCOMPARE(decodeSignatureHtmlFile(latin5), QStringLiteral("<meta charset='ISO-8859-9'>ığş"));

        // A declared charset wins over the guess: UTF-8 declared reads as UTF-8 (bad bytes as
        // replacement characters), windows-1252 declared as that page.
        const QByteArray declaredUtf8 = QByteArray("<meta charset=\"utf-8\">") + utf8;
        QCOMPARE(decodeSignatureHtmlFile(declaredUtf8), QStringLiteral("<meta charset=\"utf-8\">") + kTurkish);
        QCOMPARE(decodeSignatureHtmlFile(QByteArray("<meta charset=windows-1252>\xD0\x80")),
                 QStringLiteral("<meta charset=windows-1252>\u00D0\u20AC"));
        // An unknown charset is passed over.
        QCOMPARE(decodeSignatureHtmlFile(QByteArray("<meta charset=klingon>") + cp1254(QStringLiteral("ş"))),
                 QStringLiteral("<meta charset=klingon>ş"));
        QCOMPARE(decodeSignatureHtmlFile(QByteArray()), QString());
    }
};

QTEST_GUILESS_MAIN(TestSignatureHtmlFile)
#include "test_signature_html_file.moc"
