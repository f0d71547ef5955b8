// Imported signature files: the byte-order mark first, then the declared charset, then strict
// UTF-8, then the Turkish code page of Office files; never Latin-1 by guess. The pictures of an
// exported signature's folder taken in, and what is not named.
#include "signature/signature_file_pictures.h"
#include "signature/signature_html_file.h"
#include "signature/signature_image.h"
#include "support/test_images.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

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

    // An export beside its folder of pictures: each picture the HTML points at inside the
    // export's folder comes in as a data URI (a large one shrunk, one file read once however
    // often it is shown); a web address and a srcset are left alone; a picture that is missing,
    // outside the folder, no image, or beyond the count is named with why.
    void exportFolderPicturesComeWithIt()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(u"imza/Imzam_files"_s);
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(u"imza/Imzam_files/image001.png"_s, pngBytes({120, 60}, Qt::blue));
        QImage photo(3000, 1000, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x * 255 / 3000, y * 255 / 1000, 128));
        QVERIFY(photo.save(dir.filePath(u"imza/Imzam_files/image 002.jpg"_s), "JPEG", 95));
        write(u"disarida.png"_s, pngBytes({10, 10}, Qt::red));
        write(u"imza/Imzam_files/notlar.png"_s, "metin");
        const QString html = u"<p>Ayşe</p><img width=120 src=\"Imzam_files/image001.png\" alt=\"a\">"
                             "<IMG alt='b' SRC='Imzam_files/image%20002.jpg'><img src=Imzam_files/image001.png>"
                             "<img src=\"Imzam_files/image003.png\"><img src=\"../disarida.png\"><img src=\"Imzam_files/notlar.png\">"
                             "<img srcset=\"Imzam_files/image001.png 2x\" src=\"https://ornek.test/logo.png\"><img src=\"\">"_s;
        const SignatureFilePictures out = embedSignatureFilePictures(html, dir.filePath(u"imza"_s));
        QCOMPARE(out.embedded, 2);
        QCOMPARE(out.missed, (QStringList{u"image003.png (bulunamadı)"_s, u"disarida.png (imzanın klasörü dışında)"_s,
                                          u"notlar.png (görsel değil)"_s}));
        const QString logo = u"data:image/png;base64,"_s + QString::fromLatin1(pngBytes({120, 60}, Qt::blue).toBase64());
        QVERIFY(out.html.startsWith(u"<p>Ayşe</p><img width=120 src=\""_s + logo + u"\" alt=\"a\"><IMG alt='b' SRC='data:image/jpeg;base64,"_s));
        QVERIFY(out.html.contains(u"<img src=\""_s + logo + u"\"><img src=\"Imzam_files/image003.png\"><img src=\"../disarida.png\">"_s));
        QVERIFY(out.html.endsWith(u"<img srcset=\"Imzam_files/image001.png 2x\" src=\"https://ornek.test/logo.png\"><img src=\"\">"_s));
        const qsizetype jpeg = out.html.indexOf(u"data:image/jpeg;base64,"_s) + 23;
        const QByteArray shrunk = QByteArray::fromBase64(out.html.mid(jpeg, out.html.indexOf(u'\'', jpeg) - jpeg).toLatin1());
        QVERIFY(shrunk.size() <= kSignatureBannerMaxBytes);
        QCOMPARE(QImage::fromData(shrunk).width(), 1200);

        // Beyond the count, the rest are named; without a folder nothing changes.
        QString many;
        for (int i = 0; i <= kSignatureFileMaxPictures; ++i) {
            write(u"imza/Imzam_files/p%1.png"_s.arg(i), pngBytes({8, 8}, Qt::green));
            many += u"<img src=\"Imzam_files/p%1.png\">"_s.arg(i);
        }
        const SignatureFilePictures capped = embedSignatureFilePictures(many, dir.filePath(u"imza"_s));
        QCOMPARE(capped.embedded, kSignatureFileMaxPictures);
        QCOMPARE(capped.missed, QStringList{u"p%1.png (en fazla 16 görsel)"_s.arg(kSignatureFileMaxPictures)});
        QCOMPARE(embedSignatureFilePictures(html, dir.filePath(u"yok"_s)).html, html);
    }
};

QTEST_GUILESS_MAIN(TestSignatureHtmlFile)
#include "test_signature_html_file.moc"
