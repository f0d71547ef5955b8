// The window's commands and its overlays on the working screen, offscreen: the keys of the
// commands, the palette's entries and the tooltips read from the same actions, states from the
// state; an overlay keeps the focus, stacks and leaves the screen behind inert. Screenshots of the
// palette and of two stacked overlays over the working screen, both themes, in
// <build>/screenshots/ui-shell/.
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/commands/window_commands.h"
#include "ui/list/mail_list_pane.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/palette/command_palette.h"
#include "ui/palette/palette_view_model.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/pane_row.h"
#include "ui/shell/top_bar.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/confirm_overlay.h"
#include "ui/widgets/window_overlay.h"
#include "support/test_paths.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString screenshotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

// The shell with one account and two mails in a themed window; the working screen has the focus.
struct CommandsRig {
    StateRig rig;
    QWidget window;
    RecordingWindowServices services;
    MailHtmlEngine engine;
    HomeShell *shell = nullptr;
    qint64 mail = 0;

    explicit CommandsRig(Brightness brightness = Brightness::light)
    {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornekfirma.com.tr"));
        mail = rig.addMail(*account.id, QStringLiteral("Teklif"));
        rig.addMail(*account.id, QStringLiteral("Toplantı notları"));
        rig.start();
        wait(rig.state->list().selectSource(ListSource::ofView(SmartView::inbox)));
        applyTheme(&window, buildTheme(brightness));
        window.resize(1280, 800);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        shell = new HomeShell(*rig.state, services, engine, &window);
        layout->addWidget(shell);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not exposed");
        window.activateWindow();
        deliverQueued();
    }

    ~CommandsRig()
    {
        // Overlays still open end before the window and the state go.
        while (WindowOverlay *top = WindowOverlay::topOf(&window))
            top->done(0);
        deliverQueued();
    }

    WindowCommands &commands() const { return *shell->commands(); }
    QAction *action(const char *id) const { return commands().action(QString::fromLatin1(id)); }
    QWidget *focus() const { return QApplication::focusWidget(); }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus() ? focus() : shell->working(), Qt::Key(key), modifiers);
        deliverQueued();
    }

    // A question in the window, awaited by the returned task.
    QCoro::Task<bool> ask(const QString &key)
    {
        ConfirmRequest request;
        request.title = QStringLiteral("Dosya açılsın mı?");
        request.text = QStringLiteral("\"fatura.exe\" bir program olabilir.");
        request.acceptText = QStringLiteral("Yine de aç");
        request.key = key;
        return confirmInWindow(shell, std::move(request));
    }

    template <typename T>
    T *find(const QString &name) const
    {
        T *found = window.findChild<T *>(name);
        if (!found)
            qFatal("no widget %s", qPrintable(name));
        return found;
    }
};

} // namespace

class TestUiShellCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyKeyOnceInTheTable();
    void paletteAndTooltipsReadTheActions();
    void statesFollowTheState();
    void overlayKeepsTheFocus();
    void overlaysStack();
    void screenBehindIsInert();
    void screenshots();
};

void TestUiShellCommands::everyKeyOnceInTheTable()
{
    CommandsRig c;
    // The main window's keys, each on exactly one command; the other commands have none.
    const QHash<QString, QString> expected{
        {QStringLiteral("compose"), QStringLiteral("Ctrl+N")},      {QStringLiteral("sync"), QStringLiteral("F5")},
        {QStringLiteral("palette"), QStringLiteral("Ctrl+K")},      {QStringLiteral("assistant"), QStringLiteral("Ctrl+J")},
        {QStringLiteral("sidebar"), QStringLiteral("Ctrl+B")},      {QStringLiteral("search"), QStringLiteral("Ctrl+F")},
        {QStringLiteral("shortcuts"), QStringLiteral("F1")},        {QStringLiteral("trash"), QStringLiteral("Del")},
        {QStringLiteral("reply"), QStringLiteral("Ctrl+R")},        {QStringLiteral("reply-all"), QStringLiteral("Ctrl+Shift+R")},
        {QStringLiteral("clear-checks"), QStringLiteral("Esc")},
    };
    QHash<QString, QString> bound;
    QSet<QString> ids;
    for (const CommandInfo &info : c.commands().list()) {
        QVERIFY2(!ids.contains(info.id), qPrintable(info.id));
        ids.insert(info.id);
        QVERIFY2(!info.text.isEmpty(), qPrintable(info.id));
        if (!info.keys.isEmpty())
            bound.insert(info.id, info.keys.toString(QKeySequence::PortableText));
    }
    QCOMPARE(bound, expected);
    QCOMPARE(QSet<QString>(bound.cbegin(), bound.cend()).size(), bound.size());
    // Each action lives on the working screen and acts only while the focus is inside it.
    for (QAction *action : c.commands().actions()) {
        QCOMPARE(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        QVERIFY(c.shell->working()->actions().contains(action));
        QCOMPARE(action->objectName().isEmpty(), false);
    }
}

void TestUiShellCommands::paletteAndTooltipsReadTheActions()
{
    CommandsRig c;
    wait(c.rig.state->actions().open(c.rig.mail(c.mail)));
    deliverQueued();

    // Every palette entry with keys shows the keys of the action of the same text.
    PaletteViewModel palette(*c.rig.state, c.commands());
    const auto keysOf = [&](const QString &title) {
        for (const PaletteItem &item : palette.commands())
            if (item.title == title)
                return item.shortcut;
        return QStringLiteral("(none)");
    };
    int withKeys = 0;
    for (const PaletteItem &item : palette.commands()) {
        if (item.shortcut.isEmpty())
            continue;
        ++withKeys;
        const auto actions = c.commands().actions();
        const auto same = std::find_if(actions.begin(), actions.end(), [&](QAction *a) { return a->text() == item.title; });
        QVERIFY2(same != actions.end(), qPrintable(item.title));
        QCOMPARE(item.shortcut, WindowCommands::keysText(*same));
    }
    QCOMPARE(withKeys, 8); // replies, delete, new mail, sync, assistant, sidebar, shortcuts
    QCOMPARE(keysOf(QStringLiteral("Tümünü yanıtla")), QStringLiteral("Ctrl+Shift+R"));
    QCOMPARE(keysOf(QStringLiteral("Sil")), QStringLiteral("Delete")); // as the shortcuts list writes it

    struct Tip {
        const char *widget;
        QString text;
    };
    const QList<Tip> tips{
        {"top-sync", QStringLiteral("Şimdi eşitle (F5)")},
        {"top-palette", QStringLiteral("Komut paleti (Ctrl+K)")},
        {"top-ai", QStringLiteral("Tolvi AI (Ctrl+J)")},
        {"top-show-sidebar", QStringLiteral("Kenar çubuğunu göster (Ctrl+B)")},
        {"sidebar-hide", QStringLiteral("Kenar çubuğunu gizle (Ctrl+B)")},
        {"sidebar-compose", QStringLiteral("Yeni mail (Ctrl+N)")},
    };
    for (const Tip &tip : tips)
        QCOMPARE(c.find<QAbstractButton>(QString::fromLatin1(tip.widget))->toolTip(), tip.text);
    QCOMPARE(c.find<QWidget>(QStringLiteral("palette-hint"))->accessibleName(), QStringLiteral("Komut ara (Ctrl+K)"));
    QVERIFY(c.shell->topBar()->searchField()->placeholderText().endsWith(QStringLiteral("   (Ctrl+F)")));

    // Keys given to an action show wherever it is named.
    c.action("sync")->setShortcut(QKeySequence(Qt::Key_F6));
    c.action("reply")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(c.find<QAbstractButton>(QStringLiteral("top-sync"))->toolTip(), QStringLiteral("Şimdi eşitle (F6)"));
    QCOMPARE(keysOf(QStringLiteral("Şimdi senkronize et")), QStringLiteral("F6"));
    QCOMPARE(keysOf(QStringLiteral("Yanıtla")), QStringLiteral("Ctrl+Y"));
    c.shell->working()->setFocus();
    c.key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(c.services.composes.size(), 1);
    QCOMPARE(c.services.composes[0].replyTo->id, c.mail);
    QCOMPARE(c.services.contexts.last().data(), c.shell->working());
}

void TestUiShellCommands::statesFollowTheState()
{
    CommandsRig c;
    AppState &state = *c.rig.state;
    const auto enabled = [&](const char *id) { return c.action(id)->isEnabled(); };
    QVERIFY(!enabled("reply") && !enabled("reply-all") && !enabled("forward") && !enabled("trash"));
    QVERIFY(enabled("compose") && enabled("clear-checks"));
    PaletteViewModel palette(state, c.commands());
    QCOMPARE(palette.commands().first().title, QStringLiteral("Yeni mail")); // no entries of an open mail

    state.list().toggleCheck(c.rig.mail(c.mail));
    deliverQueued();
    QVERIFY(enabled("trash") && !enabled("reply"));
    state.list().clearChecks();
    deliverQueued();
    QVERIFY(!enabled("trash"));

    wait(state.actions().open(c.rig.mail(c.mail)));
    deliverQueued();
    QVERIFY(enabled("reply") && enabled("reply-all") && enabled("forward") && enabled("trash"));
    QCOMPARE(c.action("flag")->text(), QStringLiteral("Bayrakla"));
    wait(state.actions().toggleFlag(*state.list().selected()));
    deliverQueued();
    QCOMPARE(c.action("flag")->text(), QStringLiteral("Bayrağı kaldır"));

    // The assistant's checked state and text follow the state, whoever toggles it.
    auto *top = c.find<QToolButton>(QStringLiteral("top-ai"));
    c.key(Qt::Key_J, Qt::ControlModifier);
    QVERIFY(state.assistant().assistantOpen());
    QVERIFY(c.action("assistant")->isChecked() && top->isChecked());
    QCOMPARE(c.action("assistant")->text(), QStringLiteral("Tolvi AI panelini kapat"));
    state.assistant().toggleAssistant();
    deliverQueued();
    QVERIFY(!c.action("assistant")->isChecked() && !top->isChecked());
    top->click();
    deliverQueued();
    QVERIFY(state.assistant().assistantOpen() && top->isChecked());
}

void TestUiShellCommands::overlayKeepsTheFocus()
{
    CommandsRig c;
    auto asking = c.ask(QStringLiteral("risky"));
    auto *cancel = c.find<QPushButton>(QStringLiteral("risky_cancel"));
    auto *accept = c.find<QPushButton>(QStringLiteral("risky_accept"));
    QCOMPARE(c.focus(), cancel);
    // Tab and Shift+Tab go round the panel's two buttons, never out of it.
    const QList<std::pair<Qt::KeyboardModifiers, QPushButton *>> steps{
        {Qt::NoModifier, accept}, {Qt::NoModifier, cancel}, {Qt::NoModifier, accept},
        {Qt::ShiftModifier, cancel}, {Qt::ShiftModifier, accept}};
    for (const auto &[modifiers, next] : steps) {
        c.key(Qt::Key_Tab, modifiers);
        QCOMPARE(c.focus(), next);
    }
    // Focus moved behind the overlay by code comes back to where it was.
    c.shell->listPane()->setFocus();
    QCOMPARE(c.focus(), accept);
    c.key(Qt::Key_Space);
    QVERIFY(wait(std::move(asking)));
}

void TestUiShellCommands::overlaysStack()
{
    CommandsRig c;
    QLineEdit *search = c.shell->topBar()->searchField();
    search->setFocus();
    auto first = c.ask(QStringLiteral("first"));
    auto *firstAccept = c.find<QPushButton>(QStringLiteral("first_accept"));
    c.key(Qt::Key_Tab);
    QCOMPARE(c.focus(), firstAccept);
    auto second = c.ask(QStringLiteral("second"));
    QCOMPARE(WindowOverlay::topOf(&c.window), c.find<QWidget>(QStringLiteral("second_dialog"))->parentWidget());
    QCOMPARE(c.focus(), c.find<QPushButton>(QStringLiteral("second_cancel")));
    // Tab stays in the top one.
    c.key(Qt::Key_Tab);
    c.key(Qt::Key_Tab);
    QCOMPARE(c.focus(), c.find<QPushButton>(QStringLiteral("second_cancel")));

    // Esc closes the top one only; the focus goes back to where it was in the one below.
    c.key(Qt::Key_Escape);
    QVERIFY(!wait(std::move(second)));
    QVERIFY(!first.isReady());
    QCOMPARE(c.focus(), firstAccept);
    c.key(Qt::Key_Escape);
    QVERIFY(!wait(std::move(first)));
    QCOMPARE(c.focus(), search);
    QVERIFY(!WindowOverlay::topOf(&c.window));
}

void TestUiShellCommands::screenBehindIsInert()
{
    CommandsRig c;
    AppState &state = *c.rig.state;
    auto *overlay = new WindowOverlay(c.shell, OverlayOptions{.closeOnOutsideClick = false, .closeOnEscape = false});
    auto *panel = new QPushButton(QStringLiteral("Tamam"));
    QObject::connect(panel, &QPushButton::clicked, overlay, [overlay] { overlay->done(1); });
    overlay->setContent(panel);
    auto open = overlay->open();

    // No key of the working screen fires, also with the focus pushed behind the overlay.
    c.shell->listPane()->setFocus();
    QCOMPARE(c.focus(), panel);
    for (const auto &[key, modifiers] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_N, Qt::ControlModifier}, {Qt::Key_B, Qt::ControlModifier}, {Qt::Key_K, Qt::ControlModifier}})
        c.key(key, modifiers);
    QVERIFY(c.services.composes.isEmpty());
    QCOMPARE(c.services.palettes, 0);
    QVERIFY(!state.settings().sidebarHidden());
    // A click on the sync button's place lands on the backdrop; Esc and the click do not close it.
    auto *sync = c.find<QToolButton>(QStringLiteral("top-sync"));
    const QPoint onSync = sync->mapTo(&c.window, sync->rect().center());
    QCOMPARE(c.window.childAt(onSync), overlay);
    QTest::mouseClick(c.window.windowHandle(), Qt::LeftButton, {}, onSync);
    c.key(Qt::Key_Escape);
    deliverQueued();
    QVERIFY(!open.isReady());
    QCOMPARE(c.rig.fake.calls(FakeMailBackend::Op::sync), 0);

    c.key(Qt::Key_Space);
    QCOMPARE(wait(std::move(open)), 1);
    // Closed: the keys act again where the focus went back.
    QVERIFY(c.shell->working()->isAncestorOf(c.focus()) || c.focus() == c.shell->working());
    c.key(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(c.services.composes.size(), 1);
}

void TestUiShellCommands::screenshots()
{
    for (Brightness brightness : {Brightness::light, Brightness::dark}) {
        const QString theme = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        CommandsRig c(brightness);
        wait(c.rig.state->actions().open(c.rig.mail(c.mail)));
        deliverQueued();
        auto palette = showCommandPalette(c.shell, *c.rig.state, c.commands());
        QTest::keyClicks(c.focus(), QStringLiteral("ya"));
        deliverQueued();
        QVERIFY(c.window.grab().save(screenshotDir() + QStringLiteral("/commands-palette-") + theme + QStringLiteral(".png")));
        // A question over the palette: one backdrop more, the palette dimmed below it.
        auto asking = c.ask(QStringLiteral("risky"));
        deliverQueued();
        QVERIFY(c.window.grab().save(screenshotDir() + QStringLiteral("/commands-stacked-") + theme + QStringLiteral(".png")));
        c.key(Qt::Key_Escape);
        QVERIFY(!wait(std::move(asking)));
        QVERIFY(!palette.isReady());
        c.key(Qt::Key_Escape);
        wait(std::move(palette));
    }
}

QTEST_MAIN(TestUiShellCommands)
#include "test_ui_shell_commands.moc"
