// The main window's shell on a real state (a store file and the scriptable backend), offscreen:
// fitting the pane row, the splitters, stored widths, the keyboard shortcuts with and without
// accounts, the error bar's life, and screenshots of the whole window in both themes in
// <build>/screenshots/ui-shell/.
#include "core/async.h"
#include "mailbox_generator.h"
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/assistant/assistant_panel.h"
#include "ui/list/mail_list_pane.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/web/mail_web_view.h"
#include "ui/reader/mail_reader.h"
#include "ui/reader/reader_pane.h"
#include "ui/screen_timings.h"
#include "ui/settings/settings_dialog.h"
#include "ui/shell/error_bar.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/main_window.h"
#include "ui/shell/pane_fit.h"
#include "ui/shell/pane_row.h"
#include "ui/shell/pane_splitter.h"
#include "ui/shell/top_bar.h"
#include "ui/shell/welcome_screen.h"
#include "ui/shell_rig.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/elevation_shadow.h"
#include "ui/widgets/window_overlay.h"
#include "support/test_paths.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Resolves the area's directory and creates it with its parents on demand, so a caller can save
// into it at once. mkpath also succeeds when the directory is already there, so calling this
// before every picture is fine.
QString screenshotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

// The shell's rig with the pane row's parts.
struct PaneShellRig : ShellRig {
    // Has to come before start() for a test that wants the working screen from the beginning: with
    // no account the shell shows the welcome screen, which has no pane row to ask for.
    Account account() { return rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr")); }
    PaneRow *row() const { return shell->paneRow(); }
    PaneSplitter *splitter(const char *key) const { return row()->splitter(QString::fromLatin1(key)); }
    // Reads the width from the store rather than from the widget: "list" looks up "ui.w_list". An
    // empty optional means that nothing is stored, which is different from a stored default such
    // as "250".
    std::optional<QString> stored(const char *pane) { return rig.db->setting(QStringLiteral("ui.w_") + QLatin1String(pane)); }
};

// Drags a splitter by dx pixels in steps, as a hand would.
void drag(PaneSplitter *splitter, int dx)
{
    // The strip moves under the pointer while the pane changes: the pointer's place on the
    // screen is what counts.
    const QPoint start(3, splitter->height() / 2);
    // Taken once, before the press. Every later position is counted from this fixed point on the
    // screen, so a splitter that has moved meanwhile does not add its own movement to dx.
    const QPoint globalStart = splitter->mapToGlobal(start);
    QTest::mousePress(splitter, Qt::LeftButton, {}, start);
    const int steps = 5;
    for (int i = 1; i <= steps; ++i) {
        // Multiplied before dividing, so integer rounding does not pile up from step to step: dx =
        // 20 gives 4, 8, 12, 16, 20, and the last step is exactly dx for any value.
        const QPoint global = globalStart + QPoint(dx * i / steps, 0);
        // The local position is worked out anew from the screen position at each step, because the
        // previous step may have moved the splitter. A move names no button of its own; the held
        // left button stands in the buttons argument, which is what tells a drag from hovering.
        QMouseEvent move(QEvent::MouseMove, QPointF(splitter->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(splitter, &move);
    }
    const QPoint end = globalStart + QPoint(dx, 0);
    // The reverse of the moves: the left button is the one that changed, and none is held any
    // more. The release is at the place of the last move, so it adds no distance.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(splitter->mapFromGlobal(end)), QPointF(end), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(splitter, &release);
}

// The open mail's body is shown and laid out to its end, with no refit waiting.
bool bodySettled(const ReaderPane *pane)
{
    // Meant to be polled with QTRY_VERIFY: every call first delivers what is queued, so the answer
    // below is about the state after that work and not before it.
    deliverQueued(); // the layouts asked for, and a refit they start
    const MailReader *reader = pane->reader();
    // False while there is no reader, so a poll may start before the mail is open. Both conditions
    // are needed: something of the body must show, and the view must have no layout left to do.
    return reader && reader->bodyShows() > 0 && reader->htmlView()->isSettled();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls a slot once per row
// of its _data partner. The class has no fields: every test builds its own rig or window, so none
// depends on what an earlier one left in a store.
class TestUiShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fitsTheRow_data();
    void fitsTheRow();
    void storedWidthsAreClampedAtEachBuild_data();
    void storedWidthsAreClampedAtEachBuild();
    void splittersDragAndReset();
    void splitterFlagsFollowThePointer();
    void assistantDocksOrFloats();
    void assistantIsMadeAnewWhenOpened();
    void welcomeScreenHasNoShortcuts();
    void shortcutsAct();
    void deleteTrashesCheckedOrOpenMail();
    void ctrlKReachesThePaletteFromTheSearchField();
    void hidingTheSidebarDropsItsState();
    void errorBarComesAndGoes();
    void mainWindowShowsNotices();
    void screenshots();
};

// The rows share one sum. Each splitter takes 7 px and the reader wants 380. With the default
// widths 250 + 7 + 400 + 7 + 380 = 1044 just fits; below that the list shrinks to 280 first, then
// the sidebar to 224, and only then does the reader go under 380.
void TestUiShell::fitsTheRow_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<bool>("sidebarShown");
    QTest::addColumn<bool>("assistantOpen");
    QTest::addColumn<QList<double>>("wanted"); // sidebar, list, assistant
    QTest::addColumn<QList<double>>("fitted"); // sidebar, list, reader, assistant
    QTest::addColumn<int>("assistantMode");    // 0 closed, 1 docked, 2 floating

    const QList<double> defaults{250, 400, 400};
    QTest::newRow("1100: all at their widths") << 1100 << true << false << defaults << QList<double>{250, 400, 436, 0} << 0;
    QTest::newRow("1044: just fits") << 1044 << true << false << defaults << QList<double>{250, 400, 380, 0} << 0;
    // 44 px short of 1044, all taken from the list: 400 - 44 = 356. The sidebar keeps its 250
    // because the list is still above its minimum.
    QTest::newRow("1000: the list gives way") << 1000 << true << false << defaults << QList<double>{250, 356, 380, 0} << 0;
    // 144 px short. The list can give only 120 (400 to 280), so the sidebar gives the other 24:
    // 250 - 24 = 226.
    QTest::newRow("900: list at 280, then the sidebar") << 900 << true << false << defaults << QList<double>{226, 280, 380, 0} << 0;
    // The minimums and two splitters already need 224 + 7 + 280 + 7 = 518, more than the 500
    // available. The reader's width is then 0, not negative.
    QTest::newRow("500: minimums, the reader gets nothing") << 500 << true << false << defaults << QList<double>{224, 280, 0, 0} << 0;
    QTest::newRow("sidebar hidden: no sidebar splitter") << 800 << false << false << defaults << QList<double>{0, 400, 393, 0} << 0;
    // With one splitter, 600 - 7 - 380 leaves 213 for the list, under its minimum. It stays at 280
    // and the reader takes the rest, 600 - 7 - 280 = 313.
    QTest::newRow("sidebar hidden, narrow") << 600 << false << false << defaults << QList<double>{0, 280, 313, 0} << 0;
    // A floating panel lies over the row and takes no room in it: the reader gets 1400 - 250 - 400
    // - 14 = 736, as if the assistant were closed.
    QTest::newRow("1400: the assistant floats") << 1400 << true << true << defaults << QList<double>{250, 400, 736, 400} << 2;
    QTest::newRow("1450: one pixel short of docking") << 1450 << true << true << defaults << QList<double>{250, 400, 786, 400} << 2;
    // Docking needs all four panes at their wanted widths and three splitters: 250 + 400 + 380 +
    // 400 + 21 = 1451. No pane shrinks to make room for the panel; a row that is narrower floats
    // it instead.
    QTest::newRow("1451: docks") << 1451 << true << true << defaults << QList<double>{250, 400, 380, 400} << 1;
    QTest::newRow("1500: docked with its splitter") << 1500 << true << true << defaults << QList<double>{250, 400, 429, 400} << 1;
    QTest::newRow("floating in a narrow row keeps 24 px free") << 300 << true << true << defaults << QList<double>{224, 280, 0, 276} << 2;
    // The docking limit moves with the wanted widths: 360 + 640 + 560 + 380 + 21 = 1961. So 1800
    // floats and 2000 docks, with 39 px over for the reader (419).
    QTest::newRow("wide panes float at 1800") << 1800 << true << true << QList<double>{360, 640, 560} << QList<double>{360, 640, 786, 560} << 2;
    QTest::newRow("wide panes dock at 2000") << 2000 << true << true << QList<double>{360, 640, 560} << QList<double>{360, 640, 419, 560} << 1;
}

// Calls fitPanes directly, without a window, so a failing row points at the arithmetic and not at
// a layout.
void TestUiShell::fitsTheRow()
{
    QFETCH(int, available);
    QFETCH(bool, sidebarShown);
    QFETCH(bool, assistantOpen);
    QFETCH(QList<double>, wanted);
    QFETCH(QList<double>, fitted);
    QFETCH(int, assistantMode);

    PaneRowInput input;
    input.available = available;
    input.sidebarShown = sidebarShown;
    input.assistantOpen = assistantOpen;
    input.sidebar = wanted[0];
    input.list = wanted[1];
    input.assistant = wanted[2];
    const PaneRowFit fit = fitPanes(input);
    QCOMPARE(fit.sidebar, fitted[0]);
    QCOMPARE(fit.list, fitted[1]);
    QCOMPARE(fit.reader, fitted[2]);
    QCOMPARE(fit.assistant, fitted[3]);
    // Both flags are checked against the one mode, so a closed assistant (0) must have neither
    // set, and docked and floating can't both be true.
    QCOMPARE(fit.assistantDocked, assistantMode == 1);
    QCOMPARE(fit.assistantFloating, assistantMode == 2);
}

void TestUiShell::storedWidthsAreClampedAtEachBuild_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("sidebar");
    QTest::addColumn<int>("listWidth");
    QTest::addColumn<int>("sidebarWidth");
    // One value beyond each end of the bounds: the list stops at its maximum of 640, the sidebar
    // at its minimum of 224. These are the same limits a drag runs into.
    QTest::newRow("above the maximum") << "1000" << "100" << 640 << 224;
    QTest::newRow("in bounds") << "512" << "300" << 512 << 300;
    QTest::newRow("not a number") << "geniş" << "" << 400 << 250;
    QTest::newRow("nan and inf count as absent") << "nan" << "inf" << 400 << 250;
    // "1e400" is written like a number but is beyond the range of a double, so it has to end as
    // the default 250 and not as the maximum width.
    QTest::newRow("negative infinity") << "-inf" << "1e400" << 400 << 250;
}

// The widths are written before start(), so that the row finds them when it is built. At 1600 px
// even the widest row of the data leaves the reader more than 380, so the widths seen come from
// the clamping and not from the fitting.
void TestUiShell::storedWidthsAreClampedAtEachBuild()
{
    QFETCH(QString, list);
    QFETCH(QString, sidebar);
    QFETCH(int, listWidth);
    QFETCH(int, sidebarWidth);
    PaneShellRig s;
    s.account();
    s.rig.db->setSetting(QStringLiteral("ui.w_list"), list);
    s.rig.db->setSetting(QStringLiteral("ui.w_sidebar"), sidebar);
    s.start({1600, 900});
    QCOMPARE(s.shell->listPane()->width(), listWidth);
    QCOMPARE(s.row()->sidebar()->width(), sidebarWidth);
    QCOMPARE(s.rig.db->setting(QStringLiteral("ui.w_list")), std::optional<QString>(list)); // not rewritten
}

// The steps build on each other: the list stays at 540 and the sidebar at 250 for the assistant's
// part. There 250 + 540 + 400 + 380 + 21 = 1591 still docks in 1600 px, which the splitter needs
// to be usable.
void TestUiShell::splittersDragAndReset()
{
    PaneShellRig s;
    s.account();
    s.start({1600, 900});
    QCOMPARE(s.shell->listPane()->width(), 400);

    // Far to the right: the list stops at its maximum, which is stored when the drag ends.
    drag(s.splitter("splitter-list"), 500);
    QCOMPARE(s.shell->listPane()->width(), 640);
    QCOMPARE(s.stored("list"), std::optional<QString>(QStringLiteral("640")));
    // Back by 100: from 640, not from where the pointer overshot.
    drag(s.splitter("splitter-list"), -100);
    QCOMPARE(s.shell->listPane()->width(), 540);
    QCOMPARE(s.stored("list"), std::optional<QString>(QStringLiteral("540")));

    // 250 - 60 would be 190; the sidebar stops at its minimum, and it is the clamped 224 that is
    // stored, not the distance dragged.
    drag(s.splitter("splitter-sidebar"), -60);
    QCOMPARE(s.row()->sidebar()->width(), 224);
    QCOMPARE(s.stored("sidebar"), std::optional<QString>(QStringLiteral("224")));
    QTest::mouseDClick(s.splitter("splitter-sidebar"), Qt::LeftButton);
    QCOMPARE(s.row()->sidebar()->width(), 250);
    QCOMPARE(s.stored("sidebar"), std::optional<QString>(QStringLiteral("250")));

    // The assistant's splitter: to the left widens the panel; a double click stores 400 even
    // when the panel already is 400 wide.
    s.rig.state->assistant().toggleAssistant();
    deliverQueued();
    QVERIFY(s.row()->fit().assistantDocked);
    QTest::mouseDClick(s.splitter("splitter-ai"), Qt::LeftButton);
    QCOMPARE(s.stored("ai"), std::optional<QString>(QStringLiteral("400")));
    // Room for the wider panel: at 480 the row needs 250 + 540 + 480 + 380 + 21 = 1671, so in the
    // old 1600 px the panel could not stay docked.
    s.window.resize(1900, 900);
    deliverQueued();
    // The panel lies to the right of its splitter, so the sign is turned round: 80 px to the left
    // makes 400 into 480.
    drag(s.splitter("splitter-ai"), -80);
    QCOMPARE(s.shell->assistantPanel()->width(), 480);
    QCOMPARE(s.stored("ai"), std::optional<QString>(QStringLiteral("480")));

    // A click is no drag: nothing is stored anew. Cleared through the store's writer, behind the
    // widths still on their way there.
    s.rig.state->settings().setValue(QStringLiteral("ui.w_list"), std::nullopt);
    // Waits until the removal has reached the store. Without it the check after the click could
    // pass or fail on the old value.
    QTRY_COMPARE(s.stored("list"), std::nullopt);
    // A press and a release with no move between them. The setting is empty at this point, so any
    // store on release would show up as a value.
    QTest::mouseClick(s.splitter("splitter-list"), Qt::LeftButton);
    QCOMPARE(s.stored("list"), std::nullopt);
}

// A splitter alone, with no pane row behind it: the callbacks only record, so nothing moves the
// strip or clamps its distance while it is dragged.
void TestUiShell::splitterFlagsFollowThePointer()
{
    std::vector<QString> calls;
    // Starts as true, so that the check further down also fails if the end of the drag is never
    // reported.
    bool draggingAtEnd = true;
    PaneSplitter *splitter = nullptr;
    PaneSplitter::Callbacks callbacks;
    callbacks.dragged = [&](double dx) { calls.push_back(QStringLiteral("drag %1").arg(dx)); };
    callbacks.dragEnded = [&] {
        draggingAtEnd = splitter->dragging();
        calls.push_back(QStringLiteral("end"));
    };
    callbacks.doubleTapped = [&] { calls.push_back(QStringLiteral("double")); };
    QWidget window;
    applyTheme(&window, buildTheme(Brightness::light));
    splitter = new PaneSplitter(QStringLiteral("splitter-list"), callbacks, &window);
    splitter->setGeometry(100, 0, 7, 300);
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(splitter->cursor().shape(), Qt::SplitHCursor);
    QCOMPARE(splitter->width(), 7);

    QEnterEvent enter(QPointF(3, 10), QPointF(3, 10), QPointF(103, 10));
    QApplication::sendEvent(splitter, &enter);
    QVERIFY(splitter->hovered());
    drag(splitter, 20);
    QVERIFY(!splitter->dragging());
    QVERIFY(!draggingAtEnd); // cleared before the end is reported
    QCOMPARE(calls.back(), QStringLiteral("end"));
    // Sums the reported distances instead of expecting a fixed list of calls: dragged gives the
    // distance since the last report, and how 20 px are split up is left open. mid(5) cuts off
    // "drag ".
    double total = 0;
    for (const QString &call : calls)
        if (call.startsWith(QStringLiteral("drag ")))
            total += call.mid(5).toDouble();
    QCOMPARE(total, 20.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(splitter, &leave);
    QVERIFY(!splitter->hovered());
    calls.clear();
    QTest::mouseDClick(splitter, Qt::LeftButton);
    QCOMPARE(calls, std::vector<QString>{QStringLiteral("double")});
}

// The same limit as in the fitting table, now on real widgets: 1400 is below the 1451 px needed to
// dock, 1500 above it. One open panel goes from floating to docked by the resize alone.
void TestUiShell::assistantDocksOrFloats()
{
    PaneShellRig s;
    s.account();
    s.start({1400, 900});
    QVERIFY(!s.shell->assistantPanel());
    QTest::keyClick(s.shell->working(), Qt::Key_J, Qt::ControlModifier);
    deliverQueued();
    QVERIFY(s.rig.state->assistant().assistantOpen());
    // 1,451 pixels would be needed to dock it.
    QVERIFY(s.row()->fit().assistantFloating);
    QVERIFY(s.splitter("splitter-ai")->isHidden());
    QWidget *panel = s.shell->assistantPanel();
    QCOMPARE(panel->width(), 400);
    // The panel's last pixel column is the last one of the row: it floats flush with the right
    // edge.
    QCOMPARE(panel->mapTo(s.row(), QPoint(panel->width() - 1, 0)).x(), s.row()->width() - 1);
    QCOMPARE(panel->height(), s.row()->height());
    // Raised at elevation 12: its shadow lies around it and fades softly on every side.
    auto *shadow = s.row()->findChild<QWidget *>(QStringLiteral("assistant-shadow"));
    QVERIFY(shadow && shadow->isVisible());
    const int m = kElevationShadowMargin;
    // The shadow widget is the panel's rectangle in the row's coordinates, grown by the margin on
    // all four sides.
    QCOMPARE(shadow->geometry(), QRect(panel->mapTo(s.row(), QPoint(0, 0)), panel->size()).adjusted(-m, -m, m, m));
    // Checked on a picture of its own with a known size: the 200 x 300 body begins at (m, m), so x
    // = m - 2 lies just left of it, x = m + 201 just right of it and y = m + 302 just below.
    const QImage image = elevationShadow(QSize(200, 300), Qt::black);
    const auto alphaAt = [&image](int x, int y) { return qAlpha(image.pixel(x, y)); };
    const int middle = m + 150;
    QVERIFY(alphaAt(m - 2, middle) > alphaAt(m - 12, middle) && alphaAt(m - 12, middle) > alphaAt(2, middle));
    QVERIFY(alphaAt(m + 201, middle) > alphaAt(m + 212, middle));
    QVERIFY(alphaAt(m + 100, m - 2) > 0);
    QVERIFY(alphaAt(m + 100, m + 302) > alphaAt(m + 100, m - 2)); // the light comes from above
    QVERIFY(alphaAt(m - 2, middle) < 128);                           // a soft shadow, no edge
    QCOMPARE(alphaAt(0, 0), 0);
    s.window.resize(1500, 900);
    deliverQueued();
    QVERIFY(s.row()->fit().assistantDocked);
    QVERIFY(!s.splitter("splitter-ai")->isHidden());
    // Sidebar, list and panel with three splitters of 7 leave 1500 - 1071 = 429 for the reader,
    // the value of the table's 1500 row.
    QCOMPARE(s.shell->readerPane()->width(), 1500 - 250 - 7 - 400 - 7 - 7 - 400);
}

// The panel is made when the assistant opens: a question half typed goes when it closes. Closed
// by Ctrl+J while the focus is inside it, the window's keys still act.
void TestUiShell::assistantIsMadeAnewWhenOpened()
{
    PaneShellRig s;
    s.account();
    s.start({1600, 900});
    s.rig.state->assistant().toggleAssistant();
    deliverQueued();
    // A QPointer turns null when the panel is destroyed, which is how the test sees that it is
    // really gone and not just hidden. A plain pointer would dangle here.
    QPointer<AssistantPanel> first = s.shell->assistantPanel();
    QVERIFY(first && first->isVisible());
    auto *input = first->findChild<QPlainTextEdit *>(QStringLiteral("ai-input"));
    input->setPlainText(QStringLiteral("Geçen hafta gelen teklif"));
    // Ctrl+J from inside the panel closes it; the focus stays in the working screen.
    auto *close = first->findChild<QToolButton *>(QStringLiteral("ai-close"));
    close->setFocus(Qt::TabFocusReason);
    QTest::keyClick(close, Qt::Key_J, Qt::ControlModifier);
    deliverQueued();
    QVERIFY(!s.rig.state->assistant().assistantOpen());
    QTRY_VERIFY(!first);
    QVERIFY(!s.shell->assistantPanel());
    QVERIFY(s.shell->working()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == s.shell->working());

    // Sent to whatever holds the focus now, as a real key would be. If the focus had gone with the
    // panel, there would be no widget to send it to.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_J, Qt::ControlModifier);
    deliverQueued();
    QPointer<AssistantPanel> again = s.shell->assistantPanel();
    QVERIFY(again && again->isVisible());
    QVERIFY(again->findChild<QPlainTextEdit *>(QStringLiteral("ai-input"))->toPlainText().isEmpty());
    // Its own close button goes as well, once its click is over.
    again->findChild<QToolButton *>(QStringLiteral("ai-close"))->click();
    deliverQueued();
    QTRY_VERIFY(!again);
    QVERIFY(!s.rig.state->assistant().assistantOpen());
}

void TestUiShell::welcomeScreenHasNoShortcuts()
{
    PaneShellRig s;
    s.start();
    QVERIFY(s.shell->welcome() && s.shell->welcome()->isVisible());
    QVERIFY(!s.shell->working());
    // Each key has its own check below: F5 a sync, Ctrl+N a compose window, Ctrl+K the palette, F1
    // the settings, Ctrl+B the hidden sidebar. A key added here needs a check of its own.
    for (const auto &[key, modifiers] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_F5, {}}, {Qt::Key_N, Qt::ControlModifier}, {Qt::Key_K, Qt::ControlModifier},
             {Qt::Key_F1, {}}, {Qt::Key_B, Qt::ControlModifier}})
        QTest::keyClick(s.shell->welcome(), Qt::Key(key), modifiers);
    deliverQueued();
    QVERIFY(s.services.composes.isEmpty());
    QCOMPARE(s.services.palettes, 0);
    QVERIFY(s.services.settingsSections.isEmpty());
    QVERIFY(!s.rig.state->settings().sidebarHidden());
    QCOMPARE(s.rig.fake.calls(FakeMailBackend::Op::sync), 0);

    // The first account switches to the working screen by itself, which takes the focus.
    s.account();
    wait(s.rig.state->list().refresh());
    deliverQueued();
    QVERIFY(s.shell->working() && s.shell->working()->isVisible());
    QVERIFY(s.shell->working()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == s.shell->working());
}

void TestUiShell::shortcutsAct()
{
    PaneShellRig s;
    const Account account = s.account();
    const qint64 id = s.rig.addMail(*account.id, QStringLiteral("Teklif"));
    s.start();

    // Without an open mail the replies do nothing.
    s.key(Qt::Key_R, Qt::ControlModifier);
    QVERIFY(s.services.composes.isEmpty());
    s.key(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(s.services.composes.size(), 1);
    QVERIFY(!s.services.composes[0].replyTo);

    wait(s.rig.state->actions().open(s.rig.mail(id)));
    s.shell->working()->setFocus();
    s.key(Qt::Key_R, Qt::ControlModifier);
    s.key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    // One from Ctrl+N and one from each reply. If Ctrl+Shift+R also fired the binding of Ctrl+R,
    // there would be four.
    QCOMPARE(s.services.composes.size(), 3);
    QCOMPARE(s.services.composes[1].replyTo->id, id);
    QVERIFY(!s.services.composes[1].replyAll);
    QVERIFY(s.services.composes[2].replyAll); // Ctrl+Shift+R is not Ctrl+R as well
    // Alt held: no binding fires.
    s.key(Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(s.services.composes.size(), 3);

    s.key(Qt::Key_F1);
    QCOMPARE(s.services.settingsSections, QList<SettingsSection>{SettingsSection::shortcuts});
    s.key(Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(s.services.palettes, 1);
    s.key(Qt::Key_J, Qt::ControlModifier);
    QVERIFY(s.rig.state->assistant().assistantOpen());
    s.key(Qt::Key_J, Qt::ControlModifier);
    QVERIFY(!s.rig.state->assistant().assistantOpen());

    s.key(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), s.shell->topBar()->searchField());
    // Ctrl+F has left the focus in the search field; the next keys are meant for the working
    // screen again.
    s.shell->working()->setFocus();

    s.key(Qt::Key_F5);
    QTRY_COMPARE(s.rig.fake.calls(FakeMailBackend::Op::sync), 1);

    s.rig.state->list().toggleCheck(s.rig.mail(id));
    QVERIFY(!s.rig.state->list().checked().isEmpty());
    s.key(Qt::Key_Escape);
    QVERIFY(s.rig.state->list().checked().isEmpty());
}

void TestUiShell::deleteTrashesCheckedOrOpenMail()
{
    PaneShellRig s;
    const Account account = s.account();
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i)
        ids << s.rig.addMail(*account.id, QStringLiteral("Mail %1").arg(i));
    s.start();
    wait(s.rig.state->list().selectSource(ListSource::ofView(SmartView::inbox)));
    QCOMPARE(s.rig.state->list().mails().size(), 5);

    // Nothing checked, nothing open: nothing.
    s.key(Qt::Key_Delete);
    QCOMPARE(s.rig.fake.calls(FakeMailBackend::Op::trash), 0);

    // Three checked and one other open: the three go.
    wait(s.rig.state->actions().open(s.rig.mail(ids[4])));
    // Mails 0 to 2 are checked, 4 is open and 3 is neither. Exactly three trash calls then show
    // that checked mails go before the open one, which stays.
    for (int i = 0; i < 3; ++i)
        s.rig.state->list().toggleCheck(s.rig.mail(ids[i]));
    s.shell->working()->setFocus();
    s.key(Qt::Key_Delete);
    QTRY_COMPARE(s.rig.fake.calls(FakeMailBackend::Op::trash), 3);
    // Has to be waited for: while mails are still checked, the next Delete would be about them and
    // not about the open mail.
    QTRY_VERIFY(s.rig.state->list().checked().isEmpty());

    // None checked: the open mail goes.
    s.key(Qt::Key_Delete);
    QTRY_COMPARE(s.rig.fake.calls(FakeMailBackend::Op::trash), 4);
}

void TestUiShell::ctrlKReachesThePaletteFromTheSearchField()
{
    PaneShellRig s;
    s.account();
    s.start();
    QLineEdit *field = s.shell->topBar()->searchField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("fatura"));
    // The cursor has to stand at the start for both keys to prove something. A field that took
    // Ctrl+K as "delete to the end of the line" would lose the whole word there, while at the end
    // nothing would change; and Delete has the "f" in front of it.
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    deliverQueued();
    QCOMPARE(s.services.palettes, 1);
    QCOMPARE(field->text(), QStringLiteral("fatura")); // the field did not take the key
    // Delete in the field edits the text and trashes nothing.
    QTest::keyClick(field, Qt::Key_Delete);
    deliverQueued();
    QCOMPARE(field->text(), QStringLiteral("atura"));
    QCOMPARE(s.rig.fake.calls(FakeMailBackend::Op::trash), 0);
}

void TestUiShell::hidingTheSidebarDropsItsState()
{
    PaneShellRig s;
    s.account();
    s.start();
    QPointer<QWidget> first = s.row()->sidebar();
    QVERIFY(first);
    s.key(Qt::Key_B, Qt::ControlModifier);
    // Deferred deletions normally wait for the event loop. Sending them here lets the next lines
    // check at once that the sidebar is destroyed, not merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(s.rig.state->settings().sidebarHidden());
    QVERIFY(!first);
    QVERIFY(!s.row()->sidebar());
    QVERIFY(s.splitter("splitter-sidebar")->isHidden());
    // The list begins at the row's left edge, so neither the sidebar nor its splitter leaves a
    // gap.
    QCOMPARE(s.shell->listPane()->x(), 0);
    // The top bar's show button brings a new one; its own hide button takes it away again.
    auto *show = s.shell->topBar()->findChild<QToolButton *>(QStringLiteral("top-show-sidebar"));
    QVERIFY(show && show->isVisible());
    QTest::mouseClick(show, Qt::LeftButton);
    deliverQueued();
    QVERIFY(!s.rig.state->settings().sidebarHidden());
    QPointer<QWidget> second = s.row()->sidebar();
    QVERIFY(second && second != first);
    QCOMPARE(second->width(), 250);
    auto *hide = second->findChild<QToolButton *>(QStringLiteral("sidebar-hide"));
    QVERIFY(hide);
    QTest::mouseClick(hide, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(s.rig.state->settings().sidebarHidden());
    QVERIFY(!second);
    QCOMPARE(s.shell->listPane()->x(), 0);
}

void TestUiShell::errorBarComesAndGoes()
{
    PaneShellRig s;
    s.account();
    s.start();
    QVERIFY(s.shell->errorBar()->isHidden());
    s.rig.state->bars().setErrorText(QStringLiteral("Senkronizasyon başarısız\nayrıntı 1\nayrıntı 2"));
    wait(s.rig.state->list().refresh()); // notifies what was marked
    deliverQueued();
    QVERIFY(s.shell->errorBar()->isVisible());
    QTRY_VERIFY(s.shell->errorBar()->geometry().bottom() < s.shell->topBar()->y()); // above the top bar
    s.rig.state->bars().setError();
    deliverQueued();
    QVERIFY(s.shell->errorBar()->isHidden());
}

// Uses a real MainWindow where the other tests have recording services, because the palette and
// the dialog must really open here. The window refers to the rig's state, so it is declared after
// the rig and destroyed before it.
void TestUiShell::mainWindowShowsNotices()
{
    StateRig rig;
    rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr"));
    rig.start();
    MainWindow window(*rig.state);
    applyTheme(&window, buildTheme(Brightness::light));
    window.resize(1200, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    deliverQueued();
    auto *notice = window.findChild<QLabel *>(QStringLiteral("window-notice"));
    QVERIFY(notice && notice->isHidden());
    window.showNotice(QStringLiteral("Taslak kaydedildi."));
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("Taslak kaydedildi."));
    QVERIFY(notice->geometry().bottom() < window.height() && notice->x() > 0);
    QVERIFY(window.grab().save(screenshotDir() + QStringLiteral("/window-notice-light.png")));
    // A confirmation ("Kopyalandı") stays for its shorter time, at the shipped timings.
    const ScreenTimings scaledTimings = ScreenTimings::current();
    // The timings are shared by the whole program, and a default ScreenTimings holds the unscaled
    // ones. The earlier values are kept and put back below for the tests that follow.
    ScreenTimings::setCurrent(ScreenTimings());
    auto *timer = notice->findChild<QTimer *>();
    window.showNotice(QStringLiteral("Kopyalandı"), NoticeLength::confirmation);
    QCOMPARE(timer->interval(), 2000);
    window.showNotice(QStringLiteral("Kaydedildi"));
    QCOMPARE(timer->interval(), 4000);
    ScreenTimings::setCurrent(scaledTimings);
    // The palette opens once, however often it is asked for; the call ends when it closes.
    auto first = window.showCommandPalette(&window);
    auto second = window.showCommandPalette(&window);
    deliverQueued();
    QCOMPARE(window.findChildren<WindowOverlay *>().size(), 1);
    // The second call is over at once because a palette is already open; the first stays pending
    // until Esc closes it.
    QVERIFY(second.isReady());
    QVERIFY(!first.isReady());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    wait(std::move(first));
    // The settings dialog opens once, at the section asked for; Esc closes it.
    auto settings = window.showSettingsDialog(&window, SettingsSection::general);
    auto again = window.showSettingsDialog(&window, SettingsSection::accounts);
    deliverQueued();
    QVERIFY(again.isReady());
    QCOMPARE(window.findChildren<SettingsDialog *>().size(), 1);
    // Still the section of the first call: asking for the accounts while the dialog is open
    // neither opens a second one nor changes its page.
    QCOMPARE(window.findChild<SettingsDialog *>()->model().index(), int(SettingsSection::general));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    wait(std::move(settings));
}

void TestUiShell::screenshots()
{
    // The welcome rig has a block of its own, so its window is gone before the one with the
    // mailbox is built.
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString suffix = brightness == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        {
            PaneShellRig s;
            s.start({1480, 900}, brightness);
            QVERIFY(s.window.grab().save(screenshotDir() + QStringLiteral("/welcome") + suffix + QStringLiteral(".png")));
        }
        PaneShellRig s;
        const StoredMailbox box = storeMailbox(*s.rig.db, 400);
        s.rig.now = QDateTime::currentMSecsSinceEpoch();
        s.start({1480, 900}, brightness);
        wait(s.rig.state->actions().open(s.rig.mail(box.threadMail)));
        QTRY_VERIFY(bodySettled(s.shell->readerPane())); // the body's layout runs in slices
        QVERIFY(s.window.grab().save(screenshotDir() + QStringLiteral("/window") + suffix + QStringLiteral(".png")));
        s.rig.state->assistant().toggleAssistant();
        deliverQueued();
        QTRY_VERIFY(bodySettled(s.shell->readerPane())); // narrower: the body fits again
        QVERIFY(s.window.grab().save(screenshotDir() + QStringLiteral("/window-assistant") + suffix + QStringLiteral(".png")));
        // From 1480 px, above the 1451 needed to dock, to 1300, below it: the open panel starts to
        // float and the reader widens from 409 to 636, so its body has to be laid out again before
        // the picture.
        s.window.resize(1300, 900);
        deliverQueued();
        QTRY_VERIFY(bodySettled(s.shell->readerPane()));
        QVERIFY(s.window.grab().save(screenshotDir() + QStringLiteral("/window-assistant-floating") + suffix + QStringLiteral(".png")));
    }
}

QTEST_MAIN(TestUiShell)
#include "test_ui_shell.moc"
