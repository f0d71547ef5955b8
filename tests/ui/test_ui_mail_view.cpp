/*
 * Checks the steps a mail passes on its way to the screen: image addresses rewritten in the HTML,
 * normalising with its cache, image lookup by the text document, link clicks, the early cut of a
 * large body and the fetching of remote pictures. Table tests take their rows from the slot of the
 * same name ending in _data. Each test builds its own objects, so no state passes from one to the
 * next. Asynchronous work is waited for inside the test, through wait() for the engine's
 * coroutines and a timed retry for the fetcher's signals, and the fetches that do start go to a
 * fake HTTP server.
 */
#include "render/mail_html_normalizer.h"
#include "support/fake_http_server.h"
#include "support/test_images.h"
#include "support/wait.h"
#include "ui/view_points.h"
#include "ui/mail_view/html_preview.h"
#include "ui/mail_view/linkified_text.h"
#include "ui/mail_view/mail_html_cache.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/mail_text_document.h"
#include "ui/mail_view/prepare_html.h"
#include "ui/mail_view/remote_image_fetcher.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The type is a separate argument so that a row can declare one type and carry the bytes of
// another.
QString dataUrl(const QByteArray &bytes, const QString &mime = u"image/png"_s)
{
    return u"data:"_s + mime + u";base64,"_s + QString::fromLatin1(bytes.toBase64());
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data is not a test itself but runs
// first and fills the table that QFETCH reads.
class TestUiMailView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void prepareHtmlCases_data();
    void prepareHtmlCases();
    void cacheBoundsEntriesAndBytes();
    void sameBodyIsNotNormalisedAgain();
    void longBodyGivenUpIsNotCached();
    void resourceLoader_data();
    void resourceLoader();
    void plainTextLinksReportedRaw();
    void previewTopOfLargeBody_data();
    void previewTopOfLargeBody();
    void fetcherBounds();
};

// Expected strings are compared exactly, so they also fix what must survive a rewrite: quote
// style, the other attributes and the case of the tag name.
void TestUiMailView::prepareHtmlCases_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("allowRemote");
    QTest::addColumn<int>("blocked");
    QTest::addColumn<QString>("expected");

    // The image bytes 01 02 03 given in the test come out as AQID in base64.
    QTest::newRow("inline found") << u"<img src=\"cid:logo@x\">"_s << false << 0
                                  << u"<img src=\"data:image/png;base64,AQID\">"_s;
    // The value opens with a single quote and ends at a double one. The spaces around the id are
    // dropped before the lookup, while both quotes and the spaces around the equals sign stay as
    // written.
    QTest::newRow("inline id trimmed, either quotes")
        << u"<IMG SRC = 'CID: logo@x \"alt=x>"_s << false << 0 << u"<IMG SRC = 'data:image/png;base64,AQID\"alt=x>"_s;
    // An unknown id leaves an empty src and does not count as blocked, since that number is for
    // remote images.
    QTest::newRow("inline missing") << u"<img src=\"cid:other\" alt=a>"_s << false << 0 << u"<img src=\"\" alt=a>"_s;
    // Blocking renames src to data-blocked-src, so the address is kept but no longer loads. An
    // http address is stored as https.
    QTest::newRow("two remote images")
        << u"<img src=\"https://a.example/1.png\"><img alt='x' src='http://b.example/2.png?x=1'>"_s << false << 2
        << u"<img data-blocked-src=\"https://a.example/1.png\"><img alt='x' data-blocked-src='https://b.example/2.png?x=1'>"_s;
    // The line break before the attribute becomes one space, and only the scheme is lowered and
    // raised to https; host and path keep their case.
    QTest::newRow("upper case and new line") << u"<IMG\nSRC=\"HTTP://A.EXAMPLE/1.PNG\">"_s << false << 1
                                             << u"<IMG data-blocked-src=\"https://A.EXAMPLE/1.PNG\">"_s;
    // A tag name that merely starts with img must not match, so both addresses stay untouched,
    // http included.
    QTest::newRow("not an img element") << u"<imgx src=\"http://a.example/\"><img_ src=\"http://a.example/\">"_s
                                        << false << 0 << u"<imgx src=\"http://a.example/\"><img_ src=\"http://a.example/\">"_s;
    // A CSS address becomes about:blank# followed by the rest without its scheme, so there is
    // nothing remote to load. The space and opening quote after the bracket go, the closing quote
    // stays.
    QTest::newRow("background picture neutralised, not counted")
        << u"<td style=\"background:url( \"https://a.example/bg.png\")\"><div style=\"background-image:URL(http://a.example/b.png)\">"_s
        << false << 0
        << u"<td style=\"background:url(about:blank#a.example/bg.png\")\"><div style=\"background-image:url(about:blank#a.example/b.png)\">"_s;
    // With remote images allowed, neither src nor the CSS address is touched, but cid: still has
    // to be resolved, as it means something only within the mail.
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

// Shows the entry bound through eviction: "a" outlives seven later inserts, the eighth entry being
// the last that fits, and falls out after eight more.
void TestUiMailView::cacheBoundsEntriesAndBytes()
{
    MailHtmlCache cache;
    cache.insert(0, u"a"_s, u"A"_s);
    for (int i = 0; i < 7; ++i)
        cache.insert(0, u"other %1"_s.arg(i), u"x"_s);
    QCOMPARE(cache.find(0, u"a"_s), std::optional<QString>(u"A"_s)); // touched: now the most recent
    for (int i = 7; i < 15; ++i)
        cache.insert(0, u"other %1"_s.arg(i), u"x"_s);
    QVERIFY(!cache.find(0, u"a"_s));
    QCOMPARE(cache.size(), MailHtmlCache::kMaxEntries);

    // Bytes: two large results do not fit together; one over the whole bound is not kept.
    MailHtmlCache small(8, 1000);
    // A QString takes two bytes per character, so 300 characters are 600 bytes. Two such results
    // make 1200, over the bound of 1000, and the older one has to go.
    small.insert(0, u"k1"_s, QString(300, u'x'));
    small.insert(0, u"k2"_s, QString(300, u'y'));
    QVERIFY(!small.find(0, u"k1"_s));
    QVERIFY(small.find(0, u"k2"_s));
    QVERIFY(small.bytes() <= 1000);
    // 600 characters are 1200 bytes, too many even for an empty cache. It must be turned away
    // without first evicting k2, which would empty the cache for nothing.
    small.insert(0, u"huge"_s, QString(600, u'z'));
    QVERIFY(!small.find(0, u"huge"_s));
    QVERIFY(small.find(0, u"k2"_s));
}

// A body shown again after up to seven others is not normalised again; after eight it is. The
// cache holds it per width class: another class normalises anew.
void TestUiMailView::sameBodyIsNotNormalisedAgain()
{
    MailHtmlEngine engine;
    const auto body = [](int i) { return u"<p>mail %1</p>"_s.arg(i); };
    const auto normalized = [&](int i, int width = 600) { return wait(engine.normalize(body(i), width)); };
    // Eight different bodies fill the cache exactly, so the two lookups of body 0 below are hits
    // and the count stays at 8.
    for (int i = 0; i <= 7; ++i)
        normalized(i);
    QCOMPARE(engine.normalisations(), 8);
    QCOMPARE(normalized(0), u"<p>mail 0</p>"_s);
    QCOMPARE(normalized(0, 590), u"<p>mail 0</p>"_s); // the same class
    QCOMPARE(engine.normalisations(), 8);
    // Eight newer bodies bring the count to 16 and push body 0 out, so showing it again is run 17.
    // Width 400 falls in another class and makes run 18.
    for (int i = 8; i <= 15; ++i)
        normalized(i);
    normalized(0);
    QCOMPARE(engine.normalisations(), 17);
    normalized(0, 400);
    QCOMPARE(engine.normalisations(), 18);
}

// A long body is normalised and cached on the pool; one whose ticket was given up while its
// job was queued or running gives nothing and leaves nothing in the cache for the next view of
// the same body, which normalises it whole.
void TestUiMailView::longBodyGivenUpIsNotCached()
{
    // The body must be well over kInlineLength, or it would not go to the pool and there would be
    // no job to give up.
    MailHtmlEngine engine;
    QString body = u"<style>p{color:red}</style>"_s;
    while (body.size() <= 4 * MailHtmlEngine::kInlineLength)
        body += u"<p>uzun bir e-posta</p>"_s;
    // Reference result made without the engine, for the same width class, so that a partly
    // normalised body would show up as a difference.
    const QString whole = normalizeMailHtml(body, MailHtmlEngine::widthClass(600));

    // A ticket pairs the shared counter with the value it had when the view asked; it is stale
    // once the counter moves on.
    auto generation = std::make_shared<std::atomic<int>>(1);
    // A QCoro task starts when called, not when awaited, so the job is already under way when the
    // counter changes on the next line.
    QCoro::Task<QString> left = engine.normalize(body, 600, RenderTicket{generation, 1});
    generation->store(2); // the mail left at once
    QCOMPARE(wait(std::move(left)), QString());
    QCOMPARE(engine.cache().size(), 0);

    // Ticket 2 matches the counter, so this run counts and its result is cached.
    QCOMPARE(wait(engine.normalize(body, 600, RenderTicket{generation, 2})), whole);
    // Only the difference matters here: the next call must add no run, however many came before.
    const int runs = engine.normalisations();
    QCOMPARE(wait(engine.normalize(body, 590)), whole); // the same class
    QCOMPARE(engine.normalisations(), runs);
}

// Three outcomes: served at once, refused, or passed to the fetcher. In the last case served is
// false too, because the picture is not there yet at the first request.
void TestUiMailView::resourceLoader_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("remoteAllowed");
    QTest::addColumn<bool>("served");
    QTest::addColumn<bool>("wanted"); // asked the fetcher for it

    const QString red = dataUrl(pngBytes({4, 4}, Qt::red));
    QTest::newRow("data png") << red << false << true << false;
    // The bytes decide, not the declared type: PNG data labelled as GIF is still shown.
    QTest::newRow("data gif type, png bytes") << dataUrl(pngBytes({4, 4}, Qt::red), u"image/gif"_s) << false << true << false;
    QTest::newRow("data svg") << dataUrl("<svg xmlns='http://www.w3.org/2000/svg'/>", u"image/svg+xml"_s) << false
                              << false << false;
    QTest::newRow("data html") << u"data:text/html;base64,PGI+eDwvYj4="_s << false << false << false;
    QTest::newRow("data garbage") << u"data:image/png;base64,AAAA"_s << false << false << false;
    // Parts of the mail itself need no permission, so this is served with remote images off.
    QTest::newRow("cid part") << u"cid:part1@x"_s << false << true << false;
    QTest::newRow("cid unknown") << u"cid:nope@x"_s << false << false << false;
    // In this row and the next four remote images are allowed, to show that the permission covers
    // neither local files nor relative paths nor the program's own Qt resources.
    QTest::newRow("file") << u"file:///etc/hostname"_s << true << false << false;
    QTest::newRow("absolute path") << u"/etc/hostname"_s << true << false << false;
    QTest::newRow("relative") << u"logo.png"_s << true << false << false;
    QTest::newRow("qrc") << u"qrc:/qt-project.org/styles/commonstyle/images/file-16.png"_s << true << false << false;
    QTest::newRow("resource path") << u":/qt-project.org/styles/commonstyle/images/file-16.png"_s << true << false
                                   << false;
    QTest::newRow("http before Göster") << u"http://127.0.0.1:9/a.png"_s << false << false << false;
    QTest::newRow("https before Göster") << u"https://a.example/a.png"_s << false << false << false;
    QTest::newRow("https after Göster") << u"https://a.example/a.png"_s << true << false << true;
    // Permission covers web addresses only; another remote scheme is refused without asking the
    // fetcher.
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
    // The spy has to exist before the first lookup, since the signal is emitted during it.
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

// Addresses found in plain text come out as their targets.
void TestUiMailView::plainTextLinksReportedRaw()
{
    LinkifiedText text;
    // The text needs a size and has to be shown before clicks, so that it is laid out and pointOf
    // gives real positions in the viewport.
    text.resize(500, 200);
    text.show();
    QSignalSpy textLinks(&text, &MailTextView::linkActivated);
    // The closing "!" and "." belong to the sentences and must not end up in the targets.
    text.setText(u"Yaz: ali.veli@ornek.com.tr!\nSite: www.ornek.com.tr."_s);
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, pointOf(text, u"veli"_s));
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, pointOf(text, u"ornek.com"_s.prepend(u"www."_s)));
    QCOMPARE(textLinks.size(), 2);
    QCOMPARE(textLinks[0].first().toString(), u"mailto:ali.veli@ornek.com.tr"_s);
    QCOMPARE(textLinks[1].first().toString(), u"https://www.ornek.com.tr"_s);
}

// Sizes are built from the preview's own constants, so the rows stay right when those change.
void TestUiMailView::previewTopOfLargeBody_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("top"); // "-" for none
    const QString filler = QString(u'x').repeated(html_preview::kPreviewMinLength);
    const QString head = u"<html><head><style>p{color:red}</style></head><body>"_s;
    const QString bodyText = QString(u'a').repeated(html_preview::kPreviewBodyLength);
    QTest::newRow("short body") << u"<p>kısa</p>"_s << u"-"_s;
    // The cut falls kPreviewBodyLength characters after the body tag and then moves on to the next
    // tag, so "bc" is still included and no tag is split. The head stays, as its styles apply to
    // the preview.
    QTest::newRow("cut before the next tag, head kept")
        << head + bodyText + u"bc<p>"_s + filler << head + bodyText + u"bc"_s;
    // Here a tag follows right at the limit, so nothing is added after bodyText.
    QTest::newRow("no body tag counts from the start")
        << bodyText + u"<b>"_s + filler << bodyText;
    QTest::newRow("no tag after the cut") << head + filler << u"-"_s;
    // The long style element pushes the cut close to the end: only the p tag and 1000 letters,
    // 1003 characters, would be left out, so no preview is made.
    QTest::newRow("the body starts too late to save much")
        << u"<style>"_s + filler + u"</style><body>"_s + bodyText + u"<p>"_s + QString(u'y').repeated(1000) << u"-"_s;
}

// A missing preview is turned into "-", which keeps it distinct from a preview that is an empty
// string.
void TestUiMailView::previewTopOfLargeBody()
{
    QFETCH(QString, html);
    QFETCH(QString, top);
    const std::optional<QString> got = html_preview::topOf(html);
    QCOMPARE(got.value_or(u"-"_s), top);
}

void TestUiMailView::fetcherBounds()
{
    FakeHttpServer server(FakeHttpServer::Tls::off);
    const QByteArray image = pngBytes({10, 10}, Qt::blue);
    // The one route that succeeds directly; its picture must stay under the byte limit set below.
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
    // Answers with status 200, so it is the SVG content that makes this one fail.
    server.route("GET", u"/text"_s, [](const FakeRequest &) { return FakeResponse::text("<svg/>", 200, "image/svg+xml"); });
    // Sends a valid picture with status 404, so the failure can only come from the status.
    server.route("GET", u"/missing.png"_s, [&image](const FakeRequest &) { return FakeResponse::text(image, 404, "image/png"); });

    // Declared before the fetcher and so destroyed after it, since the fetcher holds a pointer to
    // the pool.
    QThreadPool pool;
    RemoteImageFetcher fetcher(&pool);
    RemoteImageFetcher::Limits limits;
    // Small enough to be hit quickly: the 5000 bytes of /big.png pass 1000, and the 3000 ms delay
    // of /slow.png passes 300.
    limits.maxBytes = 1000;
    limits.timeout = std::chrono::milliseconds(300);
    limits.parallel = 2;
    fetcher.setLimits(limits);
    QSignalSpy ready(&fetcher, &RemoteImageFetcher::imageReady);
    QSignalSpy failed(&fetcher, &RemoteImageFetcher::imageFailed);
    const auto url = [&server](const char *path) { return QUrl(server.baseUrl().toString() + QLatin1String(path)); };

    // Unusable addresses are refused by the return value at once, without taking a slot.
    QVERIFY(!fetcher.request(QUrl(u"file:///etc/hostname"_s)));
    QVERIFY(!fetcher.request(QUrl(u"ftp://127.0.0.1/x.png"_s)));
    QVERIFY(!fetcher.request(QUrl(u"http:///no-host.png"_s)));
    QCOMPARE(fetcher.running(), 0);

    for (const char *path : {"/slow.png", "/big.png", "/to-file", "/to-ok", "/text", "/missing.png", "/ok.png"})
        fetcher.request(url(path));
    QVERIFY(!fetcher.request(url("/ok.png"))); // once per address
    // Seven requests are accepted but two may run at a time, so five wait in the queue.
    QCOMPARE(fetcher.running(), 2);
    // Each accepted address reports exactly once, as ready or as failed, so seven signals mean
    // that the queue is drained.
    QTRY_COMPARE_WITH_TIMEOUT(ready.size() + failed.size(), 7, 10'000);
    QCOMPARE(fetcher.running(), 0);

    QStringList got;
    // The signal carries the address asked for, not the one a redirect led to, so /to-ok appears
    // under its own name.
    for (const auto &args : ready)
        got << u"ok "_s + args[0].toUrl().path();
    for (const auto &args : failed)
        got << u"failed "_s + args[0].toUrl().path();
    // The order of completion depends on timing, so the list is sorted before comparing.
    got.sort();
    QCOMPARE(got, QStringList({u"failed /big.png"_s, u"failed /missing.png"_s, u"failed /slow.png"_s, u"failed /text"_s,
                               u"failed /to-file"_s, u"ok /ok.png"_s, u"ok /to-ok"_s}));
    // Seven requests plus one for the redirect target; the repeated /ok.png above added none.
    QCOMPARE(server.requests().size(), 8); // the redirect to ok.png followed, the one to file: not

    // Aborting with fetches running leaves nothing behind.
    fetcher.request(url("/slow.png?again"));
    // The query made this a new address, so it was not dropped as a repeat. After the reset the
    // running count must be 0 at once, without waiting for the slow answer.
    fetcher.reset();
    QCOMPARE(fetcher.running(), 0);
}

// Needs the full application object, not the guiless one, because the link test shows a widget.
QTEST_MAIN(TestUiMailView)
#include "test_ui_mail_view.moc"
