// Hostile links and names in the reading pane: a mail link's scheme in any letter case, the real
// target shown on hover (never the mail's own title), the question before a link whose text
// names another site, and attachment names shown neutralised.
#include "render/mail_html_normalizer.h"
#include "ui/mail_view/linkified_text.h"
#include "ui/mail_view/prepare_html.h"
#include "ui/pane_rig.h"
#include "ui/reader/attachment_chip.h"
#include "ui/reader/mail_link.h"
#include "ui/view_points.h"
#include "ui/web/mail_web_host.h"
#include "ui/web/mail_web_page_text.h"
#include "ui/web/mail_web_view.h"
#include "ui/widgets/elided_label.h"
#include "webengine/mail_web_page.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>

namespace {

// What the tooltip over the text shows once the view was asked for one there; empty when none
// shows (a tooltip hides after a short delay).
QString toolTipOver(MailTextView &view, const QString &text)
{
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(still shown)");
    const QPoint at = pointOf(view, text);
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

constexpr int kWait = 30'000; // the engine's first start on a loaded machine

// A mail body on the web engine, as the reading pane shows it.
struct EngineBody {
    MailHtmlEngine engine;
    QWidget window;
    MailWebView *view = nullptr;
    EngineBody()
    {
        window.resize(500, 300);
        auto *layout = new QVBoxLayout(&window);
        view = engine.web().makeView(&window);
        layout->addWidget(view);
        layout->addStretch(1);
        window.show();
    }
    bool show(const QString &mail)
    {
        QSignalSpy shown(view, &MailWebView::firstScreenShown);
        const QString body = normalizeMailHtml(prepareHtml(mail, {}, false, InlineAs::contentId).html, 500);
        view->showPage(mailweb::pageHtml(body, {}), {}, false);
        return shown.wait(kWait);
    }
    // The centre of the element, in the engine's render widget, read in our own script world.
    QPoint centreOf(const QString &id)
    {
        QVariantList r;
        bool done = false;
        view->page()->runJavaScript(QStringLiteral("(function(){var b=document.getElementById('%1').getBoundingClientRect();"
                                                   "return [b.left+b.width/2,b.top+b.height/2];})()")
                                        .arg(id),
                                    QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
                                        r = v.toList();
                                        done = true;
                                    });
        if (!QTest::qWaitFor([&] { return done; }, kWait) || r.size() != 2)
            return {};
        return QPoint(int(r[0].toDouble()), int(r[1].toDouble()));
    }
    QWidget *target() const { return view->engineView()->focusProxy(); }
    // The mouse over the element; what the view reads as the link there (empty: none), once the
    // engine has told whether there is one.
    QString hover(const QString &id, bool link = true)
    {
        const QPoint at = centreOf(id);
        if (at.isNull())
            return QStringLiteral("(not found)");
        // From off the text onto it: the engine reports a link as the mouse moves onto it.
        QSignalSpy hovered(view->page(), &QWebEnginePage::linkHovered);
        for (const QPoint to : {QPoint(at.x(), 2), at}) {
            QMouseEvent move(QEvent::MouseMove, to, target()->mapToGlobal(to), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target(), &move);
        }
        QTest::qWaitFor([&] { return !hovered.isEmpty() && hovered.last().first().toString().isEmpty() != link; }, 5'000);
        return view->hoveredLink();
    }
    // Hovers until the view reads `expected` there. Each try moves the mouse once: a QTRY macro
    // would evaluate the hover again after it matched, and a repeated move onto the same link
    // brings no new report, so each extra evaluation waited out the report's timeout.
    bool hoverReads(const QString &id, const QString &expected, bool link = true)
    {
        QString got;
        const bool ok = QTest::qWaitFor([&] { return (got = hover(id, link)) == expected; }, kWait);
        if (!ok)
            qWarning().noquote() << "hover over" << id << "read" << got << "instead of" << expected;
        return ok;
    }
    // What the tooltip there shows once asked for (a tooltip hides after a short delay).
    QString toolTipAt(const QString &id)
    {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return QStringLiteral("(still shown)");
        const QPoint at = centreOf(id);
        QHelpEvent help(QEvent::ToolTip, at, target()->mapToGlobal(at));
        QApplication::sendEvent(target(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

} // namespace

class TestUiReaderLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { pane_.reset(); }
    void mailLinksInAnyCase_data();
    void mailLinksInAnyCase();
    void hoverShowsTheTargetNotTheTitle();
    void internationalHostsShownAsBrowsersDo_data();
    void internationalHostsShownAsBrowsersDo();
    void clickCarriesTheAnchorText();
    void linkMismatch_data();
    void linkMismatch();
    void mismatchAsksFirstNamingBothHosts();
    void attachmentNamesShownNeutral();

private:
    std::unique_ptr<PaneRig> pane_;
    qint64 mailId_ = 0;
};

void TestUiReaderLinks::initTestCase()
{
    pane_ = std::make_unique<PaneRig>();
    mailId_ = pane_->d.add(QStringLiteral("Bağlantılar"));
    pane_->start();
    pane_->open(mailId_);
    QVERIFY(pane_->reader());
}

void TestUiReaderLinks::mailLinksInAnyCase_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("compose");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("external");
    const QString fields = QStringLiteral("?bcc=gizli@kotu.example&attach=/home/ali/.ssh/id_rsa");
    QTest::newRow("lower case") << "mailto:ali@ornek.test" + fields << true << "ali@ornek.test" << false;
    QTest::newRow("capitals") << "MAILTO:ali@ornek.test" + fields << true << "ali@ornek.test" << false;
    QTest::newRow("title case") << "Mailto:ali@ornek.test" + fields << true << "ali@ornek.test" << false;
    QTest::newRow("mixed, blanks and controls around") << QStringLiteral(" \u0001\tmAiLtO:%61li@ornek.test\n") << true << "ali@ornek.test"
                                                      << false;
    QTest::newRow("line break inside the scheme") << QStringLiteral("mail\nto:ali@ornek.test") << true << "ali@ornek.test" << false;
    QTest::newRow("capitals without an address") << "MAILTO:" + fields << true << "" << false;
    QTest::newRow("web in capitals") << "HTTPS://ornek.test/a" << false << "" << true;
}

// No spelling of the mail scheme reaches the desktop's mail handler, where a field such as
// attach would act: every one opens the composer, with the recipients the link names (the
// user sees them there) and without any file.
void TestUiReaderLinks::mailLinksInAnyCase()
{
    QFETCH(QString, url);
    QFETCH(bool, compose);
    QFETCH(QString, to);
    QFETCH(bool, external);
    RecordingWindowServices &services = pane_->services;
    services.composes.clear();
    services.recordingOpener.urls.clear();
    wait(pane_->reader()->openLink(url));
    QCOMPARE(services.composes.size(), compose ? 1 : 0);
    if (compose) {
        QCOMPARE(services.composes.first().to, to);
        QCOMPARE(services.composes.first().bcc, url.contains(u'?') ? QStringLiteral("gizli@kotu.example") : QString());
        QVERIFY(services.composes.first().body.isEmpty());
    }
    QCOMPARE(services.recordingOpener.urls.size(), external ? 1 : 0);
}

// Over a link the tooltip shows its real target as the user may read it, never the mail's own
// title of an element, on the formatted body as on the plain text.
void TestUiReaderLinks::hoverShowsTheTargetNotTheTitle()
{
    EngineBody html;
    QVERIFY(html.show(QStringLiteral("<p><a id=giris href=\"https://kotu.example/giris\" title=\"https://www.banka.com.tr\">Giriş</a>"
                                     " · <span id=metin title=\"Güvenli bağlantı\">metin</span>"
                                     " · <a id=posta href=\"MAILTO:ali@kotu.example\" title=\"Banka\">posta</a>"
                                     " · <a id=ters href=\"https://kotu.example/\u202Efdp.exe\" title=\"rapor.pdf\">rapor</a></p>")));
    // Off the links, the title of an element shows nothing. Checked before any link is hovered:
    // leaving a link waits for the engine's report that no link is under the mouse, which a
    // loaded two-core machine was seen never to send for the synthetic moves of a test.
    QVERIFY(html.hoverReads(QStringLiteral("metin"), QString(), false));
    QCOMPARE(html.toolTipAt(QStringLiteral("metin")), QString());
    QTest::qWait(500); // a tooltip of the engine's own would have come by now
    QVERIFY(!QToolTip::isVisible() || !QToolTip::text().contains(u"Güvenli"));
    QVERIFY(html.hoverReads(QStringLiteral("giris"), QStringLiteral("https://kotu.example/giris")));
    QCOMPARE(html.toolTipAt(QStringLiteral("giris")), QStringLiteral("https://kotu.example/giris"));
    // A link routed through the page shows the address the mail wrote.
    QVERIFY(html.hoverReads(QStringLiteral("posta"), QStringLiteral("MAILTO:ali@kotu.example")));
    QCOMPARE(html.toolTipAt(QStringLiteral("posta")), QStringLiteral("mailto:ali@kotu.example"));
    // A direction override in the target cannot reorder what is shown.
    QVERIFY(QTest::qWaitFor([&] { return html.hover(QStringLiteral("ters")).contains(u"fdp.exe"); }, kWait));
    const QString reversed = html.toolTipAt(QStringLiteral("ters"));
    QVERIFY2(reversed.startsWith(u"https://kotu.example/") && reversed.endsWith(u"fdp.exe") && !reversed.contains(QChar(0x202E)),
             qPrintable(reversed));

    LinkifiedText text;
    text.resize(500, 200);
    text.show();
    QVERIFY(QTest::qWaitForWindowExposed(&text));
    text.setText(QStringLiteral("Site: WWW.ornek.com.tr ve düz yazı"));
    // As QUrl reads the target: the host in lower case, as it will be opened.
    QCOMPARE(toolTipOver(text, QStringLiteral("ornek")), QStringLiteral("https://www.ornek.com.tr"));
    QCOMPARE(toolTipOver(text, QStringLiteral("düz")), QString());
}

// An international host shows decoded only when its letters cannot pass for another name.
void TestUiReaderLinks::internationalHostsShownAsBrowsersDo_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("shown");
    const QString apple = QStringLiteral("https://xn--80ak6aa92e.com/giris");
    QTest::newRow("Cyrillic look-alike of a Latin name") << apple << apple;
    QTest::newRow("the same written decoded") << QStringLiteral("https://аррӏе.com/giris") << apple;
    QTest::newRow("Cyrillic letter among Latin ones") << QStringLiteral("https://xn--pple-43d.com/") << QStringLiteral("https://xn--pple-43d.com/");
    QTest::newRow("Greek look-alike") << QStringLiteral("https://ναι.com/") << QStringLiteral("https://xn--mxaqk.com/");
    QTest::newRow("user part and port kept") << QStringLiteral("https://banka.com.tr@xn--80ak6aa92e.com:8443/a")
                                             << QStringLiteral("https://banka.com.tr@xn--80ak6aa92e.com:8443/a");
    QTest::newRow("Turkish letters") << QStringLiteral("https://xn--trkiye-3ya.com.tr/a?b=1") << QStringLiteral("https://türkiye.com.tr/a?b=1");
    QTest::newRow("Russian word") << QStringLiteral("https://xn--e1afmkfd.xn--p1ai/") << QStringLiteral("https://пример.рф/");
    QTest::newRow("look-alike under its own script") << QStringLiteral("https://xn--80ak6aa92e.xn--p1ai/") << QStringLiteral("https://аррӏе.рф/");
    QTest::newRow("Greek word") << QStringLiteral("https://xn--hxargifdar.gr/") << QStringLiteral("https://ελληνικά.gr/");
    QTest::newRow("Japanese with Latin") << QStringLiteral("https://abc日本語.jp/") << QStringLiteral("https://abc日本語.jp/");
    QTest::newRow("Japanese and Korean mixed") << QStringLiteral("https://ひら한국.com/") << QStringLiteral("https://xn--y9j3bt557cln7a.com/");
    QTest::newRow("ASCII") << QStringLiteral("https://WWW.Ornek.com.tr/") << QStringLiteral("https://www.ornek.com.tr/");
}

void TestUiReaderLinks::internationalHostsShownAsBrowsersDo()
{
    QFETCH(QString, href);
    QFETCH(QString, shown);
    QCOMPARE(shownLinkTarget(href), shown);
}

// The text the user read reaches the link handler whole, also when markup splits the anchor.
void TestUiReaderLinks::clickCarriesTheAnchorText()
{
    EngineBody html;
    QSignalSpy links(html.view, &MailWebView::linkActivated);
    QVERIFY(html.show(QStringLiteral("<p>Bakın: <a href=\"https://kotu.example/x\">www.<b id=banka>banka</b>.com.tr</a> "
                                     "ve <a id=buraya href=\"https://kotu.example/y\">buraya</a></p>")));
    for (const QString &id : {QStringLiteral("banka"), QStringLiteral("buraya")}) {
        const QPoint at = html.centreOf(id);
        QTest::mouseClick(html.target(), Qt::LeftButton, {}, at);
        QVERIFY(links.wait(kWait));
    }
    QCOMPARE(links.size(), 2);
    QCOMPARE(links[0], (QVariantList{QStringLiteral("https://kotu.example/x"), QStringLiteral("www.banka.com.tr")}));
    QCOMPARE(links[1], (QVariantList{QStringLiteral("https://kotu.example/y"), QStringLiteral("buraya")}));
}

void TestUiReaderLinks::linkMismatch_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");  // empty: no question
    QTest::addColumn<QString>("target");
    QTest::newRow("host text, other site") << "https://kotu.example/giris" << "www.banka.com.tr" << "www.banka.com.tr" << "kotu.example";
    QTest::newRow("URL text, other site") << "http://banka-giris.example/" << "https://banka.com.tr/giris" << "banka.com.tr" << "banka-giris.example";
    QTest::newRow("text in capitals") << "HTTPS://kotu.example" << "HTTPS://WWW.BANKA.COM.TR" << "www.banka.com.tr" << "kotu.example";
    QTest::newRow("invisible characters in the text") << "https://kotu.example" << QStringLiteral("www.ban\u200Bka.com.tr\u202E") << "www.banka.com.tr" << "kotu.example";
    QTest::newRow("host and port") << "https://kotu.example" << "banka.com.tr:8443/giris" << "banka.com.tr" << "kotu.example";
    QTest::newRow("punctuation around") << "https://kotu.example" << "(www.banka.com.tr)." << "www.banka.com.tr" << "kotu.example";
    QTest::newRow("user part fakes the host") << "https://banka.com.tr@kotu.example/" << "banka.com.tr" << "banka.com.tr" << "kotu.example";
    QTest::newRow("suffix look-alike") << "https://banka.com.tr.kotu.example/" << "banka.com.tr" << "banka.com.tr" << "banka.com.tr.kotu.example";
    QTest::newRow("look-alike host, named as the hover shows it") << "https://xn--80ak6aa92e.com/" << "apple.com" << "apple.com" << "xn--80ak6aa92e.com";
    QTest::newRow("look-alike host in the text") << "https://apple.com/" << QStringLiteral("аррӏе.com") << "xn--80ak6aa92e.com" << "apple.com";
    QTest::newRow("address as IP") << "http://192.0.2.7/giris" << "banka.com.tr" << "banka.com.tr" << "192.0.2.7";
    QTest::newRow("same site, other host") << "https://giris.banka.com.tr/a" << "www.banka.com.tr" << "" << "";
    QTest::newRow("same host, other letter case") << "https://www.banka.com.tr" << "WWW.Banka.COM.tr/" << "" << "";
    QTest::newRow("same site under a two-label suffix") << "https://a.ornek.co.uk" << "b.ornek.co.uk" << "" << "";
    QTest::newRow("words") << "https://kotu.example" << "buraya tıklayın" << "" << "";
    QTest::newRow("one word") << "https://kotu.example" << "Giriş" << "" << "";
    QTest::newRow("file name") << "https://kotu.example" << "rapor.pdf" << "" << "";
    QTest::newRow("address inside a sentence") << "https://kotu.example" << "www.banka.com.tr adresine gidin" << "" << "";
    QTest::newRow("mail link") << "mailto:ali@kotu.example" << "www.banka.com.tr" << "" << "";
    QTest::newRow("link without a host") << "#bolum" << "www.banka.com.tr" << "" << "";
    QTest::newRow("no text") << "https://kotu.example" << "" << "" << "";
}

void TestUiReaderLinks::linkMismatch()
{
    QFETCH(QString, href);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, target);
    const std::optional<LinkMismatch> found = ::linkMismatch(href, text);
    QCOMPARE(found.has_value(), !shown.isEmpty());
    if (found)
        QCOMPARE(*found, (LinkMismatch{shown, target}));
}

void TestUiReaderLinks::mismatchAsksFirstNamingBothHosts()
{
    PaneRig &p = *pane_;
    RecordingOpener &opener = p.services.recordingOpener;
    opener.urls.clear();
    const QString href = QStringLiteral("https://kotu.example/giris");
    for (const bool accept : {false, true}) {
        auto opening = p.reader()->openLink(href, QStringLiteral("www.banka.com.tr"));
        QFrame *dialog = nullptr;
        QTRY_VERIFY((dialog = p.find<QFrame>(QStringLiteral("link_mismatch_dialog"))) && dialog->isVisible());
        QCOMPARE(dialog->window(), &p.window);
        QCOMPARE(p.find<QLabel>(QStringLiteral("link_mismatch_text"))->text(),
                 QStringLiteral("Bağlantının metni \u2068www.banka.com.tr\u2069 adresini gösteriyor, ama sizi "
                                "\u2068kotu.example\u2069 adresine götürüyor. Yine de açılsın mı?"));
        QVERIFY(opener.urls.isEmpty());
        if (!accept)
            p.shot(QStringLiteral("link-mismatch-light"));
        dialog->findChild<QPushButton *>(accept ? QStringLiteral("link_mismatch_accept") : QStringLiteral("link_mismatch_cancel"))->click();
        wait(std::move(opening));
        QCOMPARE(opener.urls.size(), accept ? 1 : 0);
    }
    QCOMPARE(opener.urls.first(), QUrl(href));

    // A link to the site its text names opens without a question.
    wait(p.reader()->openLink(QStringLiteral("https://giris.banka.com.tr/"), QStringLiteral("www.banka.com.tr")));
    QCOMPARE(opener.urls.size(), 2);
    QVERIFY(!p.find<QFrame>(QStringLiteral("link_mismatch_dialog")));
}

// A name with a right-to-left override shows what it is, a program (not the PDF the sender
// declared), and asks before it opens; the question cannot be reordered by the name.
void TestUiReaderLinks::attachmentNamesShownNeutral()
{
    PaneRig p;
    const QString name = QStringLiteral("fatura.pdf\u202Efdp.exe");
    const QList<AttachmentInfo> parts{ReaderData::part(name, QStringLiteral("application/pdf"), 2048)};
    const qint64 id = p.d.add(QStringLiteral("Fatura"), {{QStringLiteral("attachments"), ReaderData::encode(parts)},
                                                         {QStringLiteral("has_attachments"), 1}});
    p.d.rig.fake.setAttachmentBytes(id, parts[0].part, QByteArray("MZ\x90\0", 4));
    p.start();
    p.open(id);
    QCOMPARE(p.find<ElidedLabel>(QStringLiteral("attachment-name"))->text(), QStringLiteral("fatura.pdffdp.exe"));
    QCOMPARE(p.find<QLabel>(QStringLiteral("attachment-icon"))->property("glyph").toString(), QStringLiteral("file"));

    auto opening = p.reader()->openAttachment(parts[0]);
    QFrame *dialog = nullptr;
    QTRY_VERIFY((dialog = p.find<QFrame>(QStringLiteral("risky_open_dialog"))) && dialog->isVisible());
    QVERIFY(p.find<QLabel>(QStringLiteral("risky_open_text"))->text().startsWith(QStringLiteral("\"\u2068fatura.pdffdp.exe\u2069\" ")));
    p.shot(QStringLiteral("risky-open-neutral-name-light"));
    dialog->findChild<QPushButton *>(QStringLiteral("risky_open_cancel"))->click();
    wait(std::move(opening));
    QVERIFY(p.services.recordingOpener.files.isEmpty());
    QVERIFY(p.services.notices.isEmpty());
}

QTEST_MAIN(TestUiReaderLinks)
#include "test_ui_reader_links.moc"
