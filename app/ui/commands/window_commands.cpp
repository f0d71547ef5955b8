/*
 * Turns a fixed table of commands into one QAction each, wires them to the view model and keeps
 * them in step with the state. The constructor builds the actions, paints their icons and then
 * applies a first snapshot. After that a state change passes through refresh(), which compares
 * snapshots, while a triggered command applies a new snapshot unconditionally. Buttons bound with
 * bindButton() listen to their action alone, so whatever apply() sets on an action reaches them
 * through its changed signal.
 */
#include "ui/commands/window_commands.h"

#include "state/app_state.h"
#include "ui/commands/key_text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QWidget>
#include <functional>

namespace {

// The window's commands. Texts that follow the state are set again by apply().
QList<CommandRow<CommandsViewModel>> commandTable()
{
    using M = CommandsViewModel;
    // An id has to be unique, because byId_ keeps one action per id, and the ids that apply()
    // looks up have to stay in this table. A method without parameters can be named directly as
    // run; one that takes an argument is wrapped in a lambda. A row whose run is {} gets no
    // connection in the constructor, so its trigger does nothing until someone else connects to
    // it.
    return {
        {"compose", QStringLiteral("Yeni mail"), "edit", QKeySequence(Qt::CTRL | Qt::Key_N), &M::compose},
        {"sync", QStringLiteral("Şimdi senkronize et"), "sync", QKeySequence(Qt::Key_F5), &M::sync},
        {"palette", QStringLiteral("Komut paleti"), "bolt", QKeySequence(Qt::CTRL | Qt::Key_K), &M::showPalette},
        {"assistant", QStringLiteral("Tolvi AI panelini aç"), "sparkle", QKeySequence(Qt::CTRL | Qt::Key_J), &M::toggleAssistant, true},
        {"sidebar", QStringLiteral("Kenar çubuğunu gizle"), "menu", QKeySequence(Qt::CTRL | Qt::Key_B), &M::toggleSidebar},
        {"search", QStringLiteral("Tüm maillerde ara"), "search", QKeySequence(Qt::CTRL | Qt::Key_F), {}},
        {"shortcuts", QStringLiteral("Klavye kısayolları"), "keyboard", QKeySequence(Qt::Key_F1), &M::showShortcuts},
        {"trash", QStringLiteral("Sil"), "delete", QKeySequence(Qt::Key_Delete), &M::trash},
        {"reply", QStringLiteral("Yanıtla"), "reply", QKeySequence(Qt::CTRL | Qt::Key_R), [](M &m) { m.reply(false); }},
        {"reply-all", QStringLiteral("Tümünü yanıtla"), "reply-all", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
         [](M &m) { m.reply(true); }},
        {"clear-checks", QStringLiteral("İşaretlemeyi kaldır"), "close", QKeySequence(Qt::Key_Escape), &M::clearChecks},
        {"forward", QStringLiteral("İlet"), "forward", {}, &M::forward},
        {"ai-draft", QStringLiteral("Tolvi AI taslak"), "sparkle", {}, &M::aiDraft},
        {"archive", QStringLiteral("Arşivle"), "archive", {}, &M::archive},
        {"trash-open", QStringLiteral("Sil (çöp kutusuna taşı)"), "delete", {}, &M::trashOpen},
        // The reading pane runs it: the page is built from the reader's images.
        {"browser", QStringLiteral("Tarayıcıda aç"), "open-in-browser", {}, {}},
        {"flag", QStringLiteral("Bayrakla"), "flag", {}, &M::toggleFlag},
        {"unread", QStringLiteral("Okunmadı yap"), "mail-unread", {}, &M::markUnread},
        {"density", QStringLiteral("Sıkı liste görünümü"), "density-compact", {}, &M::toggleDensity},
        {"settings", QStringLiteral("Ayarlar"), "settings", {}, &M::showSettings},
        {"signatures", QStringLiteral("İmzalar"), "edit", {}, &M::showSignatures},
        {"contacts", QStringLiteral("Rehber"), "contacts", {}, &M::showContacts},
        {"add-account", QStringLiteral("Hesap ekle"), "person-add", {}, &M::addAccount},
        {"ai-summarize", QStringLiteral("Tolvi AI: ") + mailTaskLabel(MailTask::summarize), "sparkle", {},
         [](M &m) { m.runMailTask(MailTask::summarize); }},
        {"ai-todo", QStringLiteral("Tolvi AI: ") + mailTaskLabel(MailTask::todo), "sparkle", {},
         [](M &m) { m.runMailTask(MailTask::todo); }},
        {"translate", QStringLiteral("Çevir"), "translate", {}, &M::translate},
    };
}

} // namespace

// The actions, the event filter and the state listener all hang on this object, which is itself a
// child of the screen.
WindowCommands::WindowCommands(AppState &state, WindowServices &services, QWidget *screen)
    : QObject(screen), model_(state, services, screen), screen_(screen)
{
    for (CommandRow<CommandsViewModel> &row : commandTable()) {
        QAction *action = row.makeAction(this, Qt::WidgetWithChildrenShortcut);
        if (row.run) {
            // Applies without the comparison refresh() makes. Triggering a checkable action flips
            // its check mark before run is called, and shown_ knows nothing of that flip. If the
            // command left the state as it was, the snapshots would be equal, refresh() would skip
            // the update and the mark would stay wrong.
            connect(action, &QAction::triggered, this, [this, run = std::move(row.run)] {
                run(model_);
                apply(model_.snapshot()); // a toggled checked state goes back to the state's
            });
        }
        screen->addAction(action);
        actions_.append(action);
        byId_.insert(action->objectName(), action);
    }
    screen->installEventFilter(this);
    // Has to paint every icon here, because apply() sets an icon only when setGlyph() sees a
    // different glyph. With a list that is not compact, "density" already carries
    // "density-compact" from the table and would be left without an icon.
    paintIcons();
    // Calls apply() rather than refresh(): a first snapshot equal to the default shown_ would be
    // skipped, leaving "reply" and the others enabled, as a new QAction is, with no mail open.
    apply(model_.snapshot());
    listenTo(state, CommandsViewModel::kAspects, this, [this](StateAspects) { refresh(); });
}

WindowCommands::~WindowCommands() = default;

QAction *WindowCommands::action(const QString &id) const
{
    return byId_.value(id);
}

QList<CommandInfo> WindowCommands::list() const
{
    // Texts come from the actions, not the table, so the list shows the wording that fits the
    // present state.
    QList<CommandInfo> out;
    for (const QAction *action : actions_)
        out.append({action->objectName(), action->text(), action->shortcut()});
    return out;
}

void WindowCommands::refresh()
{
    const CommandsSnapshot s = model_.snapshot();
    if (s != shown_)
        apply(s);
}

QString WindowCommands::keysText(const QAction *action)
{
    return action ? keyText(action->shortcut()) : QString();
}

QString WindowCommands::withKeys(const QString &label, const QAction *action)
{
    // For example, the label "Yeni mail" on the compose action gives "Yeni mail (Ctrl+N)".
    const QString keys = keysText(action);
    return keys.isEmpty() ? label : label + QStringLiteral(" (") + keys + QLatin1Char(')');
}

void WindowCommands::apply(const CommandsSnapshot &s)
{
    // Recorded before the actions change, since each setter below may emit changed and run its
    // listeners at once.
    shown_ = s;
    // The lookups here and below are used without a null check, so an id renamed in the table has
    // to be renamed here too.
    for (const char *id : {"reply", "reply-all", "forward", "flag", "unread", "ai-draft", "trash-open", "browser"})
        action(QString::fromLatin1(id))->setEnabled(s.mailOpen);
    action(QStringLiteral("archive"))->setEnabled(s.mailOpen && s.canArchive);
    // Checked mails suffice without an open one, unlike "trash-open" above, which acts on the open
    // mail.
    action(QStringLiteral("trash"))->setEnabled(s.mailOpen || s.anyChecked);
    // Hidden when AI is off, but only greyed out when AI is on and no mail is open.
    for (const char *id : {"ai-summarize", "ai-todo"}) {
        QAction *task = action(QString::fromLatin1(id));
        task->setVisible(s.aiEnabled);
        task->setEnabled(s.mailOpen && s.aiEnabled);
    }
    QAction *translate = action(QStringLiteral("translate"));
    translate->setVisible(s.canTranslate);
    translate->setEnabled(s.mailOpen && s.canTranslate);
    translate->setText(QStringLiteral("Çevir (") + s.translateLanguage + QLatin1Char(')'));

    // The text names what the next trigger will do, not the present state: a flagged mail shows
    // "Bayrağı kaldır". The assistant, sidebar and density texts work the same way.
    action(QStringLiteral("flag"))->setText(s.flagged ? QStringLiteral("Bayrağı kaldır") : QStringLiteral("Bayrakla"));
    QAction *assistant = action(QStringLiteral("assistant"));
    // setChecked() does not emit triggered, so following the state cannot run the command again.
    assistant->setChecked(s.assistantOpen);
    assistant->setText(s.assistantOpen ? QStringLiteral("Tolvi AI panelini kapat") : QStringLiteral("Tolvi AI panelini aç"));
    action(QStringLiteral("sidebar"))
        ->setText(s.sidebarHidden ? QStringLiteral("Kenar çubuğunu göster") : QStringLiteral("Kenar çubuğunu gizle"));
    QAction *density = action(QStringLiteral("density"));
    density->setText(s.compactList ? QStringLiteral("Rahat liste görünümü") : QStringLiteral("Sıkı liste görünümü"));
    setGlyph(density, s.compactList ? QStringLiteral("density-comfortable") : QStringLiteral("density-compact"));
}

void WindowCommands::setGlyph(QAction *action, const QString &glyph)
{
    if (action->property("glyph").toString() == glyph)
        return;
    // The property is what paintIcons() reads, so a glyph changed here survives the next change of
    // theme.
    action->setProperty("glyph", glyph);
    action->setIcon(themeIcon(glyph, themeOf(screen_).colors.onSurfaceVariant));
}

void WindowCommands::paintIcons()
{
    const QColor color = themeOf(screen_).colors.onSurfaceVariant;
    for (QAction *action : actions_)
        action->setIcon(themeIcon(action->property("glyph").toString(), color));
}

bool WindowCommands::eventFilter(QObject *watched, QEvent *event)
{
    // The icons are painted in a theme colour and do not recolour themselves. The event is only
    // observed: the base class returns false, so the screen still handles it.
    if (watched == screen_ && event->type() == QEvent::PaletteChange)
        paintIcons();
    return QObject::eventFilter(watched, event);
}

QAction *makeCommandAction(QObject *owner, const char *id, const QString &text, const char *glyph, const QKeySequence &keys,
                           bool checkable, Qt::ShortcutContext context)
{
    // No icon is set here, because its colour depends on the owner's theme; the owner reads the
    // "glyph" property and paints it.
    auto *action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(id));
    action->setProperty("glyph", QString::fromLatin1(glyph));
    action->setShortcut(keys);
    action->setShortcutContext(context);
    action->setCheckable(checkable);
    return action;
}

void bindButton(QAbstractButton *button, QAction *action, const QString &label, bool followEnabled)
{
    // Runs once now and again at each change of the action. An empty label follows the action's
    // text as it changes, while a given label stays fixed and only the keys and states are
    // updated.
    const auto follow = [button, action, label, followEnabled] {
        const QString name = label.isEmpty() ? action->text() : label;
        button->setToolTip(WindowCommands::withKeys(name, action));
        if (button->text().isEmpty()) // an icon alone: a screen reader reads the command's name
            button->setAccessibleName(name);
        if (followEnabled)
            button->setEnabled(action->isEnabled());
        // Setting the check mark emits toggled but not clicked, so it does not trigger the action
        // in turn.
        if (button->isCheckable() && action->isCheckable())
            button->setChecked(action->isChecked());
    };
    follow();
    // With the button as context, the connection ends when either object is destroyed, so the
    // captured pointers are not used afterwards.
    QObject::connect(action, &QAction::changed, button, follow);
    // The click has toggled a checkable button already; the action's state sets it again.
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}
