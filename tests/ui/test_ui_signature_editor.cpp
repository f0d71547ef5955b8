// The signature editor's page on the locked-down web engine: the page text (its policy, the
// nonce, the literal that cannot end its script), the bridge's checks of what the page says,
// hostile signatures loaded into the page with a trap proving that nothing of them ran and
// nothing left the profile, the toolbar's commands reaching the page, and the signature's
// pictures handed to the page by short addresses and given back as data: URIs.
#include "signature/signature_render.h"
#include "signature/signature_sanitize.h"
#include "support/fake_http_server.h"
#include "support/recording_window_services.h"
#include "support/test_paths.h"
#include "support/web_page_eval.h"
#include "ui/compose/compose_bodies.h"
#include "ui/signature/signature_editor_page.h"
#include "ui/signature/signature_page_pictures.h"
#include "ui/signature/signature_wysiwyg.h"
#include "ui/signature/signature_wysiwyg_view_model.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "webengine/mail_web_page.h"
#include "webengine/mail_web_profile.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 30'000; // the engine's first start on a loaded machine

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    return evaluateInPage(page, script, kWait);
}

// The editor in a themed window, started and ready.
struct EditorRig {
    RecordingWindowServices services; // answers the picture's file dialog
    QWidget window;
    SignatureWysiwyg *editor = nullptr;
    QStringList changes;
    explicit EditorRig(const QString &html, QStringList picked = {})
    {
        applyTheme(&window, buildTheme(Brightness::light));
        window.resize(640, 420);
        auto *layout = new QVBoxLayout(&window);
        services.filesAnswer = std::move(picked);
        editor = SignatureWysiwyg::make(html, &services, &window);
        layout->addWidget(editor);
        QObject::connect(editor, &SignatureWysiwyg::changed, &window, [this](const QString &h) { changes.append(h); });
        window.show();
    }
    bool ready() { return QTest::qWaitFor([this] { return editor->isReady(); }, kWait); }
    QWebEnginePage *page() { return editor->engineView()->page(); }
    QVariant ran() { return evaluate(page(), u"document.documentElement.getAttribute('data-ran')"_s); }
};

// A PNG of noise (it does not compress: about 3 bytes a pixel), as a data: URI.
QString noisePng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, 0xFF000000u | (random.generate() & 0xFFFFFF));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64());
}

QString currentHtmlOf(SignatureWysiwyg *editor)
{
    QString html;
    bool done = false;
    [](SignatureWysiwyg *e, QString *out, bool *d) -> QCoro::Task<> {
        *out = co_await e->currentHtml();
        *d = true;
    }(editor, &html, &done);
    if (!QTest::qWaitFor([&] { return done; }, kWait))
        qWarning("no answer from the editor");
    return html;
}

QString trap(const QString &what)
{
    return u"document.documentElement.setAttribute('data-ran','%1')"_s.arg(what);
}

} // namespace

class TestUiSignatureEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pageCarriesItsPolicyAndNonce();
    void linksNormalised_data();
    void linksNormalised();
    void bridgeTakesOnlyBoundedMessages_data();
    void bridgeTakesOnlyBoundedMessages();
    void stateReadForTheToolbar();
    void hostileSignaturesRunNothing_data();
    void hostileSignaturesRunNothing();
    void pageReportsItsHtmlAndTakesCommands();
    void unavailableWhenSwitchedOff();
    void picturesSetAsideAndPutBack_data();
    void picturesSetAsideAndPutBack();
    void picturesReachThePageByShortAddresses();
    void signatureStaysInsideTheReply_data();
    void signatureStaysInsideTheReply();
};

void TestUiSignatureEditor::pageCarriesItsPolicyAndNonce()
{
    const QString nonce = sigweb::newNonce();
    QVERIFY(nonce.size() >= 20);
    QVERIFY(nonce != sigweb::newNonce());
    // "<!--<script>" inside a script would make a later "</script>" text of the script.
    const QString page = sigweb::editorPage(u"<p>@NONCE@ @CHANNEL@ <!--<script></script></p>"_s, nonce);
    QVERIFY(page.contains(u"script-src 'nonce-"_s + nonce + u"'"_s));
    QVERIFY(page.contains(u"default-src 'none'"_s));
    QVERIFY(page.contains(u"base-uri 'none'"_s));
    QVERIFY(page.contains(u"form-action 'none'"_s));
    QCOMPARE(page.count(u"<script nonce=\""_s + nonce + u"\">"_s), 2);
    QCOMPARE(page.count(u"<script"_s), 2); // the signature's text adds none
    QVERIFY(page.contains(u"QWebChannel"_s));
    // Markers inside the signature are text, not markers.
    QVERIFY(page.contains(u"\\u003cp>@NONCE@ @CHANNEL@ \\u003c!--\\u003cscript>\\u003c/script>\\u003c/p>"_s));
    QCOMPARE(page.count(u"</script>"_s), 2);
    QVERIFY(!page.contains(u"<!--"_s));
}

void TestUiSignatureEditor::linksNormalised_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("link");
    QTest::newRow("address") << u" ali@ornek.com.tr "_s << u"mailto:ali@ornek.com.tr"_s;
    QTest::newRow("phone") << u"+90 (332) 123-45 67"_s << u"tel:+903321234567"_s;
    QTest::newRow("capital scheme") << u"HTTPS://Ornek.com"_s << u"HTTPS://Ornek.com"_s;
    QTest::newRow("mailto kept") << u"MAILTO:a@b.c"_s << u"MAILTO:a@b.c"_s;
    QTest::newRow("bare host") << u"ornek.com.tr"_s << u"https://ornek.com.tr"_s;
    QTest::newRow("too short for a phone") << u"123 45"_s << u"https://123 45"_s;
    QTest::newRow("script scheme") << u"javascript:alert(1)"_s << u"https://javascript:alert(1)"_s;
}

void TestUiSignatureEditor::linksNormalised()
{
    QFETCH(QString, typed);
    QFETCH(QString, link);
    QCOMPARE(sigweb::normalizeLink(typed), link);
}

void TestUiSignatureEditor::bridgeTakesOnlyBoundedMessages_data()
{
    QTest::addColumn<QVariantMap>("message");
    QTest::addColumn<int>("taken");
    using T = SignatureWysiwygViewModel::Taken;
    QTest::newRow("html") << QVariantMap{{u"t"_s, u"html"_s}, {u"html"_s, u"<b>x</b>"_s}} << int(T::html);
    QTest::newRow("html without text") << QVariantMap{{u"t"_s, u"html"_s}} << int(T::html);
    QTest::newRow("html of a number") << QVariantMap{{u"t"_s, u"html"_s}, {u"html"_s, 5}} << int(T::dropped);
    QTest::newRow("html too long") << QVariantMap{{u"t"_s, u"html"_s}, {u"html"_s, QString(SignatureWysiwygViewModel::kMaxHtmlLength + 1, u'a')}}
                                   << int(T::dropped);
    QTest::newRow("an extra key") << QVariantMap{{u"t"_s, u"html"_s}, {u"html"_s, u"x"_s}, {u"eval"_s, u"1"_s}} << int(T::dropped);
    QTest::newRow("unknown kind") << QVariantMap{{u"t"_s, u"open"_s}, {u"url"_s, u"https://x"_s}} << int(T::dropped);
    QTest::newRow("no kind") << QVariantMap{{u"html"_s, u"x"_s}} << int(T::dropped);
    QTest::newRow("state") << QVariantMap{{u"t"_s, u"state"_s}, {u"b"_s, true}, {u"align"_s, u"center"_s}, {u"px"_s, 16.0}} << int(T::state);
    QTest::newRow("state with a text bold") << QVariantMap{{u"t"_s, u"state"_s}, {u"b"_s, u"true"_s}} << int(T::dropped);
    QTest::newRow("state with a long font") << QVariantMap{{u"t"_s, u"state"_s}, {u"font"_s, QString(600, u'f')}} << int(T::dropped);
}

void TestUiSignatureEditor::bridgeTakesOnlyBoundedMessages()
{
    QFETCH(QVariantMap, message);
    QFETCH(int, taken);
    SignatureWysiwygViewModel model;
    model.take({{u"t"_s, u"html"_s}, {u"html"_s, u"önce"_s}});
    QCOMPARE(int(model.take(message)), taken);
    if (taken == int(SignatureWysiwygViewModel::Taken::dropped)) {
        QCOMPARE(model.html(), u"önce"_s); // a refused message changes nothing
        QCOMPARE(model.droppedMessages(), 1);
    }
}

void TestUiSignatureEditor::stateReadForTheToolbar()
{
    SignatureWysiwygViewModel model;
    model.take({{u"t"_s, u"state"_s}, {u"b"_s, true}, {u"i"_s, false}, {u"u"_s, true}, {u"align"_s, u"right"_s},
                {u"font"_s, u"\"segoe ui\", Arial, sans-serif"_s}, {u"px"_s, 13.333}, {u"color"_s, 0x1D4ED8}});
    WysiwygToolbarSnapshot s = model.toolbar();
    QVERIFY(s.bold && !s.italic && s.underline);
    QCOMPARE(s.align, u"right"_s);
    QCOMPARE(s.font, u"Segoe UI"_s); // in the offered spelling
    QCOMPARE(s.size, std::optional<double>(10.0));
    QCOMPARE(s.colour, 0x1D4ED8);
    model.take({{u"t"_s, u"state"_s}, {u"font"_s, u"'Open Sans'"_s}, {u"px"_s, 14}});
    s = model.toolbar();
    QCOMPARE(s.font, u"Open Sans"_s);
    QCOMPARE(s.size, std::optional<double>(10.5));
    QCOMPARE(s.align, u"left"_s);
    QCOMPARE(SignatureWysiwygViewModel::fontChoices(s.font).last(), u"Open Sans"_s);
    QCOMPARE(SignatureWysiwygViewModel::fontChoices(u"Arial"_s).size(), SignatureWysiwygViewModel::fonts().size());
    const QList<double> sizes = SignatureWysiwygViewModel::sizeChoices(10.5);
    QCOMPARE(sizes.indexOf(10.5), sizes.indexOf(10.0) + 1);
    QCOMPARE(SignatureWysiwygViewModel::sizeLabel(10.5), u"10.5"_s);
    QCOMPARE(SignatureWysiwygViewModel::sizeLabel(12), u"12"_s);
    QCOMPARE(sigweb::pointsText(10), u"10.0"_s);
    QCOMPARE(sigweb::pointsText(10.5), u"10.5"_s);
    QCOMPARE(sigweb::commandScript(u"foreColor"_s, u"#1d4ed8"_s), u"window.tolviCmd(\"foreColor\", \"#1d4ed8\")"_s);
    QCOMPARE(sigweb::commandScript(u"bold"_s), u"window.tolviCmd(\"bold\", null)"_s);
}

void TestUiSignatureEditor::hostileSignaturesRunNothing_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("poke"); // run in our own world after the load: clicks and such
    QTest::newRow("event handler") << u"<img src=x onerror=\"%1\"><p onclick=\"%2\" id=p>x</p>"_s.arg(trap(u"onerror"_s), trap(u"onclick"_s))
                                   << u"document.getElementById('p').click()"_s;
    QTest::newRow("script element") << u"<script>%1</script><p>x</p>"_s.arg(trap(u"script"_s)) << QString();
    QTest::newRow("breaking out of the literal") << u"</script><script>%1</script>"_s.arg(trap(u"breakout"_s)) << QString();
    QTest::newRow("tab inside the scheme") << u"<a id=a href=\"java&#x09;script:%1\">x</a>"_s.arg(trap(u"href"_s))
                                           << u"document.getElementById('a').click()"_s;
    QTest::newRow("svg set and animate")
        << u"<svg><a id=s><animate attributeName=href values=\"javascript:%1\"/><text y=20>x</text></a>"
           "<set attributeName=onmouseover to=\"%1\"/><animate onbegin=\"%1\" attributeName=x dur=1s/></svg>"_s.arg(trap(u"svg"_s))
        << u"var e=document.getElementById('s'); if (e) e.dispatchEvent(new MouseEvent('click'))"_s;
    QTest::newRow("srcdoc") << u"<iframe srcdoc=\"<script>parent.%1</script>\"></iframe>"_s.arg(trap(u"srcdoc"_s)) << QString();
    QTest::newRow("formaction") << u"<form action=\"@SERVER@/form\"><button id=b formaction=\"javascript:%1\">b</button></form>"_s.arg(trap(u"form"_s))
                                << u"var b=document.getElementById('b'); if (b) b.click()"_s;
    QTest::newRow("meta refresh") << u"<meta http-equiv=refresh content=\"0;url=@SERVER@/refresh\"><p>x</p>"_s << QString();
    QTest::newRow("base") << u"<base href=\"@SERVER@/\"><img src=\"base.png\"><a id=a href=\"next\">x</a>"_s << u"document.getElementById('a').click()"_s;
    QTest::newRow("remote and style sheet")
        << u"<img src=\"@SERVER@/pixel.png\"><style>@import url(@SERVER@/a.css); p{background:url(@SERVER@/bg.png)}</style><p>x</p>"
           "<link rel=stylesheet href=\"@SERVER@/l.css\">"_s
        << QString();
    QTest::newRow("object and embed") << u"<object data=\"@SERVER@/o\"></object><embed src=\"@SERVER@/e\">"_s << QString();
    QTest::newRow("mutation through noscript")
        << u"<noscript><p title=\"</noscript><img src=x onerror=%1>\"></noscript>"_s.arg(trap(u"mxss"_s)) << QString();
    QTest::newRow("new window") << u"<a id=a href=\"@SERVER@/w\" target=_blank>x</a>"_s << u"document.getElementById('a').click()"_s;
}

void TestUiSignatureEditor::hostileSignaturesRunNothing()
{
    QFETCH(QString, html);
    QFETCH(QString, poke);
    FakeHttpServer server(FakeHttpServer::Tls::off);
    html.replace(u"@SERVER@"_s, server.baseUrl().toString());
    // Through the editor (the HTML cleaned first), and the same HTML raw in the editor's own
    // page: its policy, the gate and the page's refusals hold without the cleaning too.
    EditorRig rig(html);
    QVERIFY(rig.ready());
    QCOMPARE(rig.changes.size(), 1); // the page said its HTML once, before any typing
    QWebEngineSettings *s = rig.page()->settings();
    QVERIFY(!s->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    QVERIFY(!s->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    QVERIFY(!s->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    MailWebPage *page = rig.editor->page();
    const QUrl raw = rig.editor->profile()->addPage(sigweb::editorPage(html, sigweb::newNonce()), {}, false);
    page->expect(raw);
    page->load(raw);
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(page, u"document.documentElement.getAttribute('data-tolvi-ready')"_s).toString() == u"1"_s, kWait);
    if (!poke.isEmpty())
        evaluate(page, poke);
    QTest::qWait(300); // what the page would fetch or run late has had its chance
    QVERIFY(rig.ran().isNull());
    QVERIFY(!page->title().contains(u"ran"_s));
    QCOMPARE(page->url(), raw);
    QCOMPARE(server.connectionsAccepted(), 0);
    // The page's own script still works: it answers a command.
    rig.editor->command(u"selectAll"_s);
    QVERIFY(rig.ran().isNull());
}

void TestUiSignatureEditor::pageReportsItsHtmlAndTakesCommands()
{
    EditorRig rig(u"<p>Ayşe Yılmaz</p>"_s); // (the cleaning drops ids)
    QVERIFY(rig.ready());
    QVERIFY(rig.changes.last().contains(u"Ayşe Yılmaz"_s));
    QVERIFY(rig.editor->engineView()->isVisible());
    // Select the text from our world and make it bold through the toolbar's button.
    evaluate(rig.page(), u"(function(){var r=document.createRange();r.selectNodeContents(document.querySelector('p'));"
                         "var s=getSelection();s.removeAllRanges();s.addRange(r);})()"_s);
    QTRY_VERIFY_WITH_TIMEOUT(rig.editor->findChild<QWidget *>(u"signature-bold"_s)->isEnabled(), kWait);
    QTest::mouseClick(rig.editor->findChild<QWidget *>(u"signature-bold"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(rig.changes.last().contains(u"bold"_s) || rig.changes.last().contains(u"<b>"_s), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(rig.editor->model().toolbar().bold, kWait);
    // The size list wraps the selection in a span of points.
    rig.editor->command(u"fontSizePt"_s, sigweb::pointsText(10.5));
    QTRY_VERIFY_WITH_TIMEOUT(rig.changes.last().contains(u"font-size: 10.5pt"_s), kWait);
    QVERIFY(!rig.changes.last().contains(u"<font"_s));
    // An edit the page has not reported yet is read from the page itself.
    evaluate(rig.page(), u"document.body.appendChild(document.createTextNode('SON'))"_s);
    const int reported = rig.changes.size();
    QString html;
    bool done = false;
    [](SignatureWysiwyg *e, QString *out, bool *d) -> QCoro::Task<> {
        *out = co_await e->currentHtml();
        *d = true;
    }(rig.editor, &html, &done);
    QTRY_VERIFY_WITH_TIMEOUT(done, kWait);
    QVERIFY(html.endsWith(u"SON"_s));
    QCOMPARE(rig.changes.size(), reported);
    const QString path = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(path);
    QVERIFY(rig.window.grab().save(path + u"/signature-editor-light.png"_s));
}

void TestUiSignatureEditor::unavailableWhenSwitchedOff()
{
    qputenv("TOLVI_NO_WEB_EDITOR", "1");
    QWidget window;
    auto *editor = SignatureWysiwyg::make(u"<p>x</p>"_s, nullptr, &window);
    QSignalSpy unavailable(editor, &SignatureWysiwyg::unavailable);
    window.show();
    QVERIFY(unavailable.wait(kWait));
    QVERIFY(!editor->engineView());
    QVERIFY(editor->model().toolbar().error.contains(u"Qt WebEngine"_s));
    QVERIFY(!editor->findChild<QWidget *>(u"signature-bold"_s)->isEnabled());
    qunsetenv("TOLVI_NO_WEB_EDITOR");
}

void TestUiSignatureEditor::picturesSetAsideAndPutBack_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("pictures");
    const QString png = noisePng(4);
    QString wrapped = png;
    for (qsizetype at = 40; at < wrapped.size(); at += 41)
        wrapped.insert(at, u'\n'); // as Office files write long values
    QTest::newRow("one picture") << u"<p>Ayşe</p><img width=\"200\" src=\"%1\">"_s.arg(png) << 1;
    QTest::newRow("the same twice, a sheet before")
        << u"<style>p{color:red}</style><table><tr><td><img src=\"%1\"></td><td><img src=\"%1\"></td></tr></table>"_s.arg(png) << 2;
    QTest::newRow("upper case") << u"<img src=\"DATA:IMAGE/PNG;BASE64,%1\">"_s.arg(png.mid(22)) << 1;
    QTest::newRow("broken lines") << u"<img src=\"%1\">"_s.arg(wrapped) << 1;
    QTest::newRow("not base64") << u"<img src=\"data:image/png;base64,@@@@\">"_s << 0;
    QTest::newRow("remote") << u"<img src=\"https://ornek.com.tr/logo.png\">"_s << 0;
    QTest::newRow("text that reads like a source") << u"<p>src=\"%1\"</p>"_s.arg(png) << 0;
}

// The page's HTML names each picture by a short address the profile serves, and putting the
// pictures back gives the cleaned HTML exactly; nothing else is taken for a picture.
void TestUiSignatureEditor::picturesSetAsideAndPutBack()
{
    QFETCH(QString, html);
    QFETCH(int, pictures);
    const QString clean = sanitizeSignatureHtml(html);
    SignaturePagePictures aside;
    const QString page = aside.setAside(clean);
    QCOMPARE(aside.images().size(), pictures);
    QCOMPARE(page.count(u";base64,"_s, Qt::CaseInsensitive), clean.count(u";base64,"_s, Qt::CaseInsensitive) - pictures);
    for (const InlineImage &image : aside.images()) {
        QCOMPARE(image.mime, u"image/png"_s);
        QVERIFY(QImage::fromData(image.bytes).width() == 4);
    }
    QCOMPARE(aside.heldIn(page), pictures > 0);
    QCOMPARE(aside.putBack(page), clean);
    // Another page's pictures are not these: their addresses stay as they are.
    QCOMPARE(SignaturePagePictures().putBack(page), page);
    // Only the picture types a signature keeps are served (the cleaning takes the rest out first).
    QVERIFY(SignaturePagePictures::decode(u"data:image/svg+xml;base64,PHN2Zz48L3N2Zz4="_s).bytes.isEmpty());
}

// The page and its first report carry no picture bytes: the engine has them from the profile, and
// what the editor gives out (its reports, the HTML read before a save, an inserted image) holds
// the data: URIs again.
void TestUiSignatureEditor::picturesReachThePageByShortAddresses()
{
    const QString logo = noisePng(200); // about 160 KB as base64
    QTemporaryDir dir;
    const QString picked = dir.filePath(u"banner.png"_s);
    QImage banner(QSize(120, 40), QImage::Format_RGB32);
    banner.fill(Qt::darkBlue);
    QVERIFY(banner.save(picked, "PNG"));
    EditorRig rig(u"<p>Ayşe Yılmaz</p><img width=\"200\" src=\"%1\">"_s.arg(logo), {picked});
    QVERIFY(rig.ready());
    QVERIFY(rig.editor->model().html().size() < 1000); // the bridge's first report
    QTRY_VERIFY_WITH_TIMEOUT(!rig.changes.isEmpty(), kWait);
    QVERIFY(rig.changes.last().contains(logo));
    QVERIFY(!rig.changes.last().contains(u"cid:"_s));
    const QString inPage = evaluate(rig.page(), u"document.documentElement.outerHTML"_s).toString();
    QVERIFY(!inPage.contains(u";base64,"_s));
    QVERIFY(inPage.contains(u"src=\"cid:"_s));
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(rig.page(), u"document.querySelector('img').naturalWidth"_s).toInt() == 200, kWait);
    // An edit not reported yet, read before a save: with the picture.
    evaluate(rig.page(), u"document.body.appendChild(document.createTextNode('SON'))"_s);
    const QString current = currentHtmlOf(rig.editor);
    QVERIFY(current.contains(logo));
    QVERIFY(current.endsWith(u"SON"_s));
    // An inserted image goes the same way.
    QTRY_VERIFY_WITH_TIMEOUT(rig.editor->findChild<QWidget *>(u"signature-insert-image"_s)->isEnabled(), kWait);
    const int before = rig.changes.size();
    QTest::mouseClick(rig.editor->findChild<QWidget *>(u"signature-insert-image"_s), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(rig.changes.size() > before && rig.changes.last().count(u";base64,"_s) == 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(rig.page(), u"Array.from(document.images).map(function(i){return i.naturalWidth;}).sort().join(' ')"_s).toString(),
                              u"120 200"_s, kWait);
    QVERIFY(!evaluate(rig.page(), u"document.body.innerHTML"_s).toString().contains(u";base64,"_s));
    QVERIFY(rig.editor->model().html().size() < 1000);
    QVERIFY(rig.editor->profile()->refused().isEmpty());
}

void TestUiSignatureEditor::signatureStaysInsideTheReply_data()
{
    QTest::addColumn<QString>("own");
    QTest::newRow("page colours") << u"<style>body{background:#000;color:#f00}</style><p>İmza</p>"_s;
    QTest::newRow("every element") << u"<style>*{color:#f00 !important;font-size:30px;display:none}</style><p>İmza</p>"_s;
    QTest::newRow("the quote hidden") << u"<style>blockquote{display:none}</style><p>İmza</p>"_s;
    QTest::newRow("from the page down") << u"<style>html > body div, body>blockquote{visibility:hidden}</style><p>İmza</p>"_s;
    QTest::newRow("out of a media rule") << u"<style>@media screen{blockquote,div{display:none}}</style><p>İmza</p>"_s;
    QTest::newRow("the wrapper's siblings") << u"<style>.tolvi-imza ~ blockquote, div + blockquote, .x + div{display:none}</style><p class=\"x\">İmza</p>"_s;
    QTest::newRow("offsets and stacking") << u"<p style=\"position:relative;top:-300px;left:-50px;z-index:99;background:#fff\">İmza</p>"_s;
    QTest::newRow("negative margins") << u"<p style=\"margin-top:-200px;margin-bottom:-300px\">İmza</p>"_s;
    QTest::newRow("Office conditionals") << u"<p>İmza</p><!--[if mso]><style>blockquote{display:none}</style><![endif]--><!--[if !mso]><!--><b>x</b><!--<![endif]-->"_s;
}

// A reply with a signature of the user's own, rendered whole: whatever its HTML asks, the mail
// around it looks as it does beside a plain signature (the typed text and the quoted mail shown,
// their colours and sizes), and the signature stays in its own place between the two.
void TestUiSignatureEditor::signatureStaysInsideTheReply()
{
    QFETCH(QString, own);
    const auto reply = [](const QString &customHtml) {
        SignatureData d;
        d.signatureTemplate = SignatureTemplate::html;
        d.customHtml = customHtml;
        SignatureItem signature;
        signature.html = renderSignatureHtml(d);
        compose::Quote quote;
        quote.mail.fromName = u"Mehmet"_s;
        quote.mail.fromEmail = u"mehmet@ornek.test"_s;
        quote.mail.bodyText = u"Alıntılanan ileti"_s;
        quote.safeHtml = u"<div>Alıntılanan ileti</div>"_s;
        const Delta typed{DeltaOp{u"Yanıtım\n"_s, {}}};
        return compose::buildBodies(typed, signature, quote).html;
    };
    // What the page around the signature shows, and whether the signature keeps to its band
    // between the typed text and the quote's header.
    const QString look = u"(function(){var sig=document.querySelector('.tolvi-imza').parentElement;"
                         "var out=[getComputedStyle(document.body).backgroundColor,getComputedStyle(document.body).color];"
                         "var all=document.body.querySelectorAll('*');"
                         "for(var i=0;i<all.length;i++){var e=all[i];if(sig.contains(e))continue;var c=getComputedStyle(e);"
                         "var r=e.getBoundingClientRect();"
                         "out.push(e.tagName+' '+c.display+' '+c.visibility+' '+c.color+' '+c.backgroundColor+' '+c.fontSize+' '+(r.height>0));}"
                         "var above=sig.previousElementSibling.getBoundingClientRect().bottom;"
                         "var below=sig.nextElementSibling.getBoundingClientRect().top;var inside=true;"
                         "sig.querySelectorAll('*').forEach(function(e){var r=e.getBoundingClientRect();"
                         "if(r.height>0&&(r.top<above-1||r.bottom>below+1))inside=false;});"
                         "out.push('inside '+inside);return out.join('\\n');})()"_s;
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    const auto shown = [&](const QString &html) {
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.setHtml(html);
        if (!loaded.wait(kWait))
            return u"not loaded"_s;
        return evaluate(&page, look).toString();
    };
    const QString plain = shown(reply(u"<p>İmza</p>"_s));
    QVERIFY2(plain.endsWith(u"inside true"_s), qPrintable(plain));
    QVERIFY(plain.contains(u"BLOCKQUOTE block visible"_s));
    QCOMPARE(shown(reply(own)), plain);
}

QTEST_MAIN(TestUiSignatureEditor)
#include "test_ui_signature_editor.moc"
