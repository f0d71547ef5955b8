// Outside mail that asks the body views for unbounded work: the remote-image scan of
// prepareHtml against its pattern and on the unclosed tags that made the pattern quadratic, and
// the documents the views build from hostile tables and words, checked by what bounds their
// layout (table nesting, grid cells, longest run) and by the text they keep; images sized from
// their headers before any decode, and decoded off the window's thread; remote images held to
// the pixel budget by their headers; large bodies built on the pool and laid out in short
// slices, with no block longer than the layout can take in one.
#include "render/block_split.h"
#include "render/layout_bounds.h"
#include "support/fake_http_server.h"
#include "support/test_images.h"
#include "ui/mail_view/linkified_text.h"
#include "ui/mail_view/mail_document_builder.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/mail_html_view.h"
#include "ui/mail_view/mail_text_document.h"
#include "ui/mail_view/prepare_html.h"
#include "ui/mail_view/remote_image_fetcher.h"
#include "ui/mail_view/text_document_fit.h"

#include <QMimeData>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The pattern the remote-image scan follows, as a regular expression: the reference for small
// inputs.
QString referenceBlocked(const QString &html, int &blocked)
{
    static const QRegularExpression remoteImage(u"(<img(?![A-Za-z0-9_])[^>]*?)\\ssrc\\s*=\\s*([\"'])https?://"_s,
                                                QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    for (auto it = remoteImage.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).sliced(last, m.capturedStart() - last);
        out += m.captured(1) + u" data-blocked-src="_s + m.captured(2) + u"https://"_s;
        last = m.capturedEnd();
        ++blocked;
    }
    out += QStringView(html).sliced(last);
    return out;
}

int tableDepth(QTextFrame *frame)
{
    int deepest = 0;
    for (QTextFrame *child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child) + (qobject_cast<QTextTable *>(child) ? 1 : 0));
    return deepest;
}

qint64 gridCells(QTextFrame *frame)
{
    qint64 cells = 0;
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            cells += qint64(table->rows()) * table->columns();
        cells += gridCells(child);
    }
    return cells;
}

qsizetype longestRun(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = (c == layoutbounds::kBreak || c.isSpace()) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

int longestBlock(const QTextDocument &doc)
{
    int longest = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    return longest;
}

// What a copy of the whole view carries.
QString copiedAll(MailTextView &view)
{
    view.selectAll();
    const std::unique_ptr<QMimeData> copied(view.createMimeDataFromSelection());
    return copied->text();
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    QByteArray out;
    for (const int shift : {24, 16, 8, 0})
        out += char((value >> shift) & 0xFF);
    return out;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    const QByteArray body = type + data;
    return bigEndian(quint32(data.size())) + body + bigEndian(crc32(body));
}

// A PNG whose header claims the size, with hardly any pixel data: a few bytes that a decoder
// would take for a canvas of that size.
QByteArray pngClaiming(QSize size)
{
    const QByteArray header = bigEndian(size.width()) + bigEndian(size.height()) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", QByteArray("\x78\x9c", 2))
           + chunk("IEND", {});
}

QUrl dataUrl(const QByteArray &bytes)
{
    return QUrl(u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64()));
}

QImage resourceOf(MailTextDocument &doc, const QUrl &url)
{
    return doc.resource(QTextDocument::ImageResource, url).value<QImage>();
}

int pixelsOf(const QImage &image, QRgb colour)
{
    int count = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x)
            count += (rgb.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return count;
}

MailDocumentPtr documentOf(const QString &html)
{
    return buildMailDocument(fitForTextDocument(html, FitOptions()), MailDocumentSetup(), nullptr);
}

} // namespace

class TestUiMailViewHostile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Random markup of the pieces the pattern turns on blocks what the pattern blocks.
    void remoteImagesFollowThePattern()
    {
        const QStringList pieces{u"<img"_s, u"<IMG"_s, u"<imgx"_s, u" "_s,  u"\t"_s, u"src"_s,  u"SRC"_s,
                                 u"="_s,    u"\""_s,   u"'"_s,     u">"_s,  u"a"_s,  u"http://"_s, u"HTTPS://"_s,
                                 u"http:/"_s, u"_"_s,  u"ş"_s};
        QRandomGenerator random(11);
        for (int i = 0; i < 5000; ++i) {
            QString html;
            const int length = random.bounded(1, 16);
            for (int k = 0; k < length; ++k)
                html += pieces[random.bounded(int(pieces.size()))];
            int expectedCount = 0;
            const QString expected = referenceBlocked(html, expectedCount);
            const PreparedHtml got = prepareHtml(html, {}, false);
            QCOMPARE(got.html, expected);
            QCOMPARE(got.blocked, expectedCount);
        }
    }

    void hostileImageTags_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("blocked");
        const QString remote = u"<img src=\"http://a.example/p.png\">"_s;
        QTest::newRow("unclosed img tags") << u"<img "_s.repeated(80'000) << 0;
        QTest::newRow("unclosed tags, then a remote one") << u"<img "_s.repeated(80'000) + remote << 1;
        QTest::newRow("sources without quotes") << u"<img"_s + u" src="_s.repeated(100'000) << 0;
        QTest::newRow("many remote images") << remote.repeated(20'000) << 20'000;
    }

    void hostileImageTags()
    {
        QFETCH(QString, html);
        QFETCH(int, blocked);
        const PreparedHtml got = prepareHtml(html, {}, false);
        QCOMPARE(got.blocked, blocked);
        QCOMPARE(got.html.count(u"data-blocked-src"_s), blocked);
        // Each ' src="http://' became ' data-blocked-src="https://', 14 characters more.
        QCOMPARE(got.html.size(), html.size() + 14 * qsizetype(blocked));
    }

    void hostileDocuments_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text"); // in the document's text

        QTest::newRow("tables twenty deep")
            << u"<table><tr><td>"_s.repeated(20) + u"en içteki"_s + u"</td></tr></table>"_s.repeated(20) << u"en içteki"_s;
        QTest::newRow("800 cells of huge spans")
            << u"<table>"_s + u"<tr><td colspan=65535>hücre</td></tr>"_s.repeated(800) + u"</table>"_s << u"hücre"_s;
        QTest::newRow("one long word") << u"<p>"_s + QString(500'000, u'w') + u"</p>"_s << QString(150, u'w');
        QTest::newRow("long word in a cell") << u"<table><tr><td>"_s + QString(100'000, u'h') + u"</td></tr></table>"_s
                                             << QString(150, u'h');
        QTest::newRow("one long paragraph of words") << u"<p>"_s + u"söz "_s.repeated(150'000) + u"</p>"_s << u"söz söz"_s;
        QTest::newRow("long list item") << u"<ul><li>"_s + u"madde "_s.repeated(50'000) + u"</li><li>son</li></ul>"_s << u"son"_s;
    }

    void hostileDocuments()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        const MailDocumentPtr doc = documentOf(html);
        QVERIFY(tableDepth(doc->rootFrame()) <= layoutbounds::kMaxTableDepth);
        QVERIFY(gridCells(doc->rootFrame()) <= layoutbounds::kMaxTableCells);
        const QString plain = doc->toPlainText();
        QVERIFY(longestRun(plain) <= layoutbounds::kMaxUnbrokenRun);
        QVERIFY(longestBlock(*doc) <= layoutbounds::kMaxBlockLength);
        QVERIFY(plain.contains(text));
        // Memory follows the input: the text and a break for every run of the limit.
        QVERIFY(doc->characterCount() < html.size() + html.size() / layoutbounds::kMaxUnbrokenRun + 1000);
    }

    // The pixel budget holds against what the headers claim, before any decode: claims past it
    // are refused undecoded, and a decode that fails gives its share back.
    void imagesSizedFromTheirHeadersFirst()
    {
        MailTextDocument doc;
        doc.setDecodeElsewhere(true);
        QSignalSpy wanted(&doc, &MailTextDocument::decodeWanted);
        const QUrl first = dataUrl(pngClaiming({4096, 4096}));
        const QUrl second = dataUrl(pngClaiming({4096, 4095}));
        const QUrl third = dataUrl(pngClaiming({4096, 4094}));
        QCOMPARE(resourceOf(doc, first).pixel(0, 0), qRgb(238, 240, 243)); // the placeholder
        QCOMPARE(resourceOf(doc, second).pixel(0, 0), qRgb(238, 240, 243));
        QCOMPARE(qAlpha(resourceOf(doc, third).pixel(0, 0)), 0); // refused: the empty image
        QCOMPARE(wanted.count(), 2);
        QCOMPARE(resourceOf(doc, first).size(), QSize(1, 1)); // asked for once

        doc.addDecodedImage(first, QImage()); // the claim had no pixels behind it
        QCOMPARE(qAlpha(resourceOf(doc, first).pixel(0, 0)), 0);
        QCOMPARE(resourceOf(doc, dataUrl(pngClaiming({4000, 4000}))).pixel(0, 0), qRgb(238, 240, 243));
        QCOMPARE(wanted.count(), 3);
        // A header no decoder reads is refused without being asked for.
        QCOMPARE(qAlpha(resourceOf(doc, dataUrl("\x89PNG garbage")).pixel(0, 0)), 0);
        QCOMPARE(wanted.count(), 3);
    }

    // The view paints the placeholder first; the picture comes from the pool on a later turn.
    void imagesDecodedOffTheWindowThread()
    {
        MailHtmlEngine engine;
        MailHtmlView view(engine);
        view.resize(300, 200);
        const QString html = u"<p><img src=\"%1\" width=40 height=40></p>"_s.arg(dataUrl(pngBytes({40, 40}, Qt::red)).toString());
        view.showHtml(prepareHtml(html, {}, false).html, {}, false);
        QVERIFY(!view.isPreparing());
        const QImage first = view.grab().toImage();
        QCOMPARE(pixelsOf(first, qRgb(255, 0, 0)), 0);
        QVERIFY(pixelsOf(first, qRgb(238, 240, 243)) > 1000);
        QTRY_VERIFY(pixelsOf(view.grab().toImage(), qRgb(255, 0, 0)) > 1000);
        // A new document of the same mail (a new width) takes the decoded picture along: it
        // shows at once, without the placeholder.
        const MailTextDocument *before = view.mailDocument();
        view.resize(240, 200);
        view.grab(); // delivers the resize
        QTRY_VERIFY(view.mailDocument() != before);
        QVERIFY(pixelsOf(view.grab().toImage(), qRgb(255, 0, 0)) > 1000);
    }

    // A large body is built on the pool (the card is empty meanwhile) and laid out in slices of
    // blocks the layout takes quickly; what the view holds and what is copied are the mail's.
    void largeBodiesLaidOutInSlices_data()
    {
        QTest::addColumn<bool>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain: one line of address characters") << false << QString(1'500'000, u'a') + u'@';
        QTest::newRow("plain: long lines and a link") << false << (u"satır "_s.repeated(2'000) + u"www.ornek.com.tr\n"_s).repeated(40);
        QTest::newRow("html: one paragraph of words") << true << u"uzun bir paragraf "_s.repeated(50'000).trimmed();
    }

    void largeBodiesLaidOutInSlices()
    {
        QFETCH(bool, html);
        QFETCH(QString, text);
        MailHtmlEngine engine;
        LinkifiedText plainView;
        plainView.setPool(engine.pool());
        MailHtmlView htmlView(engine);
        MailTextView &view = html ? static_cast<MailTextView &>(htmlView) : plainView;
        view.resize(600, 400);
        view.show();
        QSignalSpy shown(&view, &MailTextView::shown);
        if (html) {
            htmlView.showHtml(prepareHtml(u"<p>"_s + text + u"</p>"_s, {}, false).html);
            QVERIFY(htmlView.isPreparing());
        } else {
            plainView.setText(text);
            QVERIFY(plainView.isPreparing());
        }
        QVERIFY(view.document()->characterCount() < 10);
        QVERIFY(shown.wait(60'000));
        QVERIFY(view.lastLayoutSlices() > 1);
        QVERIFY(longestBlock(*view.document()) <= layoutbounds::kMaxBlockLength);
        QVERIFY(view.document()->characterCount() < text.size() * 1.02 + 100);
        QVERIFY(view.sizeHint().height() > 400);
        QCOMPARE(view.plainText(), text);
        QCOMPARE(copiedAll(view), text);
    }

    // Remote images count against the document's pixel budget by what their headers claim,
    // before any decode: past it an image is refused undecoded.
    void remoteImagesHeldToTheBudgetFromTheirHeaders()
    {
        FakeHttpServer server(FakeHttpServer::Tls::off);
        const QByteArray huge = pngBytes({4096, 4096}, Qt::white);
        const QByteArray small = pngBytes({16, 16}, Qt::red);
        server.setFallback([&](const FakeRequest &request) {
            return FakeResponse::text(request.path.startsWith(u"/huge"_s) ? huge : small, 200, "image/png");
        });
        const QString base = server.baseUrl().toString();
        MailHtmlEngine engine;
        MailHtmlView view(engine);
        RemoteImageFetcher::Limits oneByOne;
        oneByOne.parallel = 1;
        view.fetcher().setLimits(oneByOne);
        view.resize(500, 300);
        QSignalSpy ready(&view.fetcher(), &RemoteImageFetcher::imageReady);
        QSignalSpy failed(&view.fetcher(), &RemoteImageFetcher::imageFailed);
        // Two canvases fill the budget; what comes after them does not fit.
        const QString mail = u"<p><img src=\"%1/huge1.png\" width=40 height=40><img src=\"%1/huge2.png\" width=40 height=40>"
                             "<img src=\"%1/huge3.png\" width=40 height=40><img src=\"%1/small.png\" width=16 height=16></p>"_s.arg(base);
        QCOMPARE(2 * 4096LL * 4096, MailTextDocument::kMaxDecodedPixels);
        view.showHtml(prepareHtml(mail, {}, true).html, {}, true);
        view.grab(); // the loader asks for each image
        QTRY_COMPARE_WITH_TIMEOUT(ready.size() + failed.size(), 4, 20'000);
        QCOMPARE(ready.size(), 2);
        QCOMPARE(view.fetcher().decodes(), 2);
        QCOMPARE(server.requests().size(), 4);
        QCOMPARE(view.mailDocument()->remoteImages().size(), 2);
    }

    // The plain-text view breaks runs for layout only: what it holds and what is copied are the
    // mail's own text.
    void plainTextBreaksForLayoutOnly()
    {
        const QString text = u"Bakın "_s + QString(300'000, u'k') + u" www.ornek.com.tr/"_s + QString(1000, u'y');
        LinkifiedText view;
        view.setText(text);
        QCOMPARE(view.text(), text);
        QVERIFY(longestRun(view.document()->toPlainText()) <= layoutbounds::kMaxUnbrokenRun);
        QCOMPARE(view.plainText(), text);
        QCOMPARE(copiedAll(view), text);
    }
};

QTEST_MAIN(TestUiMailViewHostile)
#include "test_ui_mail_view_hostile.moc"
