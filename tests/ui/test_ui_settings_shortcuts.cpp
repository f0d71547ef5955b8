// The keyboard shortcuts section over the window's command registry, offscreen: every command
// with keys listed once under its group with the keys of its action (a changed key shows in the
// next section made), and screenshots of both themes in <build>/screenshots/settings/.
#include "state/state_rig.h"
#include "support/recording_window_services.h"
#include "ui/commands/window_commands.h"
#include "ui/screen_timings.h"
#include "ui/settings/settings_sections.h"
#include "ui/settings/shortcuts_tab.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "support/test_paths.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Hosts the shortcuts section in a real window over a live command registry and checks what it
// lists. Each test builds its own rig, whose constructor starts the state, makes the commands and
// then the first section through the same remake() that tests call after changing keys. Checks
// read both the section's view model, for groups and order, and its labels, for the text shown.
// The keys come from the registry's actions, so those actions are the state shared by the
// successive sections of one rig.
struct ShortcutsRig {
    StateRig rig;
    RecordingWindowServices services;
    // Declared after the state and the services, so it is destroyed before them: the widgets under
    // it go while what they refer to is still alive.
    QWidget window;
    QWidget *screen = nullptr;
    WindowCommands *commands = nullptr;
    QWidget *dialog = nullptr; // stands for the settings dialog's panel over the window
    ShortcutsTab *tab = nullptr;

    explicit ShortcutsRig(Brightness brightness = Brightness::light)
    {
        // setCurrent is static, so the zero timings apply beyond this rig; they are set before the
        // commands and the section are built.
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        rig.start();
        applyTheme(&window, buildTheme(brightness));
        window.resize(760, 620);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new QWidget(&window);
        commands = new WindowCommands(*rig.state, services, screen);
        dialog = new QWidget(&window);
        (new QVBoxLayout(dialog))->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(dialog);
        remake();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void remake()
    {
        // Null on the first call, where delete does nothing. Later the old section leaves the
        // layout with its deletion, so the dialog holds one section at a time.
        delete tab;
        SettingsWindowParts parts;
        parts.commands = commands;
        const SettingsEnvironment env{*rig.state, services, dialog, parts};
        // The cast gives null if the factory returns another kind of widget, which the check below
        // reports before the section is used.
        tab = qobject_cast<ShortcutsTab *>(makeShortcutsTab(env, dialog));
        QVERIFY(tab);
        dialog->layout()->addWidget(tab);
    }

    QString shownKeys(const QString &id) const
    {
        // Labels are found by object name, for example "shortcut-keys:sync". An id that isn't
        // listed gives an empty string, so a comparison with real keys fails instead of
        // dereferencing null.
        QLabel *cap = tab->findChild<QLabel *>(QStringLiteral("shortcut-keys:") + id);
        return cap ? cap->text() : QString();
    }

    void shot(Brightness brightness)
    {
        deliverQueued();
        const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
        // Saving an image doesn't create missing folders, so the path is made first; an existing
        // one is fine.
        QDir().mkpath(dir);
        QVERIFY(window.grab().save(
            QStringLiteral("%1/shortcuts-%2.png").arg(dir, brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }
};

} // namespace

class TestUiSettingsShortcuts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsTheRegistry();
    void followsTheActionsKeys();
    void screenshots_data();
    void screenshots();
};

void TestUiSettingsShortcuts::listsTheRegistry()
{
    ShortcutsRig r;
    const QList<ShortcutGroup> groups = r.tab->viewModel().groups();
    QStringList titles;
    QStringList listedIds;
    for (const ShortcutGroup &group : groups) {
        titles << group.title;
        for (const ShortcutLine &line : group.lines)
            listedIds << line.id;
    }
    // Also guards the indexing below: a failed comparison leaves the test, so groups[3] is reached
    // only with four groups.
    QCOMPARE(titles, (QStringList{QStringLiteral("Genel"), QStringLiteral("Liste ve okuma"), QStringLiteral("Yazma"), QStringLiteral("Tolvi AI")}));
    // The editors' keys follow the window's commands, as the desktop writes them.
    QCOMPARE(groups[2].lines.value(0).keys, QStringLiteral("Ctrl+Enter"));
    QCOMPARE(groups[3].lines.value(1).keys, QStringLiteral("Shift+Enter"));
    // These ids are listed without an action in the registry, so they are taken out before the
    // comparison with it. removeOne drops a single occurrence, so a second listing would stay and
    // be caught.
    for (const QString &id : {QStringLiteral("compose-send"), QStringLiteral("assistant-send"), QStringLiteral("assistant-newline")})
        listedIds.removeOne(id);
    // Every action with keys, once; none without.
    QStringList withKeys;
    for (const QAction *action : r.commands->actions()) {
        if (action->shortcut().isEmpty()) {
            QVERIFY2(!listedIds.contains(action->objectName()), qPrintable(action->objectName()));
            continue;
        }
        withKeys << action->objectName();
        QCOMPARE(r.shownKeys(action->objectName()), WindowCommands::keysText(action));
    }
    // The sets alone would hide a repeat: "palette" listed twice gives the same set but one id
    // more.
    QCOMPARE(listedIds.size(), withKeys.size());
    QCOMPARE(QSet<QString>(listedIds.begin(), listedIds.end()), QSet<QString>(withKeys.begin(), withKeys.end()));
    QCOMPARE(groups[1].lines.size(), 4);
    // In the list's own order, not the registry's.
    QCOMPARE(groups[0].lines.value(0).id, QStringLiteral("palette"));
    QCOMPARE(groups[0].lines.value(2).description, QStringLiteral("Yeni mail"));
    QCOMPARE(groups[1].lines.value(2).keys, QStringLiteral("Delete"));
    QCOMPARE(r.tab->findChild<QLabel *>(QStringLiteral("shortcut-text:palette"))->text(),
             QStringLiteral("Komut paleti: komut, klasör, mail ara, Tolvi AI'a sor"));
}

// The list is read from the actions: a key bound otherwise shows as bound, a command given keys
// joins the list under "Genel" with its own text.
void TestUiSettingsShortcuts::followsTheActionsKeys()
{
    ShortcutsRig r;
    r.commands->action(QStringLiteral("sync"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    r.commands->action(QStringLiteral("archive"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // The keys were changed after the constructor made its section, so a new one is needed to read
    // them.
    r.remake();
    QCOMPARE(r.shownKeys(QStringLiteral("sync")), QStringLiteral("Ctrl+F5"));
    QCOMPARE(r.shownKeys(QStringLiteral("archive")), QStringLiteral("Ctrl+E"));
    // "Genel" is the first group. If there were none, value(0) would give an empty group and the
    // search would find nothing.
    const ShortcutGroup general = r.tab->viewModel().groups().value(0);
    QVERIFY(std::any_of(general.lines.begin(), general.lines.end(),
                        [](const ShortcutLine &l) { return l.id == QLatin1String("archive") && l.description == QStringLiteral("Arşivle"); }));
}

void TestUiSettingsShortcuts::screenshots_data()
{
    // The column name must match the variable that QFETCH declares in screenshots(), which runs
    // once per row.
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("light") << Brightness::light;
    QTest::newRow("dark") << Brightness::dark;
}

void TestUiSettingsShortcuts::screenshots()
{
    QFETCH(Brightness, brightness);
    ShortcutsRig r(brightness);
    r.shot(brightness);
}

// Creates the application object before any test runs, which the rigs need because they construct
// widgets.
QTEST_MAIN(TestUiSettingsShortcuts)
#include "test_ui_settings_shortcuts.moc"
