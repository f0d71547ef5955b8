// The mail body on the web engine: nothing of the mail runs, nothing leaves the profile's gate
// before "Göster", the mail's cid: parts come from its scheme handler, other local and relative
// sources are refused, links come out raw and nothing navigates; the project's newsletters
// through the pipeline beside the same HTML in a plain page of the engine.
#include "render/mail_html_normalizer.h"
#include "support/fake_http_server.h"
#include "support/test_images.h"
#include "support/test_paths.h"
#include "support/web_page_eval.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/mail_view/mail_image.h"
#include "ui/mail_view/prepare_html.h"
#include "ui/mail_view/remote_image_fetcher.h"
#include "ui/theme/theme.h"
#include "ui/web/inline_image_budget.h"
#include "ui/web/mail_web_host.h"
#include "ui/web/mail_web_page_text.h"
#include "ui/web/mail_web_view.h"
#include "webengine/mail_web_page.h"
#include "webengine/mail_web_profile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 30'000; // the engine's first start on a loaded machine

QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    return evaluateInPage(page, script, kWait);
}

// The mail as the reading pane shows it: prepared, normalised, on its page.
struct Shown {
    QWidget window;
    MailWebView *view = nullptr;
    int firstScreenWait = kWait; // how long show… waits for the first screen
    explicit Shown(MailWebHost &host, int width = 600)
    {
        window.resize(width, 700);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = host.makeView(&window);
        layout->addWidget(view);
        layout->addStretch(1);
        window.show();
    }
    bool show(const QString &mailHtml, InlineImages images = {}, bool remote = false)
    {
        const PreparedHtml prepared = prepareHtml(mailHtml, images, remote, InlineAs::contentId);
        QString body = normalizeMailHtml(prepared.html, view->width());
        if (remote)
            body = mailweb::routeRemoteImages(body);
        return showBody(body, std::move(images), remote);
    }
    // As the reader gives it: in place when the view's page takes it.
    bool showBody(const QString &body, InlineImages images = {}, bool remote = false)
    {
        QSignalSpy shown(view, &MailWebView::firstScreenShown);
        view->showBody(body, MailPageStyle::forReader(), std::move(images), remote);
        return shown.wait(firstScreenWait);
    }
    bool showPage(const QString &page, InlineImages images = {}, bool remote = false)
    {
        QSignalSpy shown(view, &MailWebView::firstScreenShown);
        view->showPage(page, std::move(images), remote);
        return shown.wait(firstScreenWait);
    }
    int naturalWidth(const QString &id)
    {
        return evaluate(view->page(), u"(function(){var e=document.getElementById('%1');return e?e.naturalWidth:-1;})()"_s.arg(id)).toInt();
    }
    QPoint centreOf(const QString &id)
    {
        const QVariantList r = evaluate(view->page(), u"(function(){var b=document.getElementById('%1').getBoundingClientRect();"
                                                      "return [b.left+b.width/2,b.top+b.height/2];})()"_s.arg(id)).toList();
        return r.size() == 2 ? QPoint(int(r[0].toDouble()), int(r[1].toDouble())) : QPoint();
    }
    void click(const QString &id)
    {
        QWidget *target = view->engineView()->focusProxy();
        QVERIFY(target);
        const QPoint at = centreOf(id);
        QTest::mouseMove(target, at);
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }
    // Clicks id until spy records it. The renderer drops a click that comes before it has the
    // painted frame's hit-test data, which on a loaded machine can be after the first paint.
    bool clickUntilReported(const QString &id, QSignalSpy &spy)
    {
        QElapsedTimer waited;
        waited.start();
        const qsizetype before = spy.count();
        while (waited.elapsed() < kWait) {
            click(id);
            if (spy.count() > before || spy.wait(2'000))
                return true;
        }
        return false;
    }
};

// Every address answers with the same 8 x 8 picture.
void servePixels(FakeHttpServer &server)
{
    server.setFallback([](const FakeRequest &) {
        FakeResponse r;
        r.headers = {{"Content-Type", "image/png"}};
        r.body = pngBytes({8, 8}, Qt::red);
        return r;
    });
}

// Requests the images of a tracker-like mail would make, against the local listener.
QString trapMail(const QUrl &base)
{
    const QString u = base.toString();
    return u"<html><head><link rel=stylesheet href=\"%1/sheet.css\"><style>body{background:url(%1/bg.png)}</style>"
           "<script>document.documentElement.setAttribute('data-ran','head')</script></head>"
           "<body onload=\"document.documentElement.setAttribute('data-ran','onload')\">"
           "<img id=remote src=\"%1/pixel.png\" onerror=\"document.documentElement.setAttribute('data-ran','onerror')\">"
           "<img srcset=\"%1/set.png 2x\"><picture><source srcset=\"%1/source.png\"><img src=\"\"></picture>"
           "<iframe src=\"%1/frame\"></iframe><object data=\"%1/object\"></object><video poster=\"%1/poster.png\"></video>"
           "<audio src=\"%1/audio.mp3\" autoplay></audio><embed src=\"%1/embed\">"
           "<div style=\"background-image:url('%1/div.png')\">x</div>"
           "<form action=\"%1/form\"><input name=q value=1><button>Gönder</button></form>"
           "<a id=link href=\"%1/a\">bağlantı</a>"
           "<script src=\"%1/script.js\"></script><script>document.documentElement.setAttribute('data-ran','body')</script>"
           "</body></html>"_s.arg(u);
}

double differenceScore(const QImage &a, const QImage &b)
{
    const int w = std::max(a.width(), b.width());
    const int h = std::max(a.height(), b.height());
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const QRgb p = col < x.width() && row < x.height() ? x.pixel(col, row) : qRgb(255, 255, 255);
            const QRgb q = col < y.width() && row < y.height() ? y.pixel(col, row) : qRgb(255, 255, 255);
            sum += (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))) / (3 * 255.0);
        }
    }
    return w * h == 0 ? 1.0 : sum / (double(w) * h);
}

// The share of pixels that are not (near) white: a page that shows nothing has none.
double inkShare(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 ink = 0;
    for (int row = 0; row < rgb.height(); ++row)
        for (int col = 0; col < rgb.width(); ++col)
            if (qGray(rgb.pixel(col, row)) < 248)
                ++ink;
    return rgb.isNull() ? 0 : double(ink) / (double(rgb.width()) * rgb.height());
}

// The widget's picture once the engine has stopped changing it (two grabs alike, 150 ms apart).
QImage settledGrab(QWidget *widget, QRect rect)
{
    QImage last = widget->grab(rect).toImage();
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(150);
        QImage now = widget->grab(rect).toImage();
        if (now == last)
            return now;
        last = std::move(now);
    }
    return last;
}

} // namespace

class TestUiMailWeb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void profileIsLockedDown();
    void engineHelpersAreOneRendererAndItsZygote();
    void trapRunsNothingAndFetchesNothingBeforeShow();
    void remoteAddressAskedAgainIsAnswered();
    void remoteAnswersKeptWhenTheMailIsLaidOutAgain();
    void blockedImageKeepsItsSizeAndShowsItsAlt();
    void bodyTextInTheWindowsFamily();
    void bodyReplacedInPlace();
    void warmUpLoadsTheReadersPageAhead_data();
    void warmUpLoadsTheReadersPageAhead();
    void inlinePartsFromTheSchemeHandlerOthersRefused();
    void linksReportedRawNavigationRefused();
    void hostileShapesShow_data();
    void hostileShapesShow();
    void remoteImagesHeldToTheBudgetFromTheirHeaders();
    void inlineImagesHeldToTheBudget_data();
    void inlineImagesHeldToTheBudget();
    void pagePastTheBudgetShowsPlaceholders();
    void pageAsTallAsItsContentInTheColumn();
    void newslettersBesideThePlainEngine();

private:
    MailHtmlEngine engine_;
};

// The command lines of every process below this one (the engine's helpers, the HTML workers).
static QList<QByteArray> descendantCommandLines()
{
    QHash<qint64, qint64> parents;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid …: the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            parents.insert(pid, rest[1].toLongLong());
    }
    QList<QByteArray> lines;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
        qint64 up = it.value();
        while (up > 1 && up != QCoreApplication::applicationPid())
            up = parents.value(up, 0);
        if (up != QCoreApplication::applicationPid())
            continue;
        QFile cmdline(u"/proc/%1/cmdline"_s.arg(it.key()));
        if (cmdline.open(QIODevice::ReadOnly))
            lines.append(cmdline.readAll().replace('\0', ' '));
    }
    return lines;
}

void TestUiMailWeb::profileIsLockedDown()
{
    QWebEngineProfile *p = engine_.web().profile().profile();
    QVERIFY(p->isOffTheRecord());
    QWebEngineSettings *s = p->settings();
    QVERIFY(!s->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!s->testAttribute(QWebEngineSettings::PluginsEnabled));
    QVERIFY(!s->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    QVERIFY(!s->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    QVERIFY(!s->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    // The program keeps the renderer sandbox on: only the tests' own start-up turns it off,
    // and only for root.
    QVERIFY(!qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox"));
    QVERIFY(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--renderer-process-limit=1"));
}

void TestUiMailWeb::engineHelpersAreOneRendererAndItsZygote()
{
    // Two views with a page each: still one renderer; and no zygote for helpers without a
    // sandbox, which sat idle beside the renderers' own.
    Shown first(engine_.web());
    QVERIFY(first.show(u"<p>bir</p>"_s));
    Shown second(engine_.web());
    QVERIFY(second.show(u"<p>iki</p>"_s));
    const QList<QByteArray> helpers = descendantCommandLines();
    const auto count = [&helpers](const char *part) {
        return std::count_if(helpers.cbegin(), helpers.cend(), [part](const QByteArray &line) { return line.contains(part); });
    };
    QCOMPARE(count("--type=renderer"), 1);
    QVERIFY(count("--type=zygote") >= 1);
    QCOMPARE(count("--no-zygote-sandbox"), 0);
}

void TestUiMailWeb::trapRunsNothingAndFetchesNothingBeforeShow()
{
    FakeHttpServer server(FakeHttpServer::Tls::off);
    servePixels(server);
    Shown shown(engine_.web());
    const QString mail = trapMail(server.baseUrl());
    QVERIFY(shown.show(mail));
    // The next body in place, in the page loaded for the first: the same holds.
    const int inPlace = shown.view->bodiesSwapped();
    QVERIFY(shown.show(mail + u"<p>ikinci</p>"_s));
    QCOMPARE(shown.view->bodiesSwapped(), inPlace + 1);
    QTest::qWait(300);
    QCOMPARE(server.connectionsAccepted(), 0);
    QVERIFY(evaluate(shown.view->page(), u"document.documentElement.getAttribute('data-ran')"_s).isNull());
    // Through the pipeline, and the same mail on a page of ours without the normaliser: the
    // policy and the profile alone hold too.
    QVERIFY(shown.showPage(mailweb::pageHtml(mail, {})));
    QTest::qWait(300); // what the page would fetch late has had its chance
    QCOMPARE(server.connectionsAccepted(), 0);
    QVERIFY(evaluate(shown.view->page(), u"document.documentElement.getAttribute('data-ran')"_s).isNull());
    QVERIFY(!shown.view->page()->title().contains(u"ran"));
    // Under the policy nothing even reached the gate; without the policy the gate refuses.
    QVERIFY(shown.showPage(u"<!doctype html><html><body><div id=tolvi-card><img id=gate src=\"%1/gate.png\">"
                           "<link rel=stylesheet href=\"%1/gate.css\"></div></body></html>"_s.arg(server.baseUrl().toString())));
    QTRY_VERIFY_WITH_TIMEOUT(engine_.web().profile().refused().contains(server.baseUrl().toString() + u"/gate.png"_s), kWait);
    QCOMPARE(server.connectionsAccepted(), 0);

    // After "Göster": the image comes through the bounded fetcher, nothing else is fetched.
    QVERIFY(shown.show(mail, {}, true));
    QTRY_VERIFY_WITH_TIMEOUT(shown.naturalWidth(u"remote"_s) == 8, kWait);
    QStringList paths;
    for (const FakeRequest &r : server.requests())
        paths << r.path;
    QCOMPARE(paths, QStringList{u"/pixel.png"_s});
    QVERIFY(!server.requests().first().headers.contains("cookie"));
    QVERIFY(evaluate(shown.view->page(), u"document.documentElement.getAttribute('data-ran')"_s).isNull());

    // The next mail starts blocked again, also with the same address in it.
    server.clearRequests();
    QVERIFY(shown.show(QString(mail).replace(u"pixel.png"_s, u"pixel.png?next"_s) + u"<img id=same src=\"%1/pixel.png\">"_s.arg(server.baseUrl().toString())));
    QTest::qWait(300);
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(shown.naturalWidth(u"same"_s), -1); // removed as a blocked image of unknown size
    // "Göster" on a body shown in place fetches through that body's own fetcher.
    const int swapped = shown.view->bodiesSwapped();
    QVERIFY(shown.show(QString(mail).replace(u"pixel.png"_s, u"pixel.png?again"_s), {}, true));
    QCOMPARE(shown.view->bodiesSwapped(), swapped + 1);
    QTRY_VERIFY_WITH_TIMEOUT(shown.naturalWidth(u"remote"_s) == 8, kWait);
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(evaluate(shown.view->page(), u"document.documentElement.getAttribute('data-ran')"_s).isNull());
}

// A body given to a view whose page is loaded replaces the last one in its card: its text comes
// through whole (nothing of it is read as our script), and a part of the same content id as the
// last mail's is this mail's own.
void TestUiMailWeb::bodyReplacedInPlace()
{
    Shown shown(engine_.web());
    const auto part = [](int width) { return InlineImages{{u"logo@x"_s, InlineImage{pngBytes({width, 10}, Qt::blue), u"image/png"_s}}}; };
    QVERIFY(shown.show(u"<p>ilk</p><img id=cid src=\"cid:logo@x\">"_s, part(20)));
    QTRY_COMPARE_WITH_TIMEOUT(shown.naturalWidth(u"cid"_s), 20, kWait);
    const int inPlace = shown.view->bodiesSwapped();
    const QString text = u"\"'\\ \u2028 \u2029 \U0001F600 ş %1 ${x} `x` \\u0041 */"_s;
    QVERIFY(shown.showBody(u"<p id=q>%1</p><img id=cid src=\"cid:logo@x\">"_s.arg(text.toHtmlEscaped()), part(30)));
    QCOMPARE(shown.view->bodiesSwapped(), inPlace + 1);
    QCOMPARE(evaluate(shown.view->page(), u"document.getElementById('q').textContent"_s).toString(), text);
    QTRY_COMPARE_WITH_TIMEOUT(shown.naturalWidth(u"cid"_s), 30, kWait);
    QVERIFY(!evaluate(shown.view->page(), u"document.body.textContent"_s).toString().contains(u"ilk"_s));
    // The script-string form escapes all that could end the literal.
    QCOMPARE(mailweb::scriptString(u"a\"\\\n<\u2028ş"_s), u"\"a\\u0022\\u005c\\u000a\\u003c\\u2028\\u015f\""_s);
}

// The warm-up runs in steps on turns of the loop and ends with the reader's empty page loaded:
// a reader that comes after it sets its first body into that page without a load; one that
// comes earlier, whatever step the warm-up has reached, still shows its body, and the host never
// makes a second view for it.
void TestUiMailWeb::warmUpLoadsTheReadersPageAhead_data()
{
    QTest::addColumn<int>("turnsBefore"); // turns of the loop before the reader comes; -1: the warm-up's end
    QTest::newRow("reader at once") << 0;
    QTest::newRow("reader after a turn") << 1;
    QTest::newRow("reader after two turns") << 2;
    QTest::newRow("reader after the warm-up") << -1;
}

void TestUiMailWeb::warmUpLoadsTheReadersPageAhead()
{
    QFETCH(int, turnsBefore);
    const auto views = [] {
        int n = 0;
        for (QWidget *w : QApplication::allWidgets())
            n += qobject_cast<QWebEngineView *>(w) != nullptr;
        return n;
    };
    const int before = views();
    MailHtmlEngine engine;
    MailWebHost &host = engine.web();
    QSignalSpy warmed(&host, &MailWebHost::warmed);
    engine.warm();
    QVERIFY(!host.isWarm()); // the call holds the window for none of it
    if (turnsBefore < 0)
        QVERIFY(warmed.wait(kWait));
    for (int i = 0; i < turnsBefore; ++i)
        QCoreApplication::processEvents();
    Shown shown(host);
    QVERIFY(shown.show(u"<p id=q>ilk posta</p>"_s));
    QCOMPARE(evaluate(shown.view->page(), u"document.getElementById('q').textContent"_s).toString(), u"ilk posta"_s);
    // However early the reader came, its body went into the warmed page: a reader during the
    // warm-up waits for its view, it starts no engine and loads no page of its own.
    QCOMPARE(shown.view->bodiesSwapped(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(host.isWarm(), kWait);
    QCoreApplication::processEvents();
    QCOMPARE(warmed.count(), 1);
    QCOMPARE(views() - before, 1);
}

// A blocked logo stands as a grey box of its declared size with its alt text, in a card
// narrower than it too (no square of its width, no text lost to the engine).
void TestUiMailWeb::blockedImageKeepsItsSizeAndShowsItsAlt()
{
    Shown shown(engine_.web());
    QVERIFY(shown.show(u"<p>Merhaba</p><img src=\"https://x.test/logo.png\" width=\"180\" height=\"48\" alt=\"Örnek <Logo> & Co\">"_s
                       u"<img src=\"https://x.test/wide.png\" width=\"900\" height=\"60\">"_s));
    const auto box = [&](const QString &selector) {
        return evaluate(shown.view->page(), u"(function(){var e=document.querySelector('%1');"
                                             "var b=e.getBoundingClientRect();return [Math.round(b.width),Math.round(b.height),e.textContent];})()"_s
                                                 .arg(selector)).toList();
    };
    // The logo carries its alt text as its title; the wide one follows it.
    const QVariantList logo = box(u"#tolvi-card [title]"_s);
    QCOMPARE(logo.value(0).toInt(), 180);
    QCOMPARE(logo.value(1).toInt(), 48);
    QCOMPARE(logo.value(2).toString(), u"Örnek <Logo> & Co"_s);
    const QVariantList wide = box(u"#tolvi-card [title] + *"_s);
    QVERIFY2(wide.value(0).toInt() <= 600 - 32, qPrintable(wide.value(0).toString()));
    QCOMPARE(wide.value(1).toInt(), 60);
}

// The body's text is set in the family the window's widgets use (the first of the theme's
// families that is installed), not in the engine's default sans-serif: its run is as wide as
// the window's font makes it.
void TestUiMailWeb::bodyTextInTheWindowsFamily()
{
    Shown shown(engine_.web());
    const QString text = u"Haftanın fırsatları: Çarşamba günü ağır yükler"_s;
    QVERIFY(shown.show(u"<p><span id=\"run\">%1</span></p>"_s.arg(text)));
    const double width = evaluate(shown.view->page(), u"document.getElementById('run').getBoundingClientRect().width"_s).toDouble();
    const double expected = QFontMetricsF(Theme::font(MailPageStyle().pixelSize)).horizontalAdvance(text);
    QVERIFY2(std::abs(width - expected) <= expected * 0.03, qPrintable(u"%1 wide, the window's font %2"_s.arg(width).arg(expected)));
}

void TestUiMailWeb::remoteAddressAskedAgainIsAnswered()
{
    FakeHttpServer server(FakeHttpServer::Tls::off);
    servePixels(server);
    const QString base = server.baseUrl().toString();
    // One address in two spellings, and one the fetcher never takes: a request without an
    // answer would hold the page's load for good.
    Shown shown(engine_.web());
    QVERIFY(shown.show(u"<img id=a src=\"%1/pixel.png\"><img id=b src=\"%2/pixel.png\"><img id=nohost src=\"http:///x.png\">"_s
                           .arg(base, QString(base).replace(u"http://"_s, u"HTTP://"_s)),
                       {}, true));
    const auto complete = [&](const QString &id) {
        return evaluate(shown.view->page(), u"(function(){var e=document.getElementById('%1');return e&&e.complete?e.naturalWidth:-1;})()"_s.arg(id)).toInt();
    };
    QTRY_COMPARE_WITH_TIMEOUT(complete(u"a"_s), 8, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(complete(u"b"_s), 8, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(complete(u"nohost"_s), 0, kWait);
    // Asked again once the first answer is in, under a third spelling the page has not loaded.
    evaluate(shown.view->page(), u"(function(){var i=new Image();i.id='again';i.src='/remote?u='+encodeURIComponent('%1/pixel.png#x');"
                                 "document.getElementById('tolvi-card').appendChild(i);return 1;})()"_s.arg(base));
    QTRY_COMPARE_WITH_TIMEOUT(complete(u"again"_s), 8, kWait);
    QCOMPARE(server.requests().size(), 1);
}

// The same mail laid out again (a resize: the body in place; a theme switch: a page of another
// look) asks no image address again, a failed one included.
void TestUiMailWeb::remoteAnswersKeptWhenTheMailIsLaidOutAgain()
{
    FakeHttpServer server(FakeHttpServer::Tls::off);
    server.setFallback([](const FakeRequest &request) {
        FakeResponse r;
        if (request.path.contains(u"missing"_s)) {
            r.status = 404;
            return r;
        }
        r.headers = {{"Content-Type", "image/png"}};
        r.body = pngBytes({8, 8}, Qt::red);
        return r;
    });
    const QString base = server.baseUrl().toString();
    const QString mail = u"<img id=a src=\"%1/pixel.png\"><img id=gone src=\"%1/missing.png\">"_s.arg(base);
    Shown shown(engine_.web());
    const auto complete = [&](const QString &id) {
        return evaluate(shown.view->page(), u"(function(){var e=document.getElementById('%1');return e&&e.complete?e.naturalWidth:-1;})()"_s.arg(id)).toInt();
    };
    const auto bothSettled = [&] { return complete(u"a"_s) == 8 && complete(u"gone"_s) == 0; };
    QVERIFY(shown.show(mail, {}, true));
    QTRY_VERIFY_WITH_TIMEOUT(bothSettled(), kWait);
    QCOMPARE(server.requests().size(), 2);
    const int inPlace = shown.view->bodiesSwapped();
    QVERIFY(shown.show(mail, {}, true)); // laid out again for a new width
    QCOMPARE(shown.view->bodiesSwapped(), inPlace + 1);
    QTRY_VERIFY_WITH_TIMEOUT(bothSettled(), kWait);
    MailPageStyle dark = MailPageStyle::forReader();
    dark.text = QColor(0xE5, 0xE7, 0xEB); // a theme switch: a page of another look
    const QString body = mailweb::routeRemoteImages(normalizeMailHtml(prepareHtml(mail, {}, true, InlineAs::contentId).html, 600));
    QSignalSpy again(shown.view, &MailWebView::firstScreenShown);
    shown.view->showBody(body, dark, {}, true);
    QVERIFY(again.wait(kWait));
    QTRY_VERIFY_WITH_TIMEOUT(bothSettled(), kWait);
    QCOMPARE(server.requests().size(), 2);
}

void TestUiMailWeb::inlinePartsFromTheSchemeHandlerOthersRefused()
{
    Shown shown(engine_.web());
    const InlineImages images{{u"logo@x"_s, InlineImage{pngBytes({20, 10}, Qt::blue), u"image/png"_s}}};
    const QString mail = u"<img id=cid src=\"cid: logo@x \"><img id=missing src=\"cid:other@x\">"
                         "<img id=file src=\"file:///usr/share/pixmaps/debian-logo.png\"><img id=relative src=\"logo.png\">"
                         "<img id=root src=\"/remote?u=http://127.0.0.1:9/x.png\"><img id=unc src=\"\\\\server\\share\\a.png\">"
                         "<img id=unc2 src=\"//server/share/a.png\"><img id=about src=\"about:blank\">"
                         "<img id=abs src=\"/usr/share/pixmaps/debian-logo.png\">"
                         "<iframe id=frame src=\"about:blank\"></iframe>"_s;
    QVERIFY(shown.show(mail, images));
    // The prepared HTML names the part, not its bytes.
    QVERIFY(prepareHtml(mail, images, false, InlineAs::contentId).html.contains(u"src=\"cid:logo@x\""));
    QTRY_COMPARE_WITH_TIMEOUT(shown.naturalWidth(u"cid"_s), 20, kWait);
    for (const QString &id : {u"missing"_s, u"file"_s, u"relative"_s, u"root"_s, u"unc"_s, u"unc2"_s, u"about"_s, u"abs"_s})
        QVERIFY2(shown.naturalWidth(id) == 0, qPrintable(id));
    // The iframe went with the normaliser or was left empty by the policy.
    QVERIFY(evaluate(shown.view->page(), u"document.querySelectorAll('iframe[src]:not([src=\"\"])').length"_s).toInt() <= 1);
}

void TestUiMailWeb::linksReportedRawNavigationRefused()
{
    Shown shown(engine_.web());
    QSignalSpy links(shown.view, &MailWebView::linkActivated);
    const QString mail = u"<p><a id=web href=\"HTTP://Example.COM/a%20b?x=1&amp;y=2\">Örnek</a></p>"
                         "<p><a id=mail href=\"mailto:ayse@example.com?subject=Merhaba\">Ayşe</a></p>"
                         "<p><a id=blank target=_blank href=\"https://example.com/yeni\">yeni pencere</a></p>"
                         "<p><a id=top href=\"#top\">başa</a> <a id=js href=\"javascript:alert(1)\">js</a></p>"_s;
    QVERIFY(shown.show(mail));
    const QUrl page = shown.view->page()->url();
    QVERIFY(shown.clickUntilReported(u"web"_s, links));
    QCOMPARE(links.last().at(0).toString(), u"HTTP://Example.COM/a%20b?x=1&y=2"_s);
    QCOMPARE(links.last().at(1).toString(), u"Örnek"_s);
    QVERIFY(shown.clickUntilReported(u"mail"_s, links));
    QCOMPARE(links.last().at(0).toString(), u"mailto:ayse@example.com?subject=Merhaba"_s);
    QVERIFY(shown.clickUntilReported(u"blank"_s, links));
    QCOMPARE(links.last().at(0).toString(), u"https://example.com/yeni"_s);
    QVERIFY(shown.clickUntilReported(u"top"_s, links));
    QCOMPARE(links.last().at(0).toString(), u"#top"_s);
    QVERIFY(shown.clickUntilReported(u"js"_s, links));
    QCOMPARE(links.last().at(0).toString(), u"javascript:alert(1)"_s);
    QTest::qWait(200);
    QCOMPARE(shown.view->page()->url(), page);
    QVERIFY(shown.view->page()->refusedNavigations() >= 5);

    // A page that tries to go elsewhere on its own stays where it is.
    QVERIFY(shown.showPage(u"<!doctype html><html><head><meta http-equiv=refresh content=\"0;url=https://example.com/\"></head>"
                           "<body><div id=tolvi-card>x</div></body></html>"_s));
    const QUrl stays = shown.view->page()->url();
    QTest::qWait(300);
    QCOMPARE(shown.view->page()->url(), stays);
}

void TestUiMailWeb::hostileShapesShow_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text"); // in the page's text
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

// The shapes that made the layout of a text document grow without bound: the engine shows each
// within the card's width, with the mail's text kept.
void TestUiMailWeb::hostileShapesShow()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    Shown shown(engine_.web(), 600);
    // The engine lays out a word of 500,000 characters or 150,000 words for seconds alone, and
    // for over a minute beside a full suite on two cores.
    shown.firstScreenWait = 4 * kWait;
    QVERIFY(shown.show(html));
    QVERIFY(shown.view->contentHeight() > 10);
    QVERIFY(evaluate(shown.view->page(), u"document.getElementById('tolvi-card').textContent"_s).toString().contains(text));
    // No wider than the view: a long word wraps or scrolls inside the card.
    QVERIFY(evaluate(shown.view->page(), u"document.documentElement.scrollWidth"_s).toInt() <= 600);
}

// Remote images count against the mail's pixel budget by what their headers claim, before any
// decode: past it an image is refused undecoded.
void TestUiMailWeb::remoteImagesHeldToTheBudgetFromTheirHeaders()
{
    FakeHttpServer server(FakeHttpServer::Tls::off);
    const QByteArray huge = pngBytes({4096, 4096}, Qt::white);
    const QByteArray small = pngBytes({16, 16}, Qt::red);
    server.setFallback([&](const FakeRequest &request) {
        return FakeResponse::text(request.path.startsWith(u"/huge"_s) ? huge : small, 200, "image/png");
    });
    const QString base = server.baseUrl().toString();
    Shown shown(engine_.web());
    QVERIFY(shown.show(u"<p><img id=h1 src=\"%1/huge1.png\" width=40 height=40><img id=h2 src=\"%1/huge2.png\" width=40 height=40>"
                       "<img id=h3 src=\"%1/huge3.png\" width=40 height=40><img id=s src=\"%1/small.png\" width=16 height=16></p>"_s.arg(base),
                       {}, true));
    const auto natural = [&](const QString &id) {
        return evaluate(shown.view->page(), u"(function(){var e=document.getElementById('%1');return e&&e.complete?e.naturalWidth:-1;})()"_s.arg(id)).toInt();
    };
    QTRY_VERIFY_WITH_TIMEOUT(natural(u"h1"_s) >= 0 && natural(u"h2"_s) >= 0 && natural(u"h3"_s) >= 0 && natural(u"s"_s) >= 0, kWait);
    QCOMPARE(server.requests().size(), 4);
    qint64 pixels = 0;
    int hugeShown = 0;
    for (const QString &id : {u"h1"_s, u"h2"_s, u"h3"_s, u"s"_s}) {
        const int w = natural(id);
        pixels += qint64(w) * w;
        hugeShown += w == 4096;
    }
    QVERIFY(pixels <= mailimage::kMaxMailPixels);
    QVERIFY(hugeShown >= 1 && hugeShown <= 2);
    QCOMPARE(engine_.web().profile().fetcherOf(shown.view->pageUrl())->decodes(), hugeShown + (natural(u"s"_s) == 16));
}

// The mail's own pictures (data: and cid:) are held to the pixel budget by their headers before
// the page gets them: each within its own share, all within the mail's.
void TestUiMailWeb::inlineImagesHeldToTheBudget_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<InlineImages>("images");
    QTest::addColumn<QStringList>("kept");     // sources still in the body
    QTest::addColumn<QStringList>("refused");  // sources replaced
    QTest::addColumn<int>("placeholders");
    const auto data = [](QSize size) { return u"data:image/png;base64,"_s + QString::fromLatin1(pngClaiming(size).toBase64()); };
    const auto part = [](QSize size) { return InlineImage{pngClaiming(size), u"image/png"_s}; };
    const QString huge = data({20'000, 20'000});
    const QString small = data({16, 16});
    QTest::newRow("huge data: picture")
        << u"<p><img src=\"%1\" width=\"300\" height=\"200\" alt=\"Büyük\"><img src=\"%2\"></p>"_s.arg(huge, small) << InlineImages{}
        << QStringList{small} << QStringList{huge} << 1;
    QTest::newRow("huge cid: part") << u"<img src=\"cid:buyuk@x\"><img src=\"cid:kucuk@x\">"_s
                                    << InlineImages{{u"buyuk@x"_s, part({20'000, 20'000})}, {u"kucuk@x"_s, part({16, 16})}}
                                    << QStringList{u"cid:kucuk@x"_s} << QStringList{u"cid:buyuk@x"_s} << 1;
    QTest::newRow("one side past its share") << u"<img src=\"%1\">"_s.arg(data({4'097, 4'097})) << InlineImages{} << QStringList{}
                                             << QStringList{data({4'097, 4'097})} << 1;
    const InlineImages canvases{{u"a"_s, part({4'096, 4'096})}, {u"b"_s, part({4'096, 4'096})}, {u"c"_s, part({4'096, 4'096})}};
    QTest::newRow("past the mail's share, in document order")
        << u"<img src=\"cid:a\"><img src=\"cid:b\"><img src=\"cid:c\"><img src=\"cid:c\">"_s << canvases
        << QStringList{u"cid:a"_s, u"cid:b"_s} << QStringList{u"cid:c"_s} << 2;
    QTest::newRow("a source shown again counts once") << u"<img src=\"cid:a\"><img src=\"cid:a\"><img src=\"cid:b\">"_s << canvases
                                                      << QStringList{u"cid:a"_s, u"cid:b"_s} << QStringList{} << 0;
    QTest::newRow("bytes that are no picture") << u"<img src=\"data:image/png;base64,AAAA\">"_s << InlineImages{} << QStringList{}
                                               << QStringList{u"data:image/png;base64,AAAA"_s} << 1;
    QTest::newRow("a part not loaded is left to fail") << u"<img src=\"cid:yok@x\">"_s << InlineImages{}
                                                       << QStringList{u"cid:yok@x"_s} << QStringList{} << 0;
}

void TestUiMailWeb::inlineImagesHeldToTheBudget()
{
    QFETCH(QString, body);
    QFETCH(InlineImages, images);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, refused);
    QFETCH(int, placeholders);
    const QString out = mailweb::budgetInlineImages(body, images);
    for (const QString &source : kept)
        QVERIFY2(out.contains(u"src=\""_s + source + u'"'), qPrintable(source.left(60)));
    for (const QString &source : refused)
        QVERIFY2(!out.contains(u"src=\""_s + source + u'"'), qPrintable(source.left(60)));
    QCOMPARE(out.count(mailhtml::blockedImageSource()), placeholders);
    if (body.contains(u"alt=\"Büyük\""_s))
        QVERIFY(out.contains(u"width=\"300\" height=\"200\" alt=\"\" style=\"max-width:100%\" title=\"Büyük\">"_s));
}

// A page whose pictures would pass the budget shows grey boxes for them, by the way the reader
// gives a body, and its small pictures as they are.
void TestUiMailWeb::pagePastTheBudgetShowsPlaceholders()
{
    Shown shown(engine_.web());
    const QString huge = u"data:image/png;base64,"_s + QString::fromLatin1(pngClaiming({20'000, 20'000}).toBase64());
    const InlineImages parts{{u"buyuk@x"_s, InlineImage{pngClaiming({20'000, 20'000}), u"image/png"_s}},
                             {u"logo@x"_s, InlineImage{pngBytes({16, 16}, Qt::red), u"image/png"_s}}};
    QVERIFY(shown.show(u"<p>Merhaba</p><img src=\"%1\" width=\"320\" height=\"240\" alt=\"Afiş\">"
                       "<img src=\"cid:buyuk@x\" alt=\"Ek\"><img id=logo src=\"cid:logo@x\">"_s.arg(huge),
                       parts));
    QTRY_COMPARE_WITH_TIMEOUT(shown.naturalWidth(u"logo"_s), 16, kWait);
    const QVariantList boxes = evaluate(shown.view->page(), u"Array.prototype.map.call(document.querySelectorAll('#tolvi-card span[title]'),"
                                                             "function(e){var b=e.getBoundingClientRect();return [e.title,Math.round(b.width),Math.round(b.height)];})"_s)
                                   .toList();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.value(0).toList().value(0).toString(), u"Afiş"_s);
    QCOMPARE(boxes.value(0).toList().value(2).toInt(), 240);
    QCOMPARE(boxes.value(1).toList().value(0).toString(), u"Ek"_s);
    QCOMPARE(evaluate(shown.view->page(), u"document.querySelectorAll('#tolvi-card img').length"_s).toInt(), 1);
}

void TestUiMailWeb::pageAsTallAsItsContentInTheColumn()
{
    QScrollArea area;
    area.resize(500, 400);
    area.setWidgetResizable(true);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *view = engine_.web().makeView(content);
    column->addWidget(view);
    area.setWidget(content);
    view->followScroll(&area);
    area.show();
    QString rows;
    for (int i = 0; i < 80; ++i)
        rows += u"<p id=p%1>Satır %1</p>"_s.arg(i);
    rows += u"<table id=wide><tr><td style=\"white-space:nowrap\">%1</td></tr></table>"_s.arg(u"geniş tablo "_s.repeated(60));
    QSignalSpy shown(view, &MailWebView::firstScreenShown);
    view->showPage(mailweb::pageHtml(normalizeMailHtml(rows, 500), {}), {}, false);
    QVERIFY(shown.wait(kWait));
    // The widget is as tall as the page; the engine view no taller than the column shows.
    QVERIFY2(view->height() > 1500, qPrintable(QString::number(view->height())));
    QVERIFY(view->engineView()->height() <= area.viewport()->height());
    // Scrolling the column moves the engine view along and scrolls its page to the same place.
    QTRY_VERIFY(area.verticalScrollBar()->maximum() > 900);
    area.verticalScrollBar()->setValue(900);
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(view->page(), u"window.scrollY"_s).toInt() > 0, kWait);
    const int pageY = evaluate(view->page(), u"window.scrollY"_s).toInt();
    QCOMPARE(view->engineView()->y(), pageY);
    QCOMPARE(view->engineView()->y(), 900 - view->y());
    // Select all and copy act on the page's text.
    view->selectAll();
    QTRY_VERIFY_WITH_TIMEOUT(view->selectedText().contains(u"Satır 79"_s), kWait);
    QVERIFY(view->selectedText().startsWith(u"Satır 0"_s));
    // The page itself does not scroll up and down, but the card scrolls sideways.
    QCOMPARE(evaluate(view->page(), u"getComputedStyle(document.body).overflowY"_s).toString(), u"hidden"_s);
    QVERIFY(evaluate(view->page(), u"(function(){var c=document.getElementById('tolvi-card');return c.scrollWidth>c.clientWidth;})()"_s).toBool());
}

void TestUiMailWeb::newslettersBesideThePlainEngine()
{
    const QDir data(testpaths::sourceDir() + u"/tests/ui/data"_s);
    const InlineImages inlineImages{{u"hasat@yesilvadi"_s, InlineImage{pngBytes({360, 240}, QColor(0x7a, 0x9a, 0x3c)), u"image/png"_s}}};
    for (const QString &file : data.entryList({u"newsletter_*.html"_s}, QDir::Files, QDir::Name)) {
        if (file.endsWith(u".normalized.html"))
            continue;
        const QString html = readFile(data.filePath(file));
        for (const int width : {700, 400}) {
            Shown shown(engine_.web(), width);
            QVERIFY(shown.show(html, inlineImages));
            // Without a column around it the engine view is as tall as its page.
            QTRY_VERIFY_WITH_TIMEOUT(shown.view->engineView()->height() == shown.view->contentHeight(), kWait);
            const int height = std::min(shown.view->contentHeight(), 1400);
            QImage ours;
            // The frame after the load (the engine paints on its own time).
            QTRY_VERIFY_WITH_TIMEOUT((ours = shown.view->engineView()->grab(QRect(0, 0, width, height)).toImage(), inkShare(ours) > 0.02), kWait);
            ours = settledGrab(shown.view->engineView(), QRect(0, 0, width, height));

            // The same HTML, untouched, in a plain page of the engine (its own world's scripts
            // off as well) at the width of our card's inside.
            QWebEngineView plain;
            plain.page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
            plain.resize(width, height);
            plain.show();
            QSignalSpy loaded(plain.page(), &QWebEnginePage::loadFinished);
            plain.setHtml(prepareHtml(html, inlineImages, false).html);
            QVERIFY(loaded.wait(kWait));
            QTRY_VERIFY_WITH_TIMEOUT(inkShare(plain.grab().toImage()) > 0.02, kWait);
            const QImage reference = settledGrab(&plain, plain.rect());

            const double score = differenceScore(ours, reference);
            qInfo("pixel difference %s at %d px: %.3f", qPrintable(file), width, score);
            QVERIFY2(score < 0.5, qPrintable(QString::number(score)));

            QImage side(ours.width() + reference.width() + 16, std::max(ours.height(), reference.height()), QImage::Format_RGB32);
            side.fill(QColor(0x6B, 0x72, 0x80));
            QPainter painter(&side);
            painter.drawImage(0, 0, ours);
            painter.drawImage(ours.width() + 16, 0, reference);
            painter.end();
            QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
            QVERIFY(side.save(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + u"/web_"_s + QFileInfo(file).baseName() + u"_"_s
                              + QString::number(width) + u".png"_s));
        }
    }
}

QTEST_MAIN(TestUiMailWeb)
#include "test_ui_mail_web.moc"
