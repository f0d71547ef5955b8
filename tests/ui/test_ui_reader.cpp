// The reading pane on a real state (a store file and the scriptable backend), offscreen: the
// placeholder and the reader's life, the forms of the toolbar and the sender block, the
// conversation, attachments and inline images, links, the body switch, large bodies off the
// window's thread, the in-window overlays, and screenshots of both themes in
// <build>/screenshots/ui-reader/.
#include "support/recording_window_services.h"
#include "support/test_images.h"
#include "support/web_page_eval.h"
#include "ui/mail_view/linkified_text.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/web/mail_web_host.h"
#include "webengine/mail_web_page.h"
#include "ui/web/mail_web_view.h"
#include "ui/reader/attachment_chip.h"
#include "ui/reader/image_preview.h"
#include "ui/reader/mail_reader.h"
#include "ui/reader/reader_pane.h"
#include "ui/reader/reader_toolbar.h"
#include "ui/reader/sender_date_line.h"
#include "ui/reader/thread_section.h"
#include "ui/theme/sender_avatar.h"
#include "ui/pane_rig.h"
#include "ui/reader_rig.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/line_limited_label.h"
#include "ui/widgets/window_overlay.h"
#include "ui/window_opener.h"

#include <QBuffer>
#include <QScopeGuard>
#include <csignal>
#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QWebEngineScript>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <cmath>

namespace {

// Looks up a menu row by its "label" property, not by the action's own text, and gives the first
// match. Returns null when no row carries the label, which narrowToolbarOffersEverything uses as
// its test for a missing row; only rows checked that way may be dereferenced.
QAction *menuAction(QMenu *menu, const QString &label)
{
    for (QAction *action : menu->actions())
        if (action->property("label").toString() == label)
            return action;
    return nullptr;
}

// Counts the events of one type a widget receives.
struct EventCount : QObject {
    // In the initializer the outer `type` is the member and the inner one the parameter.
    EventCount(QObject *watched, QEvent::Type type) : type(type) { watched->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == type;
        // False passes the event on, so the watched widget behaves as it would without the
        // counter.
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

// The 60 paragraphs make the body taller than the reading column, so its scroll bar is needed.
// `first` goes in front untouched, so a test can put an element with an id there and read it back
// from the page.
QString longBody(const QString &first)
{
    QString body = first;
    for (int i = 0; i < 60; ++i)
        body += QStringLiteral("<p>Paragraf %1: haftanın haberleri, indirimler ve duyurular.</p>").arg(i);
    return body;
}

} // namespace

// QtTest runs the private slots in the order they are declared. The tests build their own rig,
// with its own store, backend and window, so mails and counters start from nothing in each; what
// belongs to the process, such as the clipboard and the environment, is shared between them.
class TestUiReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placeholderAndTheReaderOfTheOpenMail();
    void firstReaderBuiltAheadOnceTheEngineIsWarm();
    void nextMailKeepsTheColumnsWidthAndTheEngineViewsSize();
    void firstMailClickedDuringTheWarmUp();
    void updatesInPlaceWithoutShowingTheBodyAgain();
    void wideAndNarrowSender();
    void senderBlockFitsEveryWidth();
    void senderBlockFollowsTheNextMail();
    void narrowToolbarOffersEverything();
    // A slot ending in `_data` is not a test of its own: QtTest calls it for the table of rows and
    // then runs the test of the same name once for each row.
    void labelledComposeButtonsKeepAGap_data();
    void labelledComposeButtonsKeepAGap();
    void toolbarRunsTheWindowsCommands();
    void conversation();
    void attachmentsAndInlineImages();
    void inlineFetchFailureIsQuiet();
    void linksOfTheBody();
    void openInBrowserWritesAnInertPage();
    void bodySwitchAndRemoteImages();
    void engineFailureShowsThePlainText();
    void noEngineForRootWithItsSandboxOn();
    void riskyAttachmentAsksInTheWindow();
    void linksReadOnTheWhiteCardInBothThemes();
    void savingAndPreview();
    void mailOfUnknownAccount();
    void largeBodyPreparedOffTheWindowThread();
    void longBodyWithoutTopShownWhole_data();
    void longBodyWithoutTopShownWhole();
    void screenshots();
};

void TestUiReader::placeholderAndTheReaderOfTheOpenMail()
{
    PaneRig p;
    // The mails are added before start(). One added to a running rig takes a refresh of the list
    // before it can be opened, as narrowToolbarOffersEverything does.
    const qint64 a = p.d.add(QStringLiteral("Birinci"));
    const qint64 b = p.d.add(QStringLiteral("İkinci"));
    p.start();
    QVERIFY(!p.reader());
    QCOMPARE(p.find<QLabel>(QStringLiteral("reader-placeholder-text"))->text(), QStringLiteral("Okumak için bir mail seçin"));
    QVERIFY(p.find<QWidget>(QStringLiteral("reader-placeholder"))->isVisible());

    p.open(a);
    // The QPointer turns null when the reader is destroyed, so comparing it later with p.reader()
    // proves that the same object lived on, and not just that some reader is there.
    QPointer<MailReader> first = p.reader();
    QVERIFY(first && first->isVisible());
    QCOMPARE(p.find<QLabel>(QStringLiteral("reader-subject"))->text(), QStringLiteral("Birinci"));
    // The memory is set to the opposite of what a fresh one holds (showHtml true, allowRemote
    // false, the conversation folded), so any value carried over to the next mail shows up in the
    // checks after it.
    first->viewModel().memory().showHtml = false;

    // Another mail goes into the same reader with fresh memory, at the top of its column.
    first->viewModel().memory().allowRemote = true;
    first->threadSection()->setExpanded(true);
    p.open(b);
    QCOMPARE(p.reader(), first.data());
    QVERIFY(p.reader()->isVisible());
    QCOMPARE(p.reader()->mailId(), b);
    QCOMPARE(p.find<QLabel>(QStringLiteral("reader-subject"))->text(), QStringLiteral("İkinci"));
    QVERIFY(p.reader()->viewModel().memory().showHtml);
    QVERIFY(!p.reader()->viewModel().memory().allowRemote);
    QVERIFY(!p.reader()->threadSection()->expanded());
    QCOMPARE(p.reader()->scrollArea()->verticalScrollBar()->value(), 0);
    // Followed on its own because the pane may let go of its reader before the object is
    // destroyed: p.reader() being null and this pointer being null are two separate events, and
    // both are waited for.
    QPointer<MailReader> second = p.reader();

    // Deleting the open mail from the toolbar brings the placeholder back.
    p.find<QToolButton>(QStringLiteral("reader-delete"))->click();
    // The click only starts the command; the backend is called from the event loop later, hence
    // the wait.
    QTRY_COMPARE(p.d.rig.fake.calls(FakeMailBackend::Op::trash), 1);
    // On a timeout the message is the text of the state's error bar, which tells a refused
    // deletion from a reader that merely stayed.
    QTRY_VERIFY2(!p.reader(), qPrintable(p.d.rig.state->bars().error().value_or(QString())));
    QVERIFY(p.find<QWidget>(QStringLiteral("reader-placeholder"))->isVisible());
    QTRY_VERIFY(!second);
    // Counted again after the reader is gone: closing it must not send the mail to the trash a
    // second time.
    QCOMPARE(p.d.rig.fake.calls(FakeMailBackend::Op::trash), 1);
}

// Once the engine is warm, the pane builds its first reader out of sight; the first mail opened
// goes into it (its body into the warmed page), the placeholder showing until then.
void TestUiReader::firstReaderBuiltAheadOnceTheEngineIsWarm()
{
    PaneRig p;
    const qint64 id = p.d.add(QStringLiteral("Bülten"), {{QStringLiteral("body_html"), longBody(QStringLiteral("<p id=\"q\">Merhaba <b>dünya</b></p>"))}});
    p.start();
    // The spy has to exist before warm(), or a signal sent early would be missed and the count of
    // 1 below would fail.
    QSignalSpy prepared(p.pane, &ReaderPane::prepared);
    p.engine.warm();
    // Waits on the engine get 30 seconds in these tests, since its processes start outside the
    // test's own and can be slow on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(p.pane->isPrepared(), 30'000);
    QCOMPARE(prepared.count(), 1);
    QVERIFY(!p.reader());
    QVERIFY(p.find<QWidget>(QStringLiteral("reader-placeholder"))->isVisible());
    // p.reader() answers only with a reader that shows a mail, so the one built ahead has to be
    // found as a child of the pane.
    const QList<MailReader *> ahead = p.pane->findChildren<MailReader *>();
    QCOMPARE(ahead.size(), 1);
    QVERIFY(!ahead[0]->isVisible());
    // Laid out as a long mail finds it: the column's scroll bar on, the engine's view at the
    // size the column shows.
    QScrollBar *bar = ahead[0]->scrollArea()->verticalScrollBar();
    // The reader itself is hidden, which makes isVisible() false for whatever is inside it.
    // isVisibleTo() asks whether the bar would show once the reader does.
    QVERIFY(bar->isVisibleTo(ahead[0]));
    QWidget *engineView = ahead[0]->htmlView()->engineView();
    const QSize viewSize = engineView->size();
    // The engine's view takes its width from the body's widget and its height from the column's
    // viewport, not from the length of the body. That is why a longer or shorter mail need not
    // resize it.
    QCOMPARE(viewSize, QSize(ahead[0]->htmlView()->width(), ahead[0]->scrollArea()->viewport()->height()));
    // Both counters start here, after the reader is laid out and before the mail is opened, so
    // anything they count was caused by the open.
    const EventCount barHidden(bar, QEvent::Hide);
    const EventCount viewResized(engineView, QEvent::Resize);

    p.open(id);
    // The identical object, not an equal one: a second reader made for the first mail would waste
    // the work done ahead.
    QCOMPARE(p.reader(), ahead[0]);
    QVERIFY(p.reader()->isVisible());
    QCOMPARE(p.find<QLabel>(QStringLiteral("reader-subject"))->text(), QStringLiteral("Bülten"));
    // Settled alone is not enough, as the body's view must also be on show before its page is
    // worth reading or taking a picture of.
    QTRY_VERIFY_WITH_TIMEOUT(p.reader()->htmlView()->isSettled() && p.reader()->htmlView()->isVisible(), 30'000);
    QCOMPARE(evaluateInPage(p.reader()->htmlView()->page(), QStringLiteral("document.getElementById('q').textContent")).toString(),
             QStringLiteral("Merhaba dünya"));
    // One swap means that the body was put into the page once: no empty or earlier body went in
    // before it through the same path.
    QCOMPARE(p.reader()->htmlView()->bodiesSwapped(), 1);
    QCOMPARE(prepared.count(), 1);
    // The first mail opened neither lost the scroll bar nor sized the engine's view anew.
    QCOMPARE(barHidden.count, 0);
    // A resize makes the engine lay out and paint the page again, so none may happen between the
    // warm-up and the first mail, not even one that ends at the old size.
    QCOMPARE(viewResized.count, 0);
    QCOMPARE(engineView->size(), viewSize);
    p.shot(QStringLiteral("first-mail-built-ahead"));
}

void TestUiReader::nextMailKeepsTheColumnsWidthAndTheEngineViewsSize()
{
    PaneRig p;
    // Two long bodies followed by a short one: going from long to long must leave the column
    // alone, and only the short one may take the scroll bar away.
    const qint64 a = p.d.add(QStringLiteral("Birinci"), {{QStringLiteral("body_html"), longBody(QStringLiteral("<p>Bir</p>"))}});
    const qint64 b = p.d.add(QStringLiteral("İkinci"), {{QStringLiteral("body_html"), longBody(QStringLiteral("<p>İki</p>"))}});
    const qint64 c = p.d.add(QStringLiteral("Kısa"), {{QStringLiteral("body_html"), QStringLiteral("<p>Kısa bir mail.</p>")}});
    p.start();
    p.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(p.reader()->htmlView()->isSettled(), 30'000);
    QScrollBar *bar = p.reader()->scrollArea()->verticalScrollBar();
    // The bar comes once the body's height is known, which can be later than the page settling.
    // Counting hides from an earlier point would start with the bar still off.
    QTRY_VERIFY(bar->isVisible());
    QWidget *engineView = p.reader()->htmlView()->engineView();
    const QSize viewSize = engineView->size();
    const EventCount barHidden(bar, QEvent::Hide);
    const EventCount viewResized(engineView, QEvent::Resize);

    // Until its own body is measured, the next mail's body keeps the last one's height: the
    // column keeps its scroll bar and width, the engine's view its size.
    p.open(b);
    // The pointer is compared first, since the counter above watches this very widget. Were the
    // view replaced, the counter would stay at 0 and prove nothing.
    QCOMPARE(p.reader()->htmlView()->engineView(), engineView);
    QTRY_VERIFY_WITH_TIMEOUT(p.reader()->htmlView()->isSettled(), 30'000);
    QCOMPARE(barHidden.count, 0);
    QCOMPARE(viewResized.count, 0);
    QCOMPARE(engineView->size(), viewSize);

    // A short body: the view is as tall as its body, the engine's view keeps the column's
    // height inside it.
    p.open(c);
    // Settled can still be true of the mail before at the first look, so the height is part of the
    // condition: the long body is far above 300, the one-line body below it.
    QTRY_VERIFY_WITH_TIMEOUT(p.reader()->htmlView()->isSettled() && p.reader()->htmlView()->height() < 300, 30'000);
    QTRY_VERIFY(!bar->isVisible());
    // The body's widget shrinks to the short text while the engine's view inside it stays as tall
    // as the column. Going back to a long mail then needs no resize either.
    QCOMPARE(engineView->height(), p.reader()->scrollArea()->viewport()->height());
    QCOMPARE(evaluateInPage(p.reader()->htmlView()->page(), QStringLiteral("document.body.textContent.trim()")).toString(),
             QStringLiteral("Kısa bir mail."));
    p.shot(QStringLiteral("short-mail-after-long"));
}

void TestUiReader::firstMailClickedDuringTheWarmUp()
{
    PaneRig p;
    // The id lets the page be asked for this very text, so an empty warmed page cannot pass for
    // the mail.
    const qint64 id = p.d.add(QStringLiteral("Bülten"), {{QStringLiteral("body_html"), longBody(QStringLiteral("<p id=\"q\">Erken tık</p>"))}});
    p.start();
    p.engine.warm();
    // Opened before any step of the warm-up ran: the reader waits for the warm-up's view and its
    // body goes into the warmed page.
    p.open(id);
    // The two finish in no fixed order here, so the test waits for both: the mail's body in its
    // page and the warm-up itself done.
    QTRY_VERIFY_WITH_TIMEOUT(p.reader()->htmlView()->isSettled() && p.engine.web().isWarm(), 30'000);
    QCOMPARE(evaluateInPage(p.reader()->htmlView()->page(), QStringLiteral("document.getElementById('q').textContent")).toString(),
             QStringLiteral("Erken tık"));
    QCOMPARE(p.reader()->htmlView()->bodiesSwapped(), 1);
    // The text has 61 paragraphs, so more than 1000 pixels means the view grew to the whole body
    // and did not stay at some height it had while waiting.
    QVERIFY(p.reader()->htmlView()->height() > 1000);
    p.shot(QStringLiteral("first-mail-during-warm-up"));
}

void TestUiReader::updatesInPlaceWithoutShowingTheBodyAgain()
{
    PaneRig p;
    const qint64 id = p.d.add(QStringLiteral("Bülten"), {{QStringLiteral("body_html"), QStringLiteral("<p>Merhaba <b>dünya</b></p>")}});
    p.start();
    p.open(id);
    QPointer<MailReader> reader = p.reader();
    // bodyShows() counts how often a body was put on show, and the rest of this test is about that
    // number: it stays at 1 through changes that do not touch the body and goes to 2 with the one
    // that does.
    QTRY_COMPARE(reader->bodyShows(), 1);
    // Writing to the memory directly redraws nothing by itself, and it ends on the value it had,
    // so the count below must still be 1.
    reader->viewModel().memory().showHtml = false;
    reader->viewModel().memory().showHtml = true;

    // Counts, the status line, the list and the error bar are none of the reader's business.
    Q_EMIT p.d.rig.state->changed(StateAspect::counts | StateAspect::status | StateAspect::list | StateAspect::error);
    QCOMPARE(reader->bodyShows(), 1);

    // A newer copy of the same mail (flagged now) keeps the reader and its memory; the body,
    // which did not change, is not shown again.
    reader->viewModel().memory().inlineStarted = true;
    p.find<QToolButton>(QStringLiteral("reader-flag"))->click();
    // The flag goes through the state and returns as a newer copy of the mail, so the reader's own
    // copy changes a few turns of the loop after the click.
    QTRY_VERIFY(p.reader()->viewModel().mail().flagged);
    QCOMPARE(p.reader(), reader.data());
    QVERIFY(reader->viewModel().memory().inlineStarted);
    QCOMPARE(reader->bodyShows(), 1);
    QCOMPARE(p.find<QToolButton>(QStringLiteral("reader-flag"))->toolTip(), QStringLiteral("Bayrağı kaldır"));

    // What the body shows changing does show it again.
    p.find<QToolButton>(QStringLiteral("body-plain"))->click();
    // Compared without waiting: the switch to plain text is done within the click.
    QCOMPARE(reader->bodyShows(), 2);
    QVERIFY(reader->textView()->isVisible() && !reader->htmlView()->isVisible());
}

void TestUiReader::wideAndNarrowSender()
{
    PaneRig p;
    // With no name given, the name label takes the address. In the wide form the address then
    // stands twice, as name and in angle brackets, and the narrow form drops the second.
    const qint64 id = p.d.add(QStringLiteral("Adsız"), {{QStringLiteral("from_name"), QString()},
                                                        {QStringLiteral("from_email"), QStringLiteral("ayse@ornek.test")}});
    p.start(1000);
    p.open(id);
    QCOMPARE(p.find<QLabel>(QStringLiteral("sender-name"))->text(), QStringLiteral("ayse@ornek.test"));
    QCOMPARE(p.find<QLabel>(QStringLiteral("sender-address"))->text(), QStringLiteral("  <ayse@ornek.test>"));
    QVERIFY(p.find<QWidget>(QStringLiteral("sender-account")));

    // Narrower than 568 (520 inside the margins): the address once, the date under the recipients.
    p.window.resize(540, 760);
    // The label is gone, not hidden: find() gives null once the block has been rebuilt, so
    // pointers to sender labels must not be kept across a change of form.
    QTRY_VERIFY(!p.find<QLabel>(QStringLiteral("sender-address")));
    QCOMPARE(p.find<QLabel>(QStringLiteral("sender-name"))->text(), QStringLiteral("ayse@ornek.test"));
    QVERIFY(!p.find<QWidget>(QStringLiteral("sender-address-line")));
    // The narrow form has no account label, so the title moves into the date's text; without it,
    // nothing would tell which account received the mail.
    QVERIFY(p.find<QLabel>(QStringLiteral("sender-date"))->text().contains(p.d.account.title()));

    // "Rehbere ekle" opens the editor with a new contact of the account.
    // The whole column copies as text.
    const QString all = p.reader()->contentText();
    for (const QString &part : {QStringLiteral("Adsız"), QStringLiteral("ayse@ornek.test"), QStringLiteral("Kime: ben@ornek.test")})
        QVERIFY2(all.contains(part), qPrintable(part));
    QVERIFY(all.contains(QStringLiteral("  ·  ") + p.d.account.title()));
    p.find<QAction>(QStringLiteral("reader-copy-all"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), all);

    p.find<QToolButton>(QStringLiteral("add-contact"))->click();
    QCOMPARE(p.services.contactEditors.size(), 1);
    // The editor's request is optional, and value() reads the contact that came with it. Having no
    // id, checked last, is what makes it a new contact and not an edit of a stored one.
    const Contact contact = p.services.contactEditors[0].value();
    QCOMPARE(contact.accountId, *p.d.account.id);
    QCOMPARE(contact.email, QStringLiteral("ayse@ornek.test"));
    QVERIFY(!contact.id);
}

// The sender block at the width it has: the account title whole in its column, the narrow
// date line on one line or the title on its own line (never a separator at a line's end), and
// the recipients cut to two lines anew at every width.
void TestUiReader::senderBlockFitsEveryWidth()
{
    PaneRig p;
    QStringList to;
    for (int i = 1; i <= 14; ++i)
        to << QStringLiteral("Kişi %1 <kisi.%1@ornekfirma.com.tr>").arg(i);
    const qint64 id = p.d.add(QStringLiteral("Dağıtım"), {{QStringLiteral("from_name"), QStringLiteral("Mehmet Öztürk")},
                                                          {QStringLiteral("from_email"), QStringLiteral("mehmet@tedarikci.com.tr")},
                                                          {QStringLiteral("to_list"), to.join(QStringLiteral(", "))},
                                                          {QStringLiteral("cc_list"), to.mid(0, 9).join(QStringLiteral(", "))}});
    p.start(1000);
    p.open(id);
    // Looks the label up anew on each call, since a change of form can replace the labels.
    const auto label = [&](const char *key) { return p.find<QLabel>(QString::fromLatin1(key)); };
    // A label fits when it is at least as tall as its text needs at its present width; less would
    // cut off a line. QVERIFY inside a lambda leaves only the lambda: the failure is recorded, but
    // the test goes on to its next line.
    const auto fits = [&](const char *key, int width) {
        QLabel *l = label(key);
        QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(QStringLiteral("%1 at %2").arg(QLatin1String(key)).arg(width)));
        // Only the recipients' labels are held to two lines. The 2 pixels on top allow for
        // rounding and the label's frame; a third line would exceed them by far.
        if (qobject_cast<LineLimitedLabel *>(l))
            QVERIFY(l->height() <= 2 * l->fontMetrics().lineSpacing() + 2);
    };
    for (const int width : {1000, 1920}) {
        p.window.resize(width, 760);
        QTRY_COMPARE(p.reader()->width(), width);
        // The window's new width reaches the labels through posted layout events, so these are
        // delivered before heights and shown texts are measured.
        deliverQueued();
        auto *account = p.find<ElidedLabel>(QStringLiteral("sender-account"));
        // shownText() is what is left after eliding. Equal to the title, it means that the column
        // was wide enough for the whole of it.
        QCOMPARE(account->shownText(), p.d.account.title());
        QLabel *date = label("sender-date");
        QVERIFY2(date->height() < 2 * date->fontMetrics().lineSpacing(), "the date fits its column on one line");
        fits("sender-to", width);
        fits("sender-cc", width);
    }
    // Wide, the recipients show whole; back at 1000 they are cut again at that width.
    auto *toLabel = p.find<LineLimitedLabel>(QStringLiteral("sender-to"));
    // The loop above ended at 1920, so this is the wide state. Going back to 1000 next shows that
    // the cut is worked out again from the full text, in both directions.
    QVERIFY(!toLabel->isCut());
    p.window.resize(1000, 760);
    QTRY_VERIFY(toLabel->isCut());
    QVERIFY(toLabel->text().endsWith(QStringLiteral("…")));
    // The full list stays within reach in the tooltip while the label ends in an ellipsis, so
    // cutting loses no recipient.
    QCOMPARE(toLabel->toolTip(), QStringLiteral("Kime: ") + to.join(QStringLiteral(", ")));

    // Narrow: the date and the account share a line where both fit, else the account has a
    // line of its own and no separator.
    for (const int width : {560, 420, 360}) {
        p.window.resize(width, 760);
        // The narrow form uses another class for the date under the same object name. Waiting for
        // the type, and not for the name alone, keeps the wide form's label from being taken for
        // it.
        QTRY_VERIFY(label("sender-date") && qobject_cast<SenderDateLine *>(label("sender-date")));
        deliverQueued();
        auto *date = qobject_cast<SenderDateLine *>(label("sender-date"));
        const QString text = date->text();
        // An equality of two facts, so it fails both ways: a separator although the title has its
        // own line, and a missing one although both share a line.
        QVERIFY2(text.contains(QStringLiteral("·")) == date->oneLine(), qPrintable(text));
        QVERIFY(date->oneLine() || text.contains(QStringLiteral("<br>")));
        QVERIFY(!text.contains(QStringLiteral("· ")) || date->oneLine());
        fits("sender-date", width);
        fits("sender-to", width);
        p.shot(QStringLiteral("sender-narrow-%1").arg(width));
    }
}

// The next mail's sender block in the same reader: its texts, never the last mail's, in the
// widgets it had when the block has the same lines; a line the next mail lacks is gone.
void TestUiReader::senderBlockFollowsTheNextMail()
{
    PaneRig p;
    // The name doubles as the subject, so a text left behind by another mail can be told at once
    // by whose it is.
    const auto add = [&](const QString &name, const QString &email, const QString &to, const QString &cc, qint64 date) {
        return p.d.add(name, {{QStringLiteral("from_name"), name},
                              {QStringLiteral("from_email"), email},
                              {QStringLiteral("to_list"), to},
                              {QStringLiteral("cc_list"), cc},
                              {QStringLiteral("date"), date}});
    };
    const qint64 first = add(QStringLiteral("Ayşe Kaya"), QStringLiteral("ayse@ornek.test"), QStringLiteral("ben@ornek.test"), QString(),
                             QDateTime(QDate(2026, 3, 2), QTime(9, 5)).toMSecsSinceEpoch());
    const qint64 second = add(QStringLiteral("Zeynep Şahin"), QStringLiteral("zeynep.sahin@uzun-alan-adi.com.tr"),
                              QStringLiteral("ekip@ornek.test"), QString(), QDateTime(QDate(2025, 11, 28), QTime(17, 45)).toMSecsSinceEpoch());
    const qint64 third = add(QStringLiteral("Can Demir"), QStringLiteral("can@ornek.test"), QStringLiteral("ben@ornek.test"),
                             QStringLiteral("ekip@ornek.test"), QDateTime(QDate(2026, 1, 9), QTime(8, 0)).toMSecsSinceEpoch());
    p.start(1000);
    // Positions in the list: 0 name, 1 address, 2 To, 3 date, 4 the avatar's name, and 5 the Cc
    // line only where the mail has one. The recipients are read with fullText(), as the text on
    // show may be cut.
    const auto texts = [&] {
        QStringList out{p.find<QLabel>(QStringLiteral("sender-name"))->text(), p.find<QLabel>(QStringLiteral("sender-address"))->text(),
                        p.find<LineLimitedLabel>(QStringLiteral("sender-to"))->fullText(),
                        p.find<QLabel>(QStringLiteral("sender-date"))->text(), p.reader()->findChild<SenderAvatar *>()->name()};
        if (auto *cc = p.find<LineLimitedLabel>(QStringLiteral("sender-cc")))
            out << cc->fullText();
        return out;
    };
    p.open(first);
    QPointer<MailReader> reader = p.reader();
    const QStringList firstTexts = texts();
    // If the label were rebuilt this pointer would turn null, so a new label that happens to lie
    // at the old address could not pass the comparison below.
    QPointer<QLabel> name = p.find<QLabel>(QStringLiteral("sender-name"));

    p.open(second);
    QCOMPARE(p.reader(), reader.data());
    QCOMPARE(p.find<QLabel>(QStringLiteral("sender-name")), name.data());
    QCOMPARE(texts()[0], QStringLiteral("Zeynep Şahin"));
    QCOMPARE(texts()[1], QStringLiteral("  <zeynep.sahin@uzun-alan-adi.com.tr>"));
    QCOMPARE(texts()[2], QStringLiteral("Kime: ekip@ornek.test"));
    QCOMPARE(texts()[4], QStringLiteral("Zeynep Şahin"));
    // The two dates lie in different years, so equal texts could only mean that the old date was
    // left standing.
    QVERIFY(texts()[3] != firstTexts[3]);
    // The date's column is as wide as this mail's date needs.
    QLabel *date = p.find<QLabel>(QStringLiteral("sender-date"));
    // The date must get the width of its text, up to 200: a text 150 wide asks for at least 150,
    // one 260 wide for 200. A column still sized for the last mail's shorter date would fail this.
    QTRY_VERIFY(date->width() >= std::min(200, date->fontMetrics().horizontalAdvance(date->text())));

    p.open(third);
    // Six entries instead of five: a Cc line has been added to a reader that had none until now.
    QCOMPARE(texts().size(), 6);
    QCOMPARE(texts().last(), QStringLiteral("Bilgi: ekip@ornek.test"));
    p.open(first);
    QCOMPARE(p.reader(), reader.data());
    // Comparing whole lists covers the length too, so a Cc line left over from the third mail
    // would fail here as well as below.
    QCOMPARE(texts(), firstTexts);
    QVERIFY(!p.find<LineLimitedLabel>(QStringLiteral("sender-cc")));
    p.shot(QStringLiteral("sender-after-other-mails"));
}

void TestUiReader::labelledComposeButtonsKeepAGap_data()
{
    // The row names the theme the window starts in. The test then switches to the other one, so
    // the two rows cover both directions of the switch.
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("light") << Brightness::light;
    QTest::newRow("dark") << Brightness::dark;
}

// From 900 on the compose buttons show their labels, each glyph with the same gap before its
// label (the style's own two pixels let them touch), also after a switch of theme; below 900
// they are icons alone.
void TestUiReader::labelledComposeButtonsKeepAGap()
{
    QFETCH(Brightness, brightness);
    PaneRig p;
    const qint64 id = p.d.add(QStringLiteral("Teklif"));
    p.start(1200, brightness);
    p.open(id);
    const QStringList keys{"reader-reply", "reader-reply-all", "reader-forward", "reader-ai-draft"};
    // A set folds equal sizes together, so one entry stands for all four buttons agreeing; a
    // single odd button would add a second entry and fail the comparison.
    const auto iconSizes = [&] {
        QSet<QSize> sizes;
        for (const QString &key : keys)
            sizes.insert(p.find<QToolButton>(key)->iconSize());
        return sizes;
    };
    QVERIFY(p.reader()->toolbar()->form().labelled);
    // The gap belongs to the icon: it is 20 high but 20 + kIconTextGap wide, and the extra width
    // keeps the label away from the glyph.
    QCOMPARE(iconSizes(), QSet<QSize>{QSize(20 + kIconTextGap, 20)});
    // A theme applied to the window sets up the buttons' icons again, which is where a plain 20 by
    // 20 size could slip back in.
    applyTheme(&p.window, buildTheme(brightness == Brightness::dark ? Brightness::light : Brightness::dark));
    QCOMPARE(iconSizes(), QSet<QSize>{QSize(20 + kIconTextGap, 20)});
    p.shot(QStringLiteral("toolbar-labelled-switched-%1").arg(brightness == Brightness::dark ? "light" : "dark"));
    p.window.resize(700, 760);
    QTRY_VERIFY(!p.reader()->toolbar()->form().labelled);
    // Without a label the extra width would push the glyph off the button's centre, so the icon
    // has to return to a square.
    QCOMPARE(iconSizes(), QSet<QSize>{QSize(20, 20)});
}

void TestUiReader::narrowToolbarOffersEverything()
{
    PaneRig p;
    const qint64 id = p.d.add(QStringLiteral("Dar"));
    p.start(500);
    p.open(id);
    ReaderToolbar *toolbar = p.reader()->toolbar();
    // The form is settled by the width at which the pane started, so this needs no resize first.
    QVERIFY(!toolbar->form().full);
    // The buttons still exist in the narrow form and are only hidden, so find() returns them and
    // isVisible() can be asked.
    for (const char *hidden : {"reader-browser", "reader-move", "reader-archive", "reader-flag", "reader-unread"})
        QVERIFY2(!p.find<QToolButton>(QString::fromLatin1(hidden))->isVisible(), hidden);
    for (const char *shown : {"reader-reply", "reader-reply-all", "reader-forward", "reader-ai-draft", "reader-delete", "reader-more"})
        QVERIFY2(p.find<QToolButton>(QString::fromLatin1(shown))->isVisible(), shown);
    QCOMPARE(p.find<QToolButton>(QStringLiteral("reader-reply"))->toolButtonStyle(), Qt::ToolButtonIconOnly);

    p.find<QToolButton>(QStringLiteral("reader-more"))->click();
    // Looked up after the click, and the wait below checks for null before it asks whether the
    // menu is on screen.
    QMenu *menu = p.find<QMenu>(QStringLiteral("reader-more-menu"));
    QTRY_VERIFY(menu && menu->isVisible());
    // What the narrow bar hides has to be reachable here: flag, unread, archive and browser as
    // rows of their own, and the move button as one row for each target folder.
    for (const char *label : {"Bayrakla", "Okunmadı yap", "Arşivle", "Tarayıcıda aç", "Taşı: Arşiv", "Taşı: 2025"})
        QVERIFY2(menuAction(menu, QString::fromUtf8(label)), label);
    // The indent is a property of its own and not spaces in the label, so rows can still be found
    // by their exact text.
    QCOMPARE(menuAction(menu, QStringLiteral("Taşı: 2025"))->property("indent").toInt(), 16);
    menuAction(menu, QStringLiteral("Taşı: Arşiv"))->trigger();
    // The moved mail leaves the reader, so the pane must be empty before the second half opens
    // another mail.
    QTRY_VERIFY(!p.reader());
    QCOMPARE(p.d.rig.fake.calls(FakeMailBackend::Op::move), 1);

    // The compose buttons of the wide form carry their labels.
    p.window.resize(1000, 760);
    const qint64 other = p.d.add(QStringLiteral("Geniş"));
    // The mail was added behind the back of the running state, and the list has to read the store
    // again before it can be opened.
    wait(p.d.rig.state->list().refresh());
    p.open(other);
    QTRY_VERIFY(p.reader()->toolbar()->form().labelled);
    QCOMPARE(p.find<QToolButton>(QStringLiteral("reader-reply"))->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    p.find<QToolButton>(QStringLiteral("reader-reply-all"))->click();
    p.find<QToolButton>(QStringLiteral("reader-ai-draft"))->click();
    // The requests are recorded in the order of the clicks: index 0 is the reply to all, index 1
    // the draft. The checks below rely on that.
    QCOMPARE(p.services.composes.size(), 2);
    QVERIFY(p.services.composes[0].replyAll && p.services.composes[0].replyTo->id == other);
    QVERIFY(p.services.composes[1].aiDraft && !p.services.composes[1].replyAll);
}

// The toolbar's buttons are the window's commands. Its delete button moves the open mail to the
// trash even while other mails are checked (the Delete key's command takes the checked ones
// then); a redraw that changes nothing it shows touches none of its buttons.
void TestUiReader::toolbarRunsTheWindowsCommands()
{
    PaneRig p;
    const qint64 checked = p.d.add(QStringLiteral("İşaretli"));
    const qint64 id = p.d.add(QStringLiteral("Açık"));
    p.start();
    p.open(id);
    ReaderToolbar *toolbar = p.reader()->toolbar();
    // Taken as a baseline after the open, since filling the toolbar for the first time has already
    // applied at least one snapshot.
    const int applied = toolbar->snapshotsApplied();
    // The signal names all the aspects the reader listens to, though nothing has changed. The
    // toolbar has to compare what it would show with what it shows and stop there.
    Q_EMIT p.d.rig.state->changed(ReaderViewModel::kAspects);
    QCOMPARE(toolbar->snapshotsApplied(), applied);

    // The two commands differ only in what they act on: "trash-open" takes the open mail, "trash"
    // the checked ones. Both are watched, as the backend's count alone could not tell which one
    // ran.
    QSignalSpy trashOpen(p.commands->action(QStringLiteral("trash-open")), &QAction::triggered);
    QSignalSpy trashChecked(p.commands->action(QStringLiteral("trash")), &QAction::triggered);
    p.d.rig.state->list().toggleCheck(p.d.rig.mail(checked));
    p.find<QToolButton>(QStringLiteral("reader-delete"))->click();
    QCOMPARE(trashOpen.count(), 1);
    QCOMPARE(trashChecked.count(), 0);
    QTRY_VERIFY(!p.reader());
    QCOMPARE(p.d.rig.fake.calls(FakeMailBackend::Op::trash), 1);
    // The checked mail keeps its check, which shows that the deletion neither took it nor cleared
    // the selection.
    QVERIFY(p.d.rig.state->list().checked().contains(checked));
}

void TestUiReader::conversation()
{
    PaneRig p;
    const qint64 alone = p.d.add(QStringLiteral("Tek başına"));
    // The two mails are joined by headers alone: the second one's in_reply_to names the first
    // one's message_id. The first is already read, so opening the second changes the read state of
    // one row only.
    const qint64 first = p.d.add(QStringLiteral("Teklif"), {{QStringLiteral("message_id"), QStringLiteral("<1@ornek.test>")},
                                                           {QStringLiteral("is_seen"), 1}});
    const qint64 second = p.d.add(QStringLiteral("Re: Teklif"), {{QStringLiteral("message_id"), QStringLiteral("<2@ornek.test>")},
                                                                {QStringLiteral("in_reply_to"), QStringLiteral("<1@ornek.test>")}});
    p.start();
    p.open(alone);
    // A mail without relatives has a section as well, but a hidden one; the next mail needs no new
    // widget, only its rows.
    QVERIFY(!p.reader()->threadSection()->isVisible());

    p.open(second);
    ThreadSection *section = p.reader()->threadSection();
    QVERIFY(section->isVisible());
    auto *header = section->findChild<QToolButton *>(QStringLiteral("thread-header"));
    QCOMPARE(header->text(), QStringLiteral("Yazışma · 2 ileti"));
    QVERIFY(!section->expanded());
    header->click();
    QVERIFY(section->expanded());
    // The open mail's row has another object name than the rest, which is how the test, without
    // reading texts, picks the one that must not react to a click.
    QWidget *current = section->findChild<QWidget *>(QStringLiteral("thread-row-current"));
    QWidget *other = section->findChild<QWidget *>(QStringLiteral("thread-row"));
    QVERIFY(current && other && other->isVisible());
    // A click on the open mail's own row leads nowhere: the reader stays on the same mail.
    QTest::mouseClick(current, Qt::LeftButton);
    QCOMPARE(p.reader()->mailId(), second);

    // Redrawing, resizing and reading the conversation again touch no mail and no contact on the
    // window's connection: the conversation comes from the store's reader.
    {
        // Records the statements about mails and contacts that run on the window's connection for
        // as long as it lives. The block ends it before the clicks below, whose reads are not part
        // of this check.
        const MailReadsOn windowReads(*p.d.rig.db);
        // Has to listen before lookUp() starts the read, or an answer could arrive unseen and the
        // wait below would run out.
        QSignalSpy arrived(&p.reader()->conversationRead(), &LatestRead::arrived);
        p.reader()->lookUp();
        p.window.resize(700, 760);
        // Redrawn while the read may still be on its way and once more after it has arrived:
        // neither may fall back to reading on the window's connection.
        p.reader()->redraw();
        QVERIFY(arrived.wait());
        p.window.resize(1000, 760);
        p.reader()->redraw();
        QCOMPARE(windowReads.statements(), QStringList());
        QCOMPARE(header->text(), QStringLiteral("Yazışma · 2 ileti"));
    }
    // The rows are made anew when the conversation's read state changes (the open marks the mail
    // read, and the read lands after the clicks above; a new row shows on the next turn of the
    // loop): click the row shown now.
    QTRY_VERIFY((other = section->findChild<QWidget *>(QStringLiteral("thread-row"))) && other->isVisible());
    QTest::mouseClick(other, Qt::LeftButton);
    QTRY_COMPARE(p.reader()->mailId(), first);
}

void TestUiReader::attachmentsAndInlineImages()
{
    PaneRig p;
    // 3145728 is 3 * 1024 * 1024, exactly the limit, and so tells "below" from "up to": a part of
    // that size is left out. The two small ones are far under it.
    const QList<AttachmentInfo> parts{
        ReaderData::part(QStringLiteral("logo.png"), QStringLiteral("image/png"), 120, QStringLiteral("logo@x"), true),
        ReaderData::part(QStringLiteral("imza.png"), QStringLiteral("image/png"), 80, QStringLiteral("imza@x"), true),
        ReaderData::part(QStringLiteral("dev.png"), QStringLiteral("image/png"), 3145728, QStringLiteral("dev@x"), true),
    };
    const QString html = QStringLiteral("<p><img src=\"cid:logo@x\"> <img src=\"cid:imza@x\"> <img src=\"cid:dev@x\"></p>");
    const qint64 inlineOnly = p.d.add(QStringLiteral("Yalnız satır içi"), {{QStringLiteral("body_html"), html},
                                                                            {QStringLiteral("attachments"), ReaderData::encode(parts)},
                                                                            {QStringLiteral("has_attachments"), 1}});
    // Marked as having attachments but no body yet, so opening it has to fetch the body, and the
    // pane must say that both are on their way.
    const qint64 missing = p.d.add(QStringLiteral("Gövde yok"), {{QStringLiteral("has_attachments"), 1}, {QStringLiteral("has_body"), 0}});
    const qint64 plainMail = p.d.add(QStringLiteral("Düz"));
    p.d.rig.fake.setAttachmentBytes(inlineOnly, parts[0].part, pngBytes(QSize(40, 20), Qt::red));
    p.d.rig.fake.setAttachmentBytes(inlineOnly, parts[1].part, pngBytes(QSize(20, 20), Qt::blue));
    p.start();
    p.open(inlineOnly);
    // All the parts of this mail are used inside the body, so there is nothing to offer as a chip,
    // nor a note that attachments are being loaded.
    QVERIFY(!p.find<QWidget>(QStringLiteral("attachment-chips"))->isVisible());
    QVERIFY(!p.find<QWidget>(QStringLiteral("attachments-loading"))->isVisible());
    // The two below the limit, fetched together; the one of exactly 3 MiB is not asked for.
    QTRY_COMPARE(p.reader()->viewModel().memory().inlineImages.size(), 2);
    // The whole list is compared, which fixes mail, part and order, and shows at the same time
    // that the large part was never requested.
    const QList<QPair<qint64, QString>> calls{{inlineOnly, parts[0].part}, {inlineOnly, parts[1].part}};
    QCOMPARE(p.d.rig.fake.attachmentCalls(), calls);
    // The first show came without waiting for the images; the second replaces it once they are
    // there.
    QTRY_COMPARE(p.reader()->bodyShows(), 2); // shown again with the images

    // The order matters: hold the body, start the open without waiting, look at the loading state,
    // release, and only then wait. Waiting for the open before the release would never end.
    p.d.rig.fake.holdBody(missing);
    auto opening = p.d.rig.state->actions().open(p.d.rig.mail(missing));
    QTRY_VERIFY(p.reader() && p.reader()->mailId() == missing);
    QVERIFY(p.find<QWidget>(QStringLiteral("attachments-loading"))->isVisible());
    QVERIFY(p.find<QWidget>(QStringLiteral("body-loading"))->isVisible());
    p.d.rig.fake.releaseBody(missing);
    wait(std::move(opening));

    // Images still on their way for the mail left behind never reach the next mail the reader
    // shows.
    p.d.rig.fake.setDelay(FakeMailBackend::Op::attachment, std::chrono::milliseconds(150));
    const qsizetype asked = p.d.rig.fake.attachmentCalls().size();
    p.open(inlineOnly);
    // The mail may be left only after a request has gone out; leaving earlier would test a fetch
    // that never started.
    QTRY_VERIFY(p.d.rig.fake.attachmentCalls().size() > asked);
    p.open(plainMail);
    // Both requests are still made although the mail has been left; it is their answers that must
    // come to nothing.
    QTRY_COMPARE(p.d.rig.fake.attachmentCalls().size(), asked + 2);
    // Longer than the 150 ms delay, counted from the last request, so the late answers have had
    // time to arrive before the new mail's memory is looked at.
    QTest::qWait(200);
    QCOMPARE(p.reader()->mailId(), plainMail);
    QVERIFY(p.reader()->viewModel().memory().inlineImages.isEmpty());
    QVERIFY(!p.reader()->viewModel().memory().inlineStarted);
}

void TestUiReader::inlineFetchFailureIsQuiet()
{
    PaneRig p;
    const QList<AttachmentInfo> parts{ReaderData::part(QStringLiteral("logo.png"), QStringLiteral("image/png"), 120, QStringLiteral("logo@x"), true)};
    const qint64 id = p.d.add(QStringLiteral("Resim"), {{QStringLiteral("body_html"), QStringLiteral("<img src=\"cid:logo@x\">")},
                                                        {QStringLiteral("attachments"), ReaderData::encode(parts)}});
    // Fails on every call and not just the next one, so a silent retry would not succeed unseen:
    // it would raise the count below above 1.
    p.d.rig.fake.failAlways(FakeMailBackend::Op::attachment, FakeMailBackend::mailFailure(QStringLiteral("Bağlantı koptu")));
    p.start();
    p.open(id);
    QTRY_COMPARE(p.d.rig.fake.calls(FakeMailBackend::Op::attachment), 1);
    deliverQueued();
    // The user did not ask for these images, so their failure raises no error bar, unlike a failed
    // download the user started, as in savingAndPreview.
    QVERIFY(!p.d.rig.state->bars().error());
    QVERIFY(p.reader()->viewModel().memory().inlineImages.isEmpty());
    // Still marked as started after the failure, which keeps later redraws from asking for the
    // same images over and over.
    QVERIFY(p.reader()->viewModel().memory().inlineStarted);
}

void TestUiReader::linksOfTheBody()
{
    PaneRig p;
    const qint64 id = p.d.add(QStringLiteral("Bağlantılar"));
    p.start();
    p.open(id);
    MailReader *reader = p.reader();
    // Every recipient, the subject and the body reach the composer; a bare link opens a new mail.
    wait(reader->openLink(QStringLiteral("mailto:ali%40ornek.test,veli@ornek.test?cc=ayse@ornek.test&bcc=can@ornek.test"
                                         "&subject=Selam&body=Merhaba%0D%0Ag%C3%BCn")));
    wait(reader->openLink(QStringLiteral("mailto:")));
    // An encoded line break inside an address would add a header line of the link's choosing, here
    // a Bcc, so the link opens no composer. The next one holds a broken escape, %zz, and is
    // dropped too; neither gives a notice.
    wait(reader->openLink(QStringLiteral("mailto:ali@ornek.test%0ABcc:x@y.test")));
    wait(reader->openLink(QStringLiteral("mailto:ali%zz")));
    QCOMPARE(p.services.composes.size(), 2);
    // A reference into the recorded list, which holds as long as no further composer is requested;
    // the links that follow in this test open none.
    const ComposeRequest &full = p.services.composes[0];
    QCOMPARE(full.to, QStringLiteral("ali@ornek.test, veli@ornek.test"));
    QCOMPARE(full.cc, QStringLiteral("ayse@ornek.test"));
    QCOMPARE(full.bcc, QStringLiteral("can@ornek.test"));
    QCOMPARE(full.subject, QStringLiteral("Selam"));
    QCOMPARE(full.body, QStringLiteral("Merhaba\ngün"));
    const ComposeRequest &bare = p.services.composes[1];
    QVERIFY(bare.to.isEmpty() && bare.cc.isEmpty() && bare.bcc.isEmpty() && bare.subject.isEmpty() && bare.body.isEmpty());
    QVERIFY(!bare.replyTo && !bare.forward);
    QVERIFY(p.services.notices.isEmpty());

    // The scheme is turned down before the system's opener is asked, and the notice names the
    // link, so that the user sees why nothing happened.
    wait(reader->openLink(QStringLiteral("javascript:alert(1)")));
    QCOMPARE(p.services.notices, QStringList{QStringLiteral("Bağlantı açılamadı: javascript:alert(1)")});
    QVERIFY(p.services.recordingOpener.urls.isEmpty());
    wait(reader->openLink(QStringLiteral("https://ornek.test/a")));
    QCOMPARE(p.services.recordingOpener.urls, QList<QUrl>{QUrl(QStringLiteral("https://ornek.test/a"))});
    // The opener now reports failure, so an allowed link that the desktop could not open gives the
    // same notice as a refused one.
    p.services.recordingOpener.openAnswer = false;
    wait(reader->openLink(QStringLiteral("https://ornek.test/b")));
    QCOMPARE(p.services.notices.last(), QStringLiteral("Bağlantı açılamadı: https://ornek.test/b"));
}

// The page opened in the browser is built off the window's thread and written as
// "ileti-<id>.html" in the private folder; what could run or send is gone from it.
void TestUiReader::openInBrowserWritesAnInertPage()
{
    PaneRig p;
    // The subject holds angle brackets to show that it is escaped in the page's title: `<sayfası>`
    // has to come out as `&lt;sayfası&gt;`, or it would be read as a tag.
    const qint64 id = p.d.add(QStringLiteral("Tarayıcı <sayfası>"),
                              {{QStringLiteral("body_html"),
                                QStringLiteral("<p>Merhaba</p><script>alert(1)</script><form action=https://x.test><input name=a>"
                                               "</form><img src=\"https://izleme.test/p.gif\">")},
                               {QStringLiteral("has_body"), 1}});
    p.start();
    p.open(id);
    wait(p.reader()->openInBrowser());
    QCOMPARE(p.services.recordingOpener.files.size(), 1);
    const QString file = p.services.recordingOpener.files.first();
    QVERIFY(file.endsWith(QStringLiteral("/ileti-%1.html").arg(id)));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(written.readAll());
    QVERIFY(page.contains(QStringLiteral("<title>Tarayıcı &lt;sayfası&gt;</title>")));
    QVERIFY(page.contains(QStringLiteral("Content-Security-Policy")));
    QVERIFY(page.contains(QStringLiteral("Merhaba")));
    // The script's text is looked for as well as its tag, since removing the tag alone would leave
    // `alert(1)` as visible text. An image tag that still starts with src would load on opening.
    for (const char *gone : {"<script", "alert(1)", "<form", "<img src="})
        QVERIFY2(!page.contains(QString::fromLatin1(gone)), gone);
    // The image's address is kept under another attribute: the browser does not fetch it, but it
    // is not lost either.
    QVERIFY(page.contains(QStringLiteral("data-blocked-src=\"https://izleme.test/p.gif\"")));
}

void TestUiReader::bodySwitchAndRemoteImages()
{
    PaneRig p;
    const qint64 plain = p.d.add(QStringLiteral("Düz"), {{QStringLiteral("body_text"), QStringLiteral("Merhaba, www.ornek.test.")}});
    // Both the plain text and the snippet are empty, so the plain view has nothing to fall back on
    // and must show its own placeholder at the end of the test.
    const qint64 html = p.d.add(QStringLiteral("Biçimli"),
                                {{QStringLiteral("body_html"), QStringLiteral("<p>Kampanya</p><img src=\"https://x.test/a.png\"><img src=\"http://x.test/b.png\">")},
                                 {QStringLiteral("body_text"), QString()},
                                 {QStringLiteral("snippet"), QString()}});
    p.start();
    p.open(plain);
    // A mail with only text has nothing to switch between, so the switch is hidden and the text
    // view is used straight away.
    QVERIFY(!p.find<QWidget>(QStringLiteral("body-switch"))->isVisible());
    QVERIFY(p.reader()->textView()->isVisible());
    QCOMPARE(p.reader()->textView()->text(), QStringLiteral("Merhaba, www.ornek.test."));

    p.open(html);
    QVERIFY(p.find<QWidget>(QStringLiteral("body-switch"))->isVisible());
    auto *remote = p.find<QToolButton>(QStringLiteral("remote-images"));
    // The number of blocked images is known only when the body has been prepared, so the button
    // comes after the open. It counts the https and the http image alike.
    QTRY_VERIFY(remote->isVisible());
    QCOMPARE(remote->text(), QStringLiteral("2 uzak resim engellendi · Göster"));
    // In a pane 400 wide the switch and the button take two lines: the column stays the pane's
    // and the button shows whole.
    p.window.resize(400, 760);
    QTRY_COMPARE(p.reader()->width(), 400);
    deliverQueued();
    auto *content = p.find<QWidget>(QStringLiteral("reader-content"));
    const QWidget *viewport = content->parentWidget();
    // The content being as wide as the viewport means there is no sideways scrolling: one row too
    // wide for the pane would stretch the whole column with it.
    QTRY_COMPARE(content->width(), viewport->width());
    // The right edge is mapped to the viewport's coordinates, as the button's own x is relative to
    // its parent and says nothing about the pane.
    QVERIFY(remote->mapTo(viewport, QPoint(remote->width(), 0)).x() <= viewport->width());
    // The formatted button sits in a nested widget, so its position is mapped into the parent of
    // the remote button first; only then can the two heights be compared.
    QVERIFY(remote->y() > p.find<QToolButton>(QStringLiteral("body-formatted"))->mapTo(remote->parentWidget(), QPoint()).y());
    p.shot(QStringLiteral("body-switch-narrow"));
    remote->click();
    // The permission is kept in this mail's memory, so it ends with the mail:
    // placeholderAndTheReaderOfTheOpenMail checks that the next one starts without it.
    QVERIFY(p.reader()->viewModel().memory().allowRemote);
    QVERIFY(!remote->isVisible());

    p.find<QToolButton>(QStringLiteral("body-plain"))->click();
    QCOMPARE(p.reader()->textView()->text(), QStringLiteral("(içerik yok)"));
    QVERIFY(p.find<QToolButton>(QStringLiteral("body-plain"))->isChecked());
}

// When the engine's renderer is gone the formatted body gives way to the plain text, with a note.
void TestUiReader::engineFailureShowsThePlainText()
{
    PaneRig p;
    const qint64 id = p.d.add(QStringLiteral("Biçimli"), {{QStringLiteral("body_html"), QStringLiteral("<p>Kampanya <b>bugün</b></p>")},
                                                          {QStringLiteral("body_text"), QStringLiteral("Kampanya bugün")}});
    p.start();
    p.open(id);
    // The renderer must be up and showing the body first, or there would be no process to end and
    // the failure would be another one.
    QTRY_VERIFY_WITH_TIMEOUT(p.reader()->htmlView()->isSettled() && p.reader()->htmlView()->isVisible(), 30'000);
    const qint64 renderer = p.reader()->htmlView()->page()->renderProcessPid();
    // Not only a check of the page: kill() with pid 0 would signal the test's own process group,
    // so a renderer that is not there must stop the test here.
    QVERIFY(renderer > 0);
    // SIGKILL cannot be caught, so the renderer gets no chance to say goodbye and the reader has
    // to learn of it from the engine.
    QCOMPARE(::kill(pid_t(renderer), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(p.reader()->engineFailed(), 30'000);
    QVERIFY(!p.reader()->htmlView()->isVisible());
    QVERIFY(p.reader()->textView()->isVisible());
    // The text is the mail's own body_text, not something taken from the page, which can no longer
    // be read.
    QCOMPARE(p.reader()->textView()->text(), QStringLiteral("Kampanya bugün"));
    QVERIFY(p.find<QLabel>(QStringLiteral("body-engine-note"))->isVisible());
    QCOMPARE(p.find<QLabel>(QStringLiteral("body-engine-note"))->text(), QStringLiteral("Biçimli görünüm açılamadı; düz metin gösteriliyor."));
}

// For root with the engine's sandbox on the engine cannot start (it would end the program): the
// reader shows the plain text with its note and makes nothing of the engine.
void TestUiReader::noEngineForRootWithItsSandboxOn()
{
    if (geteuid() != 0)
        QSKIP("only root cannot start the engine's sandbox");
    const QByteArray was = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // Unset before the rig is built, so that whatever looks at the variable while the engine is
    // being set up already finds the sandbox on.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // The guard runs on every way out, also when a failed QVERIFY returns early, so the tests
    // after this one get the variable back.
    const auto restore = qScopeGuard([was] { qputenv("QTWEBENGINE_DISABLE_SANDBOX", was); });
    PaneRig p;
    const qint64 id = p.d.add(QStringLiteral("Biçimli"), {{QStringLiteral("body_html"), QStringLiteral("<p>Kampanya</p>")},
                                                          {QStringLiteral("body_text"), QStringLiteral("Kampanya")}});
    p.start();
    p.open(id);
    QTRY_VERIFY(p.reader()->engineFailed());
    QVERIFY(p.reader()->textView()->isVisible());
    QVERIFY(p.find<QLabel>(QStringLiteral("body-engine-note"))->isVisible());
    // No engine view at all, not a hidden one: creating it would already be the start that ends
    // the program.
    QVERIFY(!p.reader()->htmlView()->engineView());
}

void TestUiReader::riskyAttachmentAsksInTheWindow()
{
    PaneRig p;
    // One part of a kind that asks first and one that opens without a question; the checks below
    // go back and forth between them by index.
    const QList<AttachmentInfo> parts{ReaderData::part(QStringLiteral("kurulum.exe"), QStringLiteral("application/octet-stream"), 2048),
                                      ReaderData::part(QStringLiteral("rapor.pdf"), QStringLiteral("application/pdf"), 4096)};
    const qint64 id = p.d.add(QStringLiteral("Ekli"), {{QStringLiteral("attachments"), ReaderData::encode(parts)},
                                                       {QStringLiteral("has_attachments"), 1}});
    p.d.rig.fake.setAttachmentBytes(id, parts[0].part, QByteArray("MZ"));
    p.d.rig.fake.setAttachmentBytes(id, parts[1].part, QByteArray("%PDF-1.4"));
    p.start();
    p.open(id);
    const QList<AttachmentChip *> chips = p.reader()->findChildren<AttachmentChip *>();
    QCOMPARE(chips.size(), 2);

    // Declined first, accepted second, so the single opened file after the loop can only come from
    // the acceptance.
    for (const bool accept : {false, true}) {
        // The open stays unfinished while the question is on show. It has to be kept, answered
        // through the dialog and then waited for; waiting at once would block the click that ends
        // it.
        auto opening = p.reader()->openAttachment(parts[0]);
        QFrame *dialog = nullptr;
        // The dialog is searched for on each poll, since the attachment is downloaded before the
        // question can appear.
        QTRY_VERIFY((dialog = p.find<QFrame>(QStringLiteral("risky_open_dialog"))) && dialog->isVisible());
        QCOMPARE(dialog->window(), &p.window); // in the window, not a window of its own
        QVERIFY(p.find<QLabel>(QStringLiteral("risky_open_text"))->text().contains(QStringLiteral("kurulum.exe")));
        if (!accept)
            p.shot(QStringLiteral("risky-open-confirm-light"));
        dialog->findChild<QPushButton *>(accept ? QStringLiteral("risky_open_accept") : QStringLiteral("risky_open_cancel"))->click();
        wait(std::move(opening));
    }
    // Exactly one file after both answers: had the refusal opened it as well, there would be two.
    QCOMPARE(p.services.recordingOpener.files.size(), 1);
    QVERIFY(p.services.recordingOpener.files[0].endsWith(QStringLiteral("kurulum.exe")));
    // Declined: the user's own choice, no failure to report.
    QVERIFY(p.services.notices.isEmpty());

    // Esc closes the question as a refusal; a harmless type asks nothing.
    auto opening = p.reader()->openAttachment(parts[0]);
    QTRY_VERIFY(p.find<QFrame>(QStringLiteral("risky_open_dialog")));
    // The key goes to the overlay that covers the window and not to the dialog's button, which is
    // where Esc is handled.
    QTest::keyClick(p.find<WindowOverlay>(QStringLiteral("window-overlay")), Qt::Key_Escape);
    wait(std::move(opening));
    QCOMPARE(p.services.recordingOpener.files.size(), 1);
    QTest::mouseClick(chips[1], Qt::LeftButton);
    QTRY_COMPARE(p.services.recordingOpener.files.size(), 2);
    QVERIFY(!p.find<QFrame>(QStringLiteral("risky_open_dialog")));
    QVERIFY(p.services.notices.isEmpty());

    // A file the desktop refuses to open is the one reported.
    p.services.recordingOpener.openAnswer = false;
    wait(p.reader()->openAttachment(parts[1]));
    QCOMPARE(p.services.notices, QStringList{QStringLiteral("rapor.pdf açılamadı")});
}

// The card is white in both themes: a link without a colour of its own takes the light theme's
// primary colour there, also in the dark theme (whose primary is pale); the mail's own colours stay.
void TestUiReader::linksReadOnTheWhiteCardInBothThemes()
{
    const QColor cardLink = buildTheme(Brightness::light).colors.primary;
    // A rig of its own for each theme, started in it, so the colours come from building the page
    // and not from a later switch.
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        PaneRig p;
        // Three links for three cases: no colour of its own, a colour in its style, and a colour
        // on a font element inside the link. Only the first may take the card's link colour.
        const qint64 id = p.d.add(
            QStringLiteral("Bağlantılar"),
            {{QStringLiteral("body_html"),
              QStringLiteral("<p>Ayrıntılar <a href=\"https://ornek.test/a\">kampanya sayfasında</a>; "
                             "<a href=\"https://ornek.test/b\" style=\"color:#c00000\">kırmızı bağlantı</a> ve "
                             "<a href=\"https://ornek.test/c\"><font color=\"#2e7d32\">yeşil bağlantı</font></a>.</p>")}});
        p.start(1000, brightness);
        p.open(id);
        QTRY_VERIFY(p.reader()->bodyShows() >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(p.reader()->htmlView()->isSettled(), 30'000);
        auto *view = p.find<MailWebView>(QStringLiteral("body-html"));
        // The colour the engine gives the innermost element holding the text.
        const auto colourOf = [view](const QString &text) {
            // Walks the text nodes and takes the computed colour of the parent of the one holding
            // the text; for the third link that is the font element, not the anchor. The text is
            // put in as a JSON string: `["yeşil"]` loses its brackets and leaves `"yeşil"`, quoted
            // and escaped as JavaScript needs it.
            const QString script = QStringLiteral(
                "(function(){var w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT);"
                "while(w.nextNode()){if(w.currentNode.data.indexOf(%1)>=0)"
                "return getComputedStyle(w.currentNode.parentElement).color;}return '';})()")
                                       .arg(QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
            QString colour;
            bool done = false;
            // The answer comes back through the event loop, so the lambda waits for `done` before
            // it reads the colour. The script runs in a world of its own, which shares the
            // document with the page but not its variables.
            view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
                colour = v.toString();
                done = true;
            });
            (void)QTest::qWaitFor([&] { return done; }, 30'000);
            static const QRegularExpression rgb(QStringLiteral("rgb\\((\\d+), (\\d+), (\\d+)\\)"));
            // Computed colours come as "rgb(192, 0, 0)" whatever notation the mail used. Any other
            // form, or text that was not found, gives an invalid QColor and so fails the
            // comparison.
            const QRegularExpressionMatch m = rgb.match(colour);
            return m.hasMatch() ? QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QColor();
        };
        QCOMPARE(colourOf(QStringLiteral("sayfasında")), cardLink);
        QCOMPARE(colourOf(QStringLiteral("kırmızı")), QColor(0xc0, 0x00, 0x00));
        QCOMPARE(colourOf(QStringLiteral("yeşil")), QColor(0x2e, 0x7d, 0x32));
        p.shot(brightness == Brightness::dark ? QStringLiteral("card-links-dark") : QStringLiteral("card-links-light"));
    }
    // Dark text on white: the contrast of normal text (4.5:1) at least.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // White's luminance of 1 plus 0.05 gives the 1.05. A ratio of 4.5 means that the link's
    // luminance may be at most 1.05 / 4.5 - 0.05, about 0.183.
    QVERIFY(1.05 / (luminance(cardLink) + 0.05) >= 4.5);
}

void TestUiReader::savingAndPreview()
{
    PaneRig p;
    // The second type is written with capitals on purpose: it must still be taken for an image and
    // go to the preview, where its bytes then turn out not to be one.
    const QList<AttachmentInfo> parts{ReaderData::part(QStringLiteral("foto.png"), QStringLiteral("image/png"), 2048),
                                      ReaderData::part(QStringLiteral("bozuk.jpg"), QStringLiteral("image/JPEG"), 10)};
    const qint64 id = p.d.add(QStringLiteral("Fotoğraf"), {{QStringLiteral("attachments"), ReaderData::encode(parts)},
                                                           {QStringLiteral("has_attachments"), 1}});
    p.d.rig.fake.setAttachmentBytes(id, parts[0].part, pngBytes(QSize(1600, 900), QColor(0x2563EB)));
    p.d.rig.fake.setAttachmentBytes(id, parts[1].part, QByteArray("not an image"));
    p.start();
    p.open(id);

    // A name with a space and letters outside ASCII, so that the path has to survive both on its
    // way to the file and into the notice.
    const QString target = p.d.rig.dataDir.file(QStringLiteral("İndirilenler foto.png"));
    p.services.recordingOpener.savePath = target;
    wait(p.reader()->saveAttachment(parts[0]));
    QCOMPARE(p.services.notices, QStringList{QStringLiteral("Kaydedildi: ") + target});
    // No path stands for the user closing the save dialog, which is neither a success nor a
    // failure and gives no notice.
    p.services.recordingOpener.savePath.reset();
    wait(p.reader()->saveAttachment(parts[0]));
    QCOMPARE(p.services.notices.size(), 1); // cancelled: nothing

    // An image opens in the window instead of the desktop's program. As with the risky question,
    // the call ends only when the preview is closed.
    auto preview = p.reader()->openAttachment(parts[0]);
    QFrame *panel = nullptr;
    QTRY_VERIFY((panel = p.find<QFrame>(QStringLiteral("image-preview"))) && panel->isVisible());
    QVERIFY(panel->width() <= 1000 && panel->height() <= 760);
    // Centred between margins of 32: for a window 1000 wide and a panel of 800 this gives 32 +
    // (1000 - 64 - 800) / 2 = 100.
    QCOMPARE(panel->geometry().left(), 32 + (p.window.width() - 64 - panel->width()) / 2);
    auto *canvas = panel->findChild<ImageCanvas *>();
    QTRY_VERIFY(canvas->hasImage() && canvas->isVisible());
    // The picture is 1600 wide and the panel at most 1000, so showing it whole needs a factor of
    // 0.625 or less.
    QVERIFY(canvas->zoom() < 1.0); // fitted
    canvas->zoomBy(2);
    QVERIFY(canvas->zoom() > 1.0 * 0.5);
    canvas->fit();
    p.shot(QStringLiteral("image-preview-light"));
    // Nothing has been handed to the desktop up to here; only the preview's own button does that,
    // and it leaves the preview open.
    QCOMPARE(p.services.recordingOpener.files.size(), 0);
    panel->findChild<QToolButton *>(QStringLiteral("image-preview-open"))->click();
    QTRY_COMPARE(p.services.recordingOpener.files.size(), 1);
    panel->findChild<QToolButton *>(QStringLiteral("image-preview-close"))->click();
    wait(std::move(preview));
    QTRY_VERIFY(!p.find<QFrame>(QStringLiteral("image-preview")));

    auto broken = p.reader()->openAttachment(parts[1]);
    QTRY_VERIFY(p.find<QLabel>(QStringLiteral("image-preview-failed")) && p.find<QLabel>(QStringLiteral("image-preview-failed"))->isVisible());
    QCOMPARE(p.find<QLabel>(QStringLiteral("image-preview-failed"))->text(), QStringLiteral("Görsel gösterilemedi."));
    // Esc closes the preview also when there is no picture in it, and the unfinished call ends
    // with it.
    QTest::keyClick(p.find<WindowOverlay>(QStringLiteral("window-overlay")), Qt::Key_Escape);
    wait(std::move(broken));

    // A failed download is the state's to report; the pane adds nothing.
    p.d.rig.fake.failNext(FakeMailBackend::Op::attachment, FakeMailBackend::mailFailure(QStringLiteral("Zaman aşımı")));
    wait(p.reader()->openAttachment(parts[0]));
    QVERIFY(p.d.rig.state->bars().error()->startsWith(QStringLiteral("Ek indirilemedi")));
    QCOMPARE(p.services.notices.size(), 1);
}

void TestUiReader::mailOfUnknownAccount()
{
    // Built by hand and not with PaneRig, as the mail is given straight to a reader and is never
    // in the store: its account id matches no account the state knows.
    ReaderData d;
    d.rig.start();
    MailHtmlEngine engine;
    QWidget window;
    applyTheme(&window, buildTheme(Brightness::light));
    RecordingWindowServices services;
    MailItem orphan;
    orphan.id = 9999;
    orphan.accountId = 4242;
    orphan.fromName = QStringLiteral("Kimse");
    orphan.fromEmail = QStringLiteral("kim@ornek.test");
    orphan.hasBody = true;
    orphan.attachments = {ReaderData::part(QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), 10)};
    // Made before the reader, which takes the commands by reference. Both are children of the
    // window, which deletes them.
    auto *commands = new WindowCommands(*d.rig.state, services, &window);
    auto *reader = new MailReader(*d.rig.state, services, *commands, engine, orphan, &window);
    window.resize(1000, 700);
    window.show();
    // The reader is in no layout here, so nobody else gives it a size.
    reader->resize(window.size());
    reader->redraw();
    QVERIFY(!reader->findChild<QToolButton *>(QStringLiteral("add-contact"))->isVisibleTo(reader));
    QVERIFY(!reader->findChild<QWidget *>(QStringLiteral("sender-account")));
    // With no account there is no mailbox to fetch from: both calls end by themselves, without a
    // notice and without an error.
    wait(reader->openAttachment(orphan.attachments[0]));
    wait(reader->saveAttachment(orphan.attachments[0]));
    QVERIFY(services.notices.isEmpty());
    QVERIFY(!d.rig.state->bars().error());
}

void TestUiReader::largeBodyPreparedOffTheWindowThread()
{
    PaneRig p;
    QString html = QStringLiteral("<html><body>");
    // arg() fills all three %1 with the same number, so a paragraph is about 100 characters and
    // the 5,000,000 take roughly 48,000 of them, each with one remote image. The index in the text
    // lets the test ask how far into the body the page goes.
    for (int i = 0; html.size() < 5'000'000; ++i)
        html += QStringLiteral("<p>Satır %1: <img src=\"https://x.test/%1.png\"> <a href=\"https://ornek.test/%1\">bağlantı</a></p>\n").arg(i);
    html += QStringLiteral("</body></html>");
    // Read already: opening an unread mail waits for its seen mark on the store writer, and the
    // body may be ready by then.
    const qint64 id = p.d.add(QStringLiteral("Büyük"), {{QStringLiteral("body_html"), html}, {QStringLiteral("is_seen"), 1}});
    p.start();
    // Connected before the open, as the show it waits for is announced by the pane at some point
    // after it.
    QSignalSpy shown(p.pane, &ReaderPane::bodyShown);
    wait(p.d.rig.state->actions().open(p.d.rig.mail(id)));
    // Opening returned before the body was prepared: nothing was shown on the way.
    QCOMPARE(p.reader()->bodyShows(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 1, 60000);
    QCOMPARE(shown[0][0].toLongLong(), id);
    // The first screen is the body's top, prepared as the whole is: its remote images blocked.
    QWebEnginePage *page = p.reader()->htmlView()->page();
    // Evaluates an expression in the page with `c` as the element that holds the mail's body, so
    // that styles and wrappers around it do not count.
    const auto card = [page](const QString &expression) {
        return evaluateInPage(page, QStringLiteral("(function(){var c=document.getElementById('tolvi-card');return %1;})()").arg(expression));
    };
    // A line well past the top and inside what the normaliser keeps of so long a body.
    const QString later = QStringLiteral("'Satır 1000:'");
    QVERIFY(card(QStringLiteral("c.textContent.indexOf('Satır 0:')>=0")).toBool());
    // The later line must be missing now and present below; together the two show that a first
    // part was put on the page ahead of the whole.
    QVERIFY(!card(QStringLiteral("c.textContent.indexOf(%1)>=0").arg(later)).toBool());
    // Blocked images no longer have a src starting with http, so this is 0 both for the first part
    // and, below, for the whole: at no stage may the page fetch one.
    QCOMPARE(card(QStringLiteral("c.querySelectorAll('img[src^=\"http\"]').length")).toInt(), 0);
    // Then the whole, in its place.
    QTRY_VERIFY_WITH_TIMEOUT(card(QStringLiteral("c.textContent.indexOf(%1)>=0").arg(later)).toBool(), 60000);
    QCOMPARE(card(QStringLiteral("c.querySelectorAll('img[src^=\"http\"]').length")).toInt(), 0);
    // Far more than the first screen could hold, so the number shown to the user comes from the
    // whole body.
    QVERIFY(p.reader()->blocked() > 10000);
}

// A body long enough to be prepared on the pool but without a top to show first (too short for
// one, or its body starting past its half) goes to the page whole, at once.
void TestUiReader::longBodyWithoutTopShownWhole_data()
{
    // The two rows reach the same outcome for different reasons. Both end in the same last line,
    // and that line being on the page is the sign that the body arrived whole.
    QTest::addColumn<QString>("html");
    QString rows;
    for (int i = 0; rows.size() < 30'000; ++i)
        rows += QStringLiteral("<p>Satır %1</p>").arg(i);
    QTest::newRow("under the top's length") << QStringLiteral("<html><body>%1<p>Son satır</p></body></html>").arg(rows);
    // The filler sits in the head's style: 60,000 spaces and the 30,000 characters of rows come
    // before a body of a single paragraph, so a cut at the front of the text would hold no part of
    // the body.
    QTest::newRow("body past its half")
        << QStringLiteral("<html><head><style>%1</style></head><body><p>Son satır</p></body></html>").arg(QString(60'000, u' ') + rows);
}

void TestUiReader::longBodyWithoutTopShownWhole()
{
    QFETCH(QString, html);
    PaneRig p;
    const qint64 id = p.d.add(QStringLiteral("Uzun"), {{QStringLiteral("body_html"), html}, {QStringLiteral("is_seen"), 1}});
    p.start();
    QSignalSpy shown(p.pane, &ReaderPane::bodyShown);
    wait(p.d.rig.state->actions().open(p.d.rig.mail(id)));
    // Only the first show is waited for, with no second wait for the rest: the last line must
    // already be there then.
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 1, 60000);
    QWebEnginePage *page = p.reader()->htmlView()->page();
    QVERIFY(evaluateInPage(page, QStringLiteral("document.getElementById('tolvi-card').textContent.indexOf('Son satır')>=0")).toBool());
}

void TestUiReader::screenshots()
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString theme = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        PaneRig p;
        // A very long name, a type with a long MIME string and an image, to fill the chips with
        // what is hardest to lay out.
        const QList<AttachmentInfo> files{ReaderData::part(QStringLiteral("Teklif_Mart_2025_revize_son_hali_imzali.pdf"),
                                                           QStringLiteral("application/pdf"), 284000),
                                          ReaderData::part(QStringLiteral("fiyat-listesi.xlsx"),
                                                           QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"), 48200),
                                          ReaderData::part(QStringLiteral("ürün.png"), QStringLiteral("image/png"), 9100)};
        const QString html = QStringLiteral(
            "<div style=\"font-family:Arial\"><h2 style=\"color:#1d4ed8\">Mart kampanyası</h2>"
            "<p>Merhaba Ayşe Hanım,</p><p>Geçen hafta konuştuğumuz teklifin revize hâlini ekte bulabilirsiniz. Birim fiyatlarda "
            "%8 indirim uyguladık; teslim süresi <b>10 iş günü</b>.</p><img src=\"https://cdn.ornek.test/banner.png\" width=\"500\">"
            "<ul><li>Kargo ücretsiz</li><li>Ödeme 30 gün vadeli</li></ul>"
            "<p>Ayrıntılar için <a href=\"https://ornek.test/teklif\">teklif sayfası</a>.</p><p>Saygılarımla,<br>Mehmet Öztürk</p></div>");
        const qint64 first = p.d.add(QStringLiteral("Teklif revizyonu – Mart siparişi"),
                                     {{QStringLiteral("message_id"), QStringLiteral("<t1@ornek.test>")},
                                      {QStringLiteral("from_name"), QStringLiteral("Ayşe Yılmaz")},
                                      {QStringLiteral("from_email"), QStringLiteral("ayse.yilmaz@ornekfirma.com.tr")},
                                      {QStringLiteral("snippet"), QStringLiteral("Teklifi aldık, birkaç sorumuz var.")},
                                      {QStringLiteral("is_seen"), 1}});
        const qint64 mail = p.d.add(QStringLiteral("Re: Teklif revizyonu – Mart siparişi"),
                                    {{QStringLiteral("message_id"), QStringLiteral("<t2@ornek.test>")},
                                     {QStringLiteral("in_reply_to"), QStringLiteral("<t1@ornek.test>")},
                                     {QStringLiteral("from_name"), QStringLiteral("Mehmet Öztürk")},
                                     {QStringLiteral("from_email"), QStringLiteral("mehmet@tedarikci.com.tr")},
                                     {QStringLiteral("to_list"), QStringLiteral("Ayşe Yılmaz <ayse.yilmaz@ornekfirma.com.tr>")},
                                     {QStringLiteral("cc_list"), QStringLiteral("satis@ornekfirma.com.tr, muhasebe@ornekfirma.com.tr")},
                                     {QStringLiteral("body_html"), html},
                                     {QStringLiteral("body_text"), QStringLiteral("Merhaba Ayşe Hanım,\n\nGeçen hafta konuştuğumuz teklifin revize "
                                                                                  "hâlini ekte bulabilirsiniz: https://ornek.test/teklif\n\nSaygılarımla,\nMehmet")},
                                     {QStringLiteral("attachments"), ReaderData::encode(files)},
                                     {QStringLiteral("has_attachments"), 1}});
        // Only the image has bytes, as it is the only one of the three that this test opens.
        p.d.rig.fake.setAttachmentBytes(mail, files[2].part, pngBytes(QSize(900, 600), QColor(0xF59E0B)));
        p.start(1000, brightness);
        p.shot(QStringLiteral("placeholder-") + theme);
        p.open(mail);
        QTRY_VERIFY(p.reader()->bodyShows() >= 1);
        p.shot(QStringLiteral("html-wide-") + theme);
        p.reader()->threadSection()->setExpanded(true);
        p.shot(QStringLiteral("attachments-thread-expanded-") + theme);
        // The reader kept for another mail and back: the body shown afresh, the conversation
        // folded, the column at its top.
        p.reader()->scrollArea()->verticalScrollBar()->setValue(200);
        p.open(first);
        // Connected after the other mail was opened, on the reader kept for both. An entry in it
        // therefore belongs to the way back, and bodyShows(), which already stands above 0, could
        // not tell that.
        QSignalSpy shown(p.reader(), &MailReader::bodyShown);
        p.open(mail);
        QTRY_VERIFY(!shown.isEmpty() && p.reader()->htmlView()->isSettled());
        // Shown means this body's first screen, never the emptied card of the page handed on.
        QVERIFY2(p.reader()->htmlView()->contentHeight() > 200, qPrintable(QString::number(p.reader()->htmlView()->contentHeight())));
        QVERIFY(!p.reader()->threadSection()->expanded());
        p.shot(QStringLiteral("html-after-switch-") + theme);
        p.window.resize(520, 760);
        QTRY_VERIFY2(!p.reader()->toolbar()->form().full, qPrintable(QStringLiteral("%1 %2").arg(p.window.width()).arg(p.window.minimumSize().width())));
        p.shot(QStringLiteral("html-narrow-") + theme);
        p.window.resize(1000, 760);
        p.find<QToolButton>(QStringLiteral("body-plain"))->click();
        p.shot(QStringLiteral("plain-text-") + theme);
        // The overlays are pictured here in the dark theme only; their light pictures are taken by
        // riskyAttachmentAsksInTheWindow and savingAndPreview.
        if (brightness == Brightness::dark) {
            auto preview = p.reader()->openAttachment(files[2]);
            QTRY_VERIFY(p.find<ImageCanvas>(QStringLiteral("image-preview-canvas")) &&
                        p.find<ImageCanvas>(QStringLiteral("image-preview-canvas"))->hasImage());
            p.shot(QStringLiteral("image-preview-dark"));
            QTest::keyClick(p.find<WindowOverlay>(QStringLiteral("window-overlay")), Qt::Key_Escape);
            wait(std::move(preview));
            // This part is not among the mail's attachments. The reader is given it directly, so
            // the mail's chips stay the same in both themes.
            const QList<AttachmentInfo> risky{ReaderData::part(QStringLiteral("fatura.js"), QStringLiteral("text/javascript"), 900)};
            p.d.rig.fake.setAttachmentBytes(mail, risky[0].part, QByteArray("x"));
            auto opening = p.reader()->openAttachment(risky[0]);
            QTRY_VERIFY(p.find<QFrame>(QStringLiteral("risky_open_dialog")));
            p.shot(QStringLiteral("risky-open-confirm-dark"));
            // Esc counts as a refusal, so the unfinished open ends here without handing over the
            // file, and the wait below can return.
            QTest::keyClick(p.find<WindowOverlay>(QStringLiteral("window-overlay")), Qt::Key_Escape);
            wait(std::move(opening));
        }
    }
}

// The class with Q_OBJECT is defined in a .cpp, so moc's output for it has to be included here,
// after the definition, or its signals and slots would not link.
QTEST_MAIN(TestUiReader)
#include "test_ui_reader.moc"
