#include "support/fake_http_server.h"
#include "support/test_images.h"
#include "support/wait.h"
#include "ui/view_points.h"
#include "ui/mail_view/html_preview.h"
#include "ui/mail_view/linkified_text.h"
#include "ui/mail_view/mail_html_cache.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/mail_html_view.h"
#include "ui/mail_view/mail_text_document.h"
#include "ui/mail_view/prepare_html.h"
#include "ui/mail_view/remote_image_fetcher.h"
#include "ui/mail_view/text_document_fit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString dataUrl(const QByteArray &bytes, const QString &mime = u"image/png"_s)
{
    return u"data:"_s + mime + u";base64,"_s + QString::fromLatin1(bytes.toBase64());
}

// Pixels close to pure red in the image.
int redPixels(const QImage &image)
{
    int count = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c(rgb.pixel(x, y));
            if (c.red() > 220 && c.green() < 40 && c.blue() < 40)
                ++count;
        }
    }
    return count;
}

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void saveScreenshot(const QImage &image, const QString &name)
{
    QDir().mkpath(QStringLiteral(TOLVI_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(TOLVI_SCREENSHOT_DIR) + u'/' + name + u".png"_s));
}

// Shows a short body at once (no pool for short ones).
void show(MailHtmlView &view, const QString &html, bool remote = false)
{
    view.showHtml(prepareHtml(html, {}, remote).html, {}, remote);
    QVERIFY(!view.isPreparing());
}

} // namespace

class TestUiMailView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void prepareHtmlCases_data();
    void prepareHtmlCases();
    void cacheBoundsEntriesAndBytes();
    void sameBodyIsNotNormalisedAgain();
    void resourceLoader_data();
    void resourceLoader();
    void localFilesNeverShow();
    void linksReportedRawAndNeverOpened();
    void fitPass_data();
    void fitPass();
    void pageWrapper_data();
    void pageWrapper();
    void largeBodyPreparedOffTheGuiThread();
    void largeBodyLaidOutInSlices();
    void previewTopOfLargeBody_data();
    void previewTopOfLargeBody();
    void largeBodyShowsItsTopFirst();
    void renderNoLongerWantedIsSkipped();
    void remoteImagesOnlyAfterShow();
    void fetcherBounds();
    void screenshots();
};

void TestUiMailView::prepareHtmlCases_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("allowRemote");
    QTest::addColumn<int>("blocked");
    QTest::addColumn<QString>("expected");

    QTest::newRow("inline found") << u"<img src=\"cid:logo@x\">"_s << false << 0
                                  << u"<img src=\"data:image/png;base64,AQID\">"_s;
    QTest::newRow("inline id trimmed, either quotes")
        << u"<IMG SRC = 'CID: logo@x \"alt=x>"_s << false << 0 << u"<IMG SRC = 'data:image/png;base64,AQID\"alt=x>"_s;
    QTest::newRow("inline missing") << u"<img src=\"cid:other\" alt=a>"_s << false << 0 << u"<img src=\"\" alt=a>"_s;
    QTest::newRow("two remote images")
        << u"<img src=\"https://a.example/1.png\"><img alt='x' src='http://b.example/2.png?x=1'>"_s << false << 2
        << u"<img data-blocked-src=\"https://a.example/1.png\"><img alt='x' data-blocked-src='https://b.example/2.png?x=1'>"_s;
    QTest::newRow("upper case and new line") << u"<IMG\nSRC=\"HTTP://A.EXAMPLE/1.PNG\">"_s << false << 1
                                             << u"<IMG data-blocked-src=\"https://A.EXAMPLE/1.PNG\">"_s;
    QTest::newRow("not an img element") << u"<imgx src=\"http://a.example/\"><img_ src=\"http://a.example/\">"_s
                                        << false << 0 << u"<imgx src=\"http://a.example/\"><img_ src=\"http://a.example/\">"_s;
    QTest::newRow("background picture neutralised, not counted")
        << u"<td style=\"background:url( \"https://a.example/bg.png\")\"><div style=\"background-image:URL(http://a.example/b.png)\">"_s
        << false << 0
        << u"<td style=\"background:url(about:blank#a.example/bg.png\")\"><div style=\"background-image:url(about:blank#a.example/b.png)\">"_s;
    QTest::newRow("remote allowed: only inline replaced")
        << u"<img src=\"cid:logo@x\"><img src=\"https://a.example/1.png\"><p style=\"background:url(https://a.example/b.png)\">"_s
        << true << 0
        << u"<img src=\"data:image/png;base64,AQID\"><img src=\"https://a.example/1.png\"><p style=\"background:url(https://a.example/b.png)\">"_s;
}

void TestUiMailView::prepareHtmlCases()
{
    QFETCH(QString, html);
    QFETCH(bool, allowRemote);
    QFETCH(int, blocked);
    QFETCH(QString, expected);
    const InlineImages images{{u"logo@x"_s, InlineImage{QByteArray("\x01\x02\x03"), u"image/png"_s}}};
    const PreparedHtml prepared = prepareHtml(html, images, allowRemote);
    QCOMPARE(prepared.html, expected);
    QCOMPARE(prepared.blocked, blocked);
}

void TestUiMailView::cacheBoundsEntriesAndBytes()
{
    MailHtmlCache cache;
    cache.insert(u"a"_s, u"A"_s);
    for (int i = 0; i < 7; ++i)
        cache.insert(u"other %1"_s.arg(i), u"x"_s);
    QCOMPARE(cache.find(u"a"_s), std::optional<QString>(u"A"_s)); // touched: now the most recent
    for (int i = 7; i < 15; ++i)
        cache.insert(u"other %1"_s.arg(i), u"x"_s);
    QVERIFY(!cache.find(u"a"_s));
    QCOMPARE(cache.size(), MailHtmlCache::kMaxEntries);

    // Bytes: two large results do not fit together; one over the whole bound is not kept.
    MailHtmlCache small(8, 1000);
    small.insert(u"k1"_s, QString(300, u'x'));
    small.insert(u"k2"_s, QString(300, u'y'));
    QVERIFY(!small.find(u"k1"_s));
    QVERIFY(small.find(u"k2"_s));
    QVERIFY(small.bytes() <= 1000);
    small.insert(u"huge"_s, QString(600, u'z'));
    QVERIFY(!small.find(u"huge"_s));
    QVERIFY(small.find(u"k2"_s));
}

void TestUiMailView::sameBodyIsNotNormalisedAgain()
{
    MailHtmlEngine engine;
    MailHtmlView view(engine);
    const auto body = [](int i) { return u"<p>mail %1</p>"_s.arg(i); };
    view.showHtml(body(0));
    for (int i = 1; i <= 7; ++i)
        view.showHtml(body(i));
    QCOMPARE(engine.normalisations(), 8);
    view.showHtml(body(0));
    QCOMPARE(engine.normalisations(), 8);
    QCOMPARE(view.document()->toPlainText(), u"mail 0"_s);
    for (int i = 8; i <= 15; ++i)
        view.showHtml(body(i));
    view.showHtml(body(0));
    QCOMPARE(engine.normalisations(), 17);
}

void TestUiMailView::resourceLoader_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("remoteAllowed");
    QTest::addColumn<bool>("served");
    QTest::addColumn<bool>("wanted"); // asked the fetcher for it

    const QString red = dataUrl(pngBytes({4, 4}, Qt::red));
    QTest::newRow("data png") << red << false << true << false;
    QTest::newRow("data gif type, png bytes") << dataUrl(pngBytes({4, 4}, Qt::red), u"image/gif"_s) << false << true << false;
    QTest::newRow("data svg") << dataUrl("<svg xmlns='http://www.w3.org/2000/svg'/>", u"image/svg+xml"_s) << false
                              << false << false;
    QTest::newRow("data html") << u"data:text/html;base64,PGI+eDwvYj4="_s << false << false << false;
    QTest::newRow("data garbage") << u"data:image/png;base64,AAAA"_s << false << false << false;
    QTest::newRow("cid part") << u"cid:part1@x"_s << false << true << false;
    QTest::newRow("cid unknown") << u"cid:nope@x"_s << false << false << false;
    QTest::newRow("file") << u"file:///etc/hostname"_s << true << false << false;
    QTest::newRow("absolute path") << u"/etc/hostname"_s << true << false << false;
    QTest::newRow("relative") << u"logo.png"_s << true << false << false;
    QTest::newRow("qrc") << u"qrc:/qt-project.org/styles/commonstyle/images/file-16.png"_s << true << false << false;
    QTest::newRow("resource path") << u":/qt-project.org/styles/commonstyle/images/file-16.png"_s << true << false
                                   << false;
    QTest::newRow("http before Göster") << u"http://127.0.0.1:9/a.png"_s << false << false << false;
    QTest::newRow("https before Göster") << u"https://a.example/a.png"_s << false << false << false;
    QTest::newRow("https after Göster") << u"https://a.example/a.png"_s << true << false << true;
    QTest::newRow("ftp after Göster") << u"ftp://a.example/a.png"_s << true << false << false;
}

void TestUiMailView::resourceLoader()
{
    QFETCH(QString, source);
    QFETCH(bool, remoteAllowed);
    QFETCH(bool, served);
    QFETCH(bool, wanted);
    MailTextDocument doc;
    doc.setInlineImages({{u"part1@x"_s, InlineImage{pngBytes({3, 3}, Qt::blue), u"image/png"_s}}});
    doc.setRemoteAllowed(remoteAllowed);
    QSignalSpy asked(&doc, &MailTextDocument::remoteImageWanted);

    // Through QTextDocument's own entry point, as its image handler asks.
    const QVariant resource = doc.resource(QTextDocument::ImageResource, QUrl(source));
    const QImage image = resource.value<QImage>();
    QVERIFY(!image.isNull()); // a refusal is an empty image, never nothing (see MailTextDocument)
    QCOMPARE(image.width() > 1, served);
    QCOMPARE(asked.size(), wanted ? 1 : 0);
    doc.resource(QTextDocument::ImageResource, QUrl(source));
    QCOMPARE(asked.size(), wanted ? 1 : 0); // each address once
    // No other kind of resource is ever served.
    QCOMPARE(doc.resource(QTextDocument::StyleSheetResource, QUrl(source)).toString(), QString());
}

void TestUiMailView::localFilesNeverShow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(u"red.png"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngBytes({40, 40}, Qt::red));
    file.close();
    const QString savedCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());

    const QString local = u"<p><img src=\"%1\" width=40 height=40><img src=\"%2\" width=40 height=40>"
                          "<img src=\"red.png\" width=40 height=40><img src=\"./red.png\"></p>"
                          "<table><tr><td background=\"red.png\" width=40 height=40>x</td></tr></table>"_s
                              .arg(file.fileName(), QUrl::fromLocalFile(file.fileName()).toString());
    // The whole path of the view, and the document alone without the fit pass before it.
    MailHtmlEngine engine;
    MailHtmlView view(engine);
    view.resize(400, 300);
    show(view, local, true);
    QCOMPARE(redPixels(view.grab().toImage()), 0);
    view.mailDocument()->setRemoteAllowed(true);
    view.mailDocument()->setHtml(local);
    QCOMPARE(redPixels(view.grab().toImage()), 0);

    // The same picture from the mail itself shows.
    show(view, u"<p><img src=\"%1\"></p>"_s.arg(dataUrl(pngBytes({40, 40}, Qt::red))));
    QTRY_VERIFY(redPixels(view.grab().toImage()) > 1000);
    QDir::setCurrent(savedCwd);
}

void TestUiMailView::linksReportedRawAndNeverOpened()
{
    MailHtmlEngine engine;
    MailHtmlView view(engine);
    view.resize(500, 300);
    view.show();
    QSignalSpy links(&view, &MailTextView::linkActivated);
    show(view, u"<p><a href=\"https://Example.com/a b?x=1&amp;y=%7e#F\">web</a> · <a href=\"#top\">top</a> · "
               "<a href=\"javascript:alert(1)\">js</a> · <a href=\"mailto:a@b.example?subject=Merhaba%20d%C3%BCnya\">mail</a></p>"_s);
    const QStringList expected{u"https://Example.com/a b?x=1&y=%7e#F"_s, u"#top"_s, u"javascript:alert(1)"_s,
                               u"mailto:a@b.example?subject=Merhaba%20d%C3%BCnya"_s};
    const QStringList labels{u"web"_s, u"top"_s, u"js"_s, u"mail"_s};
    for (qsizetype i = 0; i < labels.size(); ++i) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(view, labels[i]));
        QCOMPARE(links.size(), i + 1);
        QCOMPARE(links.last().first().toString(), expected[i]);
    }
    // Nothing was opened or followed: the view still shows the same body.
    QVERIFY(view.source().isEmpty());
    QVERIFY(view.document()->toPlainText().startsWith(u"web"));

    LinkifiedText text;
    text.resize(500, 200);
    text.show();
    QSignalSpy textLinks(&text, &MailTextView::linkActivated);
    text.setText(u"Yaz: ali.veli@ornek.com.tr!\nSite: www.ornek.com.tr."_s);
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, pointOf(text, u"veli"_s));
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, pointOf(text, u"ornek.com"_s.prepend(u"www."_s)));
    QCOMPARE(textLinks.size(), 2);
    QCOMPARE(textLinks[0].first().toString(), u"mailto:ali.veli@ornek.com.tr"_s);
    QCOMPARE(textLinks[1].first().toString(), u"https://www.ornek.com.tr"_s);
}

void TestUiMailView::fitPass_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");

    const QString tiny = dataUrl(pngBytes({300, 100}, Qt::green));
    QTest::newRow("hidden elements removed")
        << u"<div style=\"display:none\">pre</div><p hidden>h</p><span style=\"visibility:hidden\">v</span>"
           "<img src=\"a\" style=\"opacity:0\"><script>x()</script><iframe src=\"x\">f</iframe><p>kept</p>"_s
        << 600 << u"<p>kept</p>"_s;
    QTest::newRow("fluid table takes its max width")
        << u"<table style=\"width:100%;max-width:600px;margin-left:auto;margin-right:auto\"><tbody><tr><td>x</td></tr></tbody></table>"_s
        << 700 << u"<table align=\"center\" width=\"600\"><tbody><tr><td>x</td></tr></tbody></table>"_s;
    QTest::newRow("fluid table on a narrow card")
        << u"<table style=\"width:100%;max-width:600px\"><tbody><tr><td>x</td></tr></tbody></table>"_s << 360
        << u"<table width=\"360\"><tbody><tr><td>x</td></tr></tbody></table>"_s;
    QTest::newRow("percent table kept") << u"<table width=\"100%\" style=\"width:100%\"><tbody><tr><td>x</td></tr></tbody></table>"_s
                                        << 360 << u"<table width=\"100%\"><tbody><tr><td>x</td></tr></tbody></table>"_s;
    QTest::newRow("wide cell clamped, padding leaves less room")
        << u"<table style=\"width:100%;max-width:500px\"><tbody><tr><td style=\"width:600px;padding:0 20px\"><img width=\"600\" height=\"300\" src=\"cid:x\"></td></tr></tbody></table>"_s
        << 400
        << u"<table width=\"400\"><tbody><tr><td style=\"padding:0 20px\" width=\"396\"><img width=\"356\" height=\"178\" src=\"cid:x\"></td></tr></tbody></table>"_s;
    // QTextDocument's cell spacing, borders and cellpadding leave the content less room.
    QTest::newRow("spacing, borders and cellpadding")
        << u"<table width=\"300\" cellspacing=\"4\" border=\"1\" cellpadding=\"5\"><tbody><tr><td><img width=\"400\" height=\"100\" src=\"cid:x\"></td>"
           "</tr></tbody></table>"_s
        << 600
        << u"<table width=\"300\" cellspacing=\"4\" border=\"1\" cellpadding=\"5\"><tbody><tr><td><img width=\"278\" height=\"70\" src=\"cid:x\"></td>"
           "</tr></tbody></table>"_s;
    QTest::newRow("image of its own size scaled down")
        << u"<img src=\"%1\">"_s.arg(tiny) << 150 << u"<img src=\"%1\" width=\"150\" height=\"50\">"_s.arg(tiny);
    QTest::newRow("image width from style, height from its aspect")
        << u"<img src=\"%1\" style=\"width:120px;max-width:100%\">"_s.arg(tiny) << 600
        << u"<img src=\"%1\" width=\"120\" height=\"40\">"_s.arg(tiny);
    QTest::newRow("image percent width") << u"<img src=\"cid:x\" width=\"50%\" height=\"20\">"_s << 300
                                         << u"<img src=\"cid:x\" width=\"150\" height=\"20\">"_s;
    QTest::newRow("fetched remote image size used")
        << u"<img src=\"https://a.example/p.png\">"_s << 200
        << u"<img src=\"https://a.example/p.png\" width=\"200\" height=\"100\">"_s;
    QTest::newRow("collapsed borders dropped, nested centred table keeps its width")
        << u"<table style=\"border-collapse:collapse\"><tbody><tr><td style=\"border-collapse:collapse\">"
           "<table style=\"width:100%;max-width:300px;margin-left:auto;margin-right:auto\"><tbody><tr><td>x</td></tr></tbody></table>"
           "</td></tr></tbody></table>"_s
        << 500
        << u"<table><tbody><tr><td><table style=\"margin-left:98px;margin-right:98px\" align=\"center\" width=\"300\">"
           "<tbody><tr><td>x</td></tr></tbody></table></td></tr></tbody></table>"_s;
    QTest::newRow("cells without width share the row")
        << u"<table width=\"400\"><tbody><tr><td>a</td><td><table width=\"100\"><tbody><tr><td>x</td></tr></tbody></table></td></tr></tbody></table>"_s
        << 600
        << u"<table width=\"400\"><tbody><tr><td>a</td><td><table width=\"100\" style=\"margin-left:0px;margin-right:97px\"><tbody><tr><td>x</td></tr></tbody></table></td></tr></tbody></table>"_s;
    QTest::newRow("sources that could name a path dropped")
        << u"<img src=\"\\\\host\\share\\a.png\" width=\"10\" height=\"10\"><img src=\"//host/a.png\" width=\"10\" height=\"10\">"
           "<img src=\"file:///a.png\" width=\"10\" height=\"10\"><img src=\" CID:x\" width=\"10\" height=\"10\">"
           "<table background=\"a.png\"><tbody><tr><td background=\"https://a.example/b.png\">x</td></tr></tbody></table>"_s
        << 600
        << u"<img width=\"10\" height=\"10\"><img width=\"10\" height=\"10\"><img width=\"10\" height=\"10\">"
           "<img src=\" CID:x\" width=\"10\" height=\"10\"><table><tbody><tr><td background=\"https://a.example/b.png\">x</td></tr></tbody></table>"_s;
    // A tall top-level table of one column and no spacing is cut into tables of four rows, which
    // QTextDocument stacks the same way and can lay out one after the other.
    const auto rowsOf = [](int from, int to) {
        QString out;
        for (int i = from; i <= to; ++i)
            out += u"<tr><td>%1</td></tr>"_s.arg(i);
        return out;
    };
    QTest::newRow("tall table cut into pieces")
        << u"<table cellspacing=\"0\" style=\"margin-top:5px;margin-bottom:7px\"><tbody>%1</tbody></table>"_s.arg(rowsOf(1, 6)) << 600
        << u"<table cellspacing=\"0\" style=\"margin-bottom:0px;margin-top:5px\"><tbody>%1</tbody></table>"
           "<table cellspacing=\"0\" style=\"margin-top:0px;margin-bottom:7px\"><tbody>%2</tbody></table>"_s.arg(rowsOf(1, 4), rowsOf(5, 6));
    QTest::newRow("tall table with cell spacing kept whole")
        << u"<table><tbody>%1</tbody></table>"_s.arg(rowsOf(1, 6)) << 600 << u"<table><tbody>%1</tbody></table>"_s.arg(rowsOf(1, 6));
    QTest::newRow("fractional font size rounded, auto margins dropped")
        << u"<div style=\"font-size:13.3px;margin:0 auto;line-height:1.2\">x</div>"_s << 600
        << u"<div style=\"font-size:13px;line-height:1.2;margin:0 0\">x</div>"_s;
}

void TestUiMailView::fitPass()
{
    QFETCH(QString, html);
    QFETCH(int, width);
    QFETCH(QString, expected);
    FitOptions options;
    options.width = width;
    options.imageSizes.insert(u"https://a.example/p.png"_s, QSize(400, 200));
    QCOMPARE(fitForTextDocument(html, options).html, expected);
}

void TestUiMailView::pageWrapper_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("page"); // the page colour, empty for none

    const QString inner = u"<table width=\"600\" align=\"center\"><tbody><tr><td>x</td></tr></tbody></table>"_s;
    const auto wrapped = [&inner](const QString &table, const QString &cell, const QString &content = {}) {
        return u"<div style=\"background-color:#eef1f5\"><table %1><tbody><tr><td %2>%3</td></tr></tbody></table></div>"_s.arg(
            table, cell, content.isNull() ? inner : content);
    };
    // Default cell spacing 2 and the cell's padding: 14 pixels each side, 26 above and below;
    // the centred 600 pixels keep their place in the 640 the cell had.
    const QString unwrapped = u"<div><table width=\"100%\" style=\"margin-left:34px;margin-right:34px;margin-top:26px;"
                              "margin-bottom:26px\"><tbody><tr><td>x</td></tr></tbody></table></div>"_s;
    QTest::newRow("page wrapper taken out")
        << wrapped(u"width=\"100%\" style=\"background-color:#eef1f5\""_s, u"align=\"center\" style=\"padding:24px 12px\""_s)
        << unwrapped << u"#eef1f5"_s;
    QTest::newRow("the cell's background is the page's")
        << wrapped(u"width=\"100%\" bgcolor=\"#eef1f5\""_s, u"style=\"padding:24px 12px;background-color:#102030\""_s)
        << unwrapped << u"#102030"_s;
    QTest::newRow("two tables, a share of the width, no spacing")
        << wrapped(u"width=\"100%\" cellspacing=\"0\""_s, u"style=\"padding:10px\""_s,
                   u"<table width=\"50%\" align=\"right\"><tbody><tr><td>a</td></tr></tbody></table>"
                   "<table><tbody><tr><td>b</td></tr></tbody></table>"_s)
        << u"<div><table width=\"100%\" style=\"margin-left:334px;margin-right:10px;margin-top:10px\"><tbody><tr><td>a</td></tr></tbody></table>"
           "<table width=\"100%\" style=\"margin-left:10px;margin-right:10px;margin-bottom:10px\"><tbody><tr><td>b</td></tr></tbody></table></div>"_s
        << u"#eef1f5"_s;

    // Anything the wrapper shows besides its background and space keeps it.
    const QString kept = u"<table"_s;
    QTest::newRow("text in the cell") << wrapped(u"width=\"100%\""_s, u""_s, u"Merhaba"_s + inner) << kept << QString();
    QTest::newRow("border") << wrapped(u"width=\"100%\" border=\"1\""_s, u""_s) << kept << QString();
    QTest::newRow("not full width") << wrapped(u"width=\"640\""_s, u""_s) << kept << QString();
    QTest::newRow("cell colours the text") << wrapped(u"width=\"100%\""_s, u"style=\"color:#ff0000\""_s) << kept << QString();
    QTest::newRow("content after the wrapper")
        << wrapped(u"width=\"100%\""_s, u""_s) + u"<p>altbilgi</p>"_s << kept << QString();
    QTest::newRow("two cells")
        << u"<table width=\"100%\"><tbody><tr><td>%1</td><td>%1</td></tr></tbody></table>"_s.arg(inner) << kept << QString();
}

void TestUiMailView::pageWrapper()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QFETCH(QString, page);
    FitOptions options;
    options.width = 668;
    const FittedHtml fitted = fitForTextDocument(html, options);
    if (expected == u"<table") // kept: the wrapper is still the outermost table
        QCOMPARE(fitted.html.count(u"<table"_s), html.count(u"<table"_s));
    else
        QCOMPARE(fitted.html, expected);
    QCOMPARE(fitted.page.isValid() ? fitted.page.name() : QString(), page);

    // The view paints the page inside the card's padding, where the wrapper was.
    if (page.isEmpty())
        return;
    MailHtmlEngine engine;
    MailHtmlView view(engine);
    view.resize(700, 200);
    show(view, html);
    const QImage shot = view.grab().toImage();
    const int margin = view.viewStyle().padding;
    QCOMPARE(QColor(shot.pixel(margin + 2, margin + 2)), QColor(page));
    QCOMPARE(QColor(shot.pixel(margin / 2, shot.height() / 2)), view.viewStyle().card);
}

void TestUiMailView::largeBodyPreparedOffTheGuiThread()
{
    QString body = u"<style>.x{color:#123456}</style>"_s;
    while (body.size() <= MailHtmlEngine::kInlineLength)
        body += u"<p class=x>Uzun bir bülten paragrafı, tekrar tekrar.</p>"_s;
    MailHtmlEngine engine;
    MailHtmlView view(engine);
    QSignalSpy shown(&view, &MailHtmlView::shown);
    view.showHtml(body);
    // The card stays empty while the pool works; the GUI thread only sets the result.
    QVERIFY(view.isPreparing());
    QVERIFY(view.document()->isEmpty());
    QVERIFY(shown.wait(10'000));
    QVERIFY(!view.isPreparing());
    QCOMPARE(view.document()->begin().begin().fragment().charFormat().foreground().color(), QColor(0x12, 0x34, 0x56));

    // A width change lays the body out again only once it is fitted to the new width.
    view.resize(500, 300);
    view.show();
    QVERIFY(shown.wait(10'000)); // fitted to 500
    const qreal fittedWidth = view.document()->pageSize().width();
    view.resize(400, 300);
    QCOMPARE(view.document()->pageSize().width(), fittedWidth);
    QVERIFY(shown.wait(10'000));
    QCOMPARE(view.document()->pageSize().width(), qreal(view.viewport()->width()));

    // A newer body wins over one still being prepared.
    view.showHtml(body + u"<p>eski</p>"_s);
    show(view, u"<p>yeni</p>"_s);
    engine.pool()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(view.document()->toPlainText(), u"yeni"_s);
}

// A newsletter built as one tall table in a page wrapper: its first screen is laid out when the
// view takes the document, the rest in later turns of the event loop, to the same end.
void TestUiMailView::largeBodyLaidOutInSlices()
{
    QString rows;
    for (int i = 0; rows.size() <= MailHtmlEngine::kInlineLength; ++i)
        rows += u"<tr><td style=\"padding:12px 24px\"><p>Haftanın ürünü %1: sınırlı stokla ve üye fiyatıyla.</p></td></tr>"_s.arg(i);
    rows += u"<tr><td bgcolor=\"#ff0000\" style=\"padding:20px\">son</td></tr>"_s;
    const QString body = u"<table width=\"100%\" bgcolor=\"#eef1f5\"><tr><td style=\"padding:24px 12px\">"
                         "<table width=\"400\" align=\"center\" cellspacing=\"0\" style=\"background-color:#ffffff\">%1</table>"
                         "</td></tr></table>"_s.arg(rows);
    MailHtmlEngine engine;
    MailHtmlView view(engine);
    view.resize(500, 300);
    view.show();
    QSignalSpy shown(&view, &MailHtmlView::shown);
    int linesAtEnd = -1;
    connect(&view, &MailHtmlView::firstScreenShown, this,
            [&view, &linesAtEnd] {
                // Read without a cursor: moving one lays the document out up to it.
                for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
                    if (b.text() == u"son")
                        linesAtEnd = b.layout()->lineCount();
                }
            });
    view.showHtml(prepareHtml(body, {}, false).html);
    QVERIFY(shown.wait(10'000));
    QCOMPARE(linesAtEnd, 0); // the end was not laid out with the first screen
    QVERIFY(view.lastLayoutSlices() >= 2);
    const int height = int(std::ceil(view.document()->size().height()));
    QVERIFY(height > 2000);
    QCOMPARE(view.sizeHint().height(), height);
    // The last row, laid out by the last slice, paints.
    view.resize(500, height);
    const QImage shot = view.grab().toImage();
    QVERIFY(redPixels(shot.copy(0, height - 200, 500, 200)) > 1000);
    saveScreenshot(shot.copy(0, 0, 500, 600), u"large_body_top_500"_s);
    saveScreenshot(shot.copy(0, height - 600, 500, 600), u"large_body_end_500"_s);
}

void TestUiMailView::previewTopOfLargeBody_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("top"); // "-" for none
    const QString filler = QString(u'x').repeated(html_preview::kPreviewMinLength);
    const QString head = u"<html><head><style>p{color:red}</style></head><body>"_s;
    const QString bodyText = QString(u'a').repeated(html_preview::kPreviewBodyLength);
    QTest::newRow("short body") << u"<p>kısa</p>"_s << u"-"_s;
    QTest::newRow("cut before the next tag, head kept")
        << head + bodyText + u"bc<p>"_s + filler << head + bodyText + u"bc"_s;
    QTest::newRow("no body tag counts from the start")
        << bodyText + u"<b>"_s + filler << bodyText;
    QTest::newRow("no tag after the cut") << head + filler << u"-"_s;
    QTest::newRow("the body starts too late to save much")
        << u"<style>"_s + filler + u"</style><body>"_s + bodyText + u"<p>"_s + QString(u'y').repeated(1000) << u"-"_s;
}

void TestUiMailView::previewTopOfLargeBody()
{
    QFETCH(QString, html);
    QFETCH(QString, top);
    const std::optional<QString> got = html_preview::topOf(html);
    QCOMPARE(got.value_or(u"-"_s), top);
}

// A body several times the preview's size: its top shows while the whole is still prepared on
// the pool, then the whole replaces it.
void TestUiMailView::largeBodyShowsItsTopFirst()
{
    QString body = u"<p>ilk paragraf</p>"_s;
    for (int i = 0; body.size() < 400'000; ++i)
        body += u"<p>Bülten paragrafı %1, uzun ve tekrar eden bir metin.</p>"_s.arg(i);
    body += u"<p>son paragraf</p>"_s;
    MailHtmlEngine engine;
    MailHtmlView view(engine);
    view.resize(500, 300);
    view.show();
    QSignalSpy shown(&view, &MailHtmlView::shown);
    bool previewFirst = false;
    connect(&view, &MailHtmlView::firstScreenShown, this, [&] {
        if (shown.isEmpty() && view.isPreparing()) {
            const QString text = view.document()->toPlainText();
            previewFirst = text.startsWith(u"ilk paragraf"_s) && !text.contains(u"son paragraf"_s);
        }
    });
    view.showHtml(body);
    QVERIFY(shown.wait(20'000));
    QVERIFY(previewFirst);
    QVERIFY(!view.isPreparing());
    QVERIFY(view.document()->toPlainText().endsWith(u"son paragraf"_s));
    QCOMPARE(engine.cache().find(html_preview::topOf(body).value()), std::optional<QString>());
}

// A job for a body the view no longer shows does none of its steps; the one still wanted does.
void TestUiMailView::renderNoLongerWantedIsSkipped()
{
    QString body;
    while (body.size() <= MailHtmlEngine::kInlineLength)
        body += u"<p>Bülten paragrafı, tekrar tekrar.</p>"_s;
    MailHtmlEngine engine;
    const auto current = std::make_shared<std::atomic<int>>(2);
    const MailDocumentPtr stale = wait(engine.render(body, {}, {}, RenderTicket{current, 1}));
    QVERIFY(!stale);
    QVERIFY(!engine.cache().find(body));
    const MailDocumentPtr wanted = wait(engine.render(body, {}, {}, RenderTicket{current, 2}));
    QVERIFY(wanted);
    QVERIFY(engine.cache().find(body));
}

void TestUiMailView::remoteImagesOnlyAfterShow()
{
    FakeHttpServer server(FakeHttpServer::Tls::off);
    const QByteArray red = pngBytes({40, 20}, Qt::red);
    server.setFallback([&red](const FakeRequest &) {
        FakeResponse r;
        r.headers = {{"Content-Type", "image/png"}, {"Set-Cookie", "izleme=1; Path=/"}};
        r.body = red;
        return r;
    });
    const QString base = server.baseUrl().toString();
    const QString mail = u"<p><img src=\"%1/a.png\" width=\"40\" height=\"20\"><img src=%1/b.png>"
                         "<img src=\"%1/c.png\" width=\"40\" height=\"20\"></p>"_s.arg(base);

    MailHtmlEngine engine;
    MailHtmlView view(engine);
    view.resize(500, 200);
    view.show();
    show(view, mail); // blocked; the unquoted source is left to the loader, which refuses it too
    // Laid out and painted, the loader has asked for what it would fetch; what it queued is
    // delivered before the log is read.
    QCOMPARE(redPixels(view.grab().toImage()), 0);
    deliverQueued();
    QCOMPARE(view.fetcher().running(), 0);
    QCOMPARE(server.requests().size(), 0);

    // One at a time, so that a cookie of one answer would show in the next request.
    RemoteImageFetcher::Limits oneByOne;
    oneByOne.parallel = 1;
    view.fetcher().setLimits(oneByOne);
    QSignalSpy ready(&view.fetcher(), &RemoteImageFetcher::imageReady);
    show(view, mail, true);
    view.grab(); // lays out and paints: the loader asks for each image
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 3, 10'000);
    QCOMPARE(server.requests().size(), 3);
    for (const FakeRequest &request : server.requests())
        QVERIFY2(!request.headers.contains("cookie"), request.path.toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(redPixels(view.grab().toImage()) >= 3 * 40 * 20 - 10, 5'000);

    // The next mail starts blocked again.
    server.clearRequests();
    show(view, mail);
    QCOMPARE(redPixels(view.grab().toImage()), 0);
    deliverQueued();
    QCOMPARE(view.fetcher().running(), 0);
    QCOMPARE(server.requests().size(), 0);

    // A large body's document is built on the pool: a background it asked for there is fetched
    // once the view has it.
    QString large = u"<table><tr><td background=\"%1/bg.png\">x</td></tr></table>"_s.arg(base);
    while (large.size() <= MailHtmlEngine::kInlineLength)
        large += u"<p>Uzun bir bülten paragrafı, tekrar tekrar.</p>"_s;
    QSignalSpy shown(&view, &MailHtmlView::shown);
    view.showHtml(prepareHtml(large, {}, true).html, {}, true);
    QVERIFY(shown.wait(10'000));
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 10'000);
    QCOMPARE(server.requests().constFirst().path, u"/bg.png"_s);
}

void TestUiMailView::fetcherBounds()
{
    FakeHttpServer server(FakeHttpServer::Tls::off);
    const QByteArray image = pngBytes({10, 10}, Qt::blue);
    server.route("GET", u"/ok.png"_s, [&image](const FakeRequest &) { return FakeResponse::text(image, 200, "image/png"); });
    server.route("GET", u"/big.png"_s, [](const FakeRequest &) { return FakeResponse::text(QByteArray(5000, 'x'), 200, "image/png"); });
    server.route("GET", u"/slow.png"_s, [&image](const FakeRequest &) {
        FakeResponse r = FakeResponse::text(image, 200, "image/png");
        r.delayMs = 3000;
        return r;
    });
    server.route("GET", u"/to-file"_s, [](const FakeRequest &) {
        FakeResponse r;
        r.status = 302;
        r.headers = {{"Location", "file:///etc/hostname"}};
        return r;
    });
    server.route("GET", u"/to-ok"_s, [](const FakeRequest &) {
        FakeResponse r;
        r.status = 302;
        r.headers = {{"Location", "/ok.png"}};
        return r;
    });
    server.route("GET", u"/text"_s, [](const FakeRequest &) { return FakeResponse::text("<svg/>", 200, "image/svg+xml"); });
    server.route("GET", u"/missing.png"_s, [&image](const FakeRequest &) { return FakeResponse::text(image, 404, "image/png"); });

    QThreadPool pool;
    RemoteImageFetcher fetcher(&pool);
    RemoteImageFetcher::Limits limits;
    limits.maxBytes = 1000;
    limits.timeout = std::chrono::milliseconds(300);
    limits.parallel = 2;
    fetcher.setLimits(limits);
    QSignalSpy ready(&fetcher, &RemoteImageFetcher::imageReady);
    QSignalSpy failed(&fetcher, &RemoteImageFetcher::imageFailed);
    const auto url = [&server](const char *path) { return QUrl(server.baseUrl().toString() + QLatin1String(path)); };

    fetcher.request(QUrl(u"file:///etc/hostname"_s));
    fetcher.request(QUrl(u"ftp://127.0.0.1/x.png"_s));
    QCOMPARE(fetcher.running(), 0);

    for (const char *path : {"/slow.png", "/big.png", "/to-file", "/to-ok", "/text", "/missing.png", "/ok.png"})
        fetcher.request(url(path));
    fetcher.request(url("/ok.png")); // once per address
    QCOMPARE(fetcher.running(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(ready.size() + failed.size(), 7, 10'000);
    QCOMPARE(fetcher.running(), 0);

    QStringList got;
    for (const auto &args : ready)
        got << u"ok "_s + args[0].toUrl().path();
    for (const auto &args : failed)
        got << u"failed "_s + args[0].toUrl().path();
    got.sort();
    QCOMPARE(got, QStringList({u"failed /big.png"_s, u"failed /missing.png"_s, u"failed /slow.png"_s, u"failed /text"_s,
                               u"failed /to-file"_s, u"ok /ok.png"_s, u"ok /to-ok"_s}));
    QCOMPARE(server.requests().size(), 8); // the redirect to ok.png followed, the one to file: not

    // Aborting with fetches running leaves nothing behind.
    fetcher.request(url("/slow.png?again"));
    fetcher.reset();
    QCOMPARE(fetcher.running(), 0);
}

// Each newsletter as the reading pane shows it, at two widths and on both pane backgrounds (the
// card itself is white in both themes).
void TestUiMailView::screenshots()
{
    const QDir data(QFINDTESTDATA("data"));
    MailHtmlEngine engine;
    const InlineImages inlineImages{{u"hasat@yesilvadi"_s, InlineImage{pngBytes({360, 240}, QColor(0x7a, 0x9a, 0x3c)), u"image/png"_s}}};
    for (const QString &file : data.entryList({u"newsletter_*.html"_s}, QDir::Files, QDir::Name)) {
        if (file.endsWith(u".normalized.html"))
            continue;
        const QString html = readFile(data.filePath(file));
        for (const int width : {700, 400}) {
            for (const bool dark : {false, true}) {
                QWidget pane;
                QPalette palette = pane.palette();
                palette.setColor(QPalette::Window, dark ? QColor(0x1B, 0x1D, 0x22) : QColor(0xF3, 0xF4, 0xF6));
                pane.setPalette(palette);
                pane.setAutoFillBackground(true);
                auto *layout = new QVBoxLayout(&pane);
                layout->setContentsMargins(24, 16, 24, 32);
                auto *view = new MailHtmlView(engine);
                layout->addWidget(view);
                pane.resize(width + 48, 400);
                pane.show();
                QSignalSpy shown(view, &MailHtmlView::shown);
                view->showHtml(prepareHtml(html, inlineImages, false).html, inlineImages);
                if (view->isPreparing())
                    QVERIFY(shown.wait(10'000));
                QCoreApplication::processEvents();
                pane.resize(width + 48, layout->sizeHint().height());
                QCoreApplication::processEvents();
                QVERIFY(view->height() > 100);
                const QString name = file.chopped(5) + u"_%1_%2"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s);
                saveScreenshot(pane.grab().toImage(), name);
            }
        }
    }
}

QTEST_MAIN(TestUiMailView)
#include "test_ui_mail_view.moc"
