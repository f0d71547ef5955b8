#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "ui/commands/commands_view_model.h"
#include "ui/view_model.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class AppState;
class QAbstractButton;
class QAction;
class QWidget;
class WindowServices;

// One command as the shortcuts list shows it.
struct CommandInfo {
    QString id;
    QString text;
    QKeySequence keys;
};

// The commands of one main window: one QAction per command, made once from one table (id as
// objectName, Turkish text, icon, default keys), with enabled, checked and text from the
// commands' view model, kept in step with the state. The actions are added to the working screen
// with Qt::WidgetWithChildrenShortcut, so their keys act while the focus is inside it: not on the
// welcome screen, not under an overlay. Buttons, the palette's command entries and every tooltip
// that names a key read the actions; no key is written anywhere else.
class TOLVI_EXPORT WindowCommands : public QObject {
    Q_OBJECT
public:
    // screen: the working screen, which holds the actions and is the context of the dialogs.
    WindowCommands(AppState &state, WindowServices &services, QWidget *screen);
    ~WindowCommands() override;

    // The action of id; null for an unknown id.
    QAction *action(const QString &id) const;
    // Every action, in the table's order.
    const QList<QAction *> &actions() const { return actions_; }
    // Every command with its keys, in the table's order, for the list of shortcuts.
    QList<CommandInfo> list() const;
    // Reads the state again now (the palette does before it lists the commands).
    void refresh();

    CommandsViewModel &viewModel() { return model_; }

    // The keys of action as the screens write them (keyText: "Ctrl+K", "Delete"); empty without keys.
    static QString keysText(const QAction *action);
    // label followed by the keys in parentheses ("Komut paleti (Ctrl+K)"); label alone without keys.
    static QString withKeys(const QString &label, const QAction *action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(const CommandsSnapshot &s);
    void paintIcons();
    void setGlyph(QAction *action, const QString &glyph);

    CommandsViewModel model_;
    QWidget *screen_;
    QList<QAction *> actions_;
    QHash<QString, QAction *> byId_;
    CommandsSnapshot shown_;
};
static_assert(ViewModel<CommandsViewModel>);

// A command's action: id as objectName, its text, its glyph (the "glyph" property, painted by
// the owner), its keys in context.
TOLVI_EXPORT QAction *makeCommandAction(QObject *owner, const char *id, const QString &text, const char *glyph, const QKeySequence &keys,
                                        bool checkable, Qt::ShortcutContext context);

// One row of a table of commands run on a Target (the window's view model, an editor).
template <typename Target>
struct CommandRow {
    const char *id;
    QString text;
    const char *glyph;
    QKeySequence keys;
    std::function<void(Target &)> run; // none: the owner connects the action (or opens a menu)
    bool checkable = false;

    QAction *makeAction(QObject *owner, Qt::ShortcutContext context) const
    {
        return makeCommandAction(owner, id, text, glyph, keys, checkable, context);
    }
};

// A button that runs action: a click triggers it, and it follows the action's enabled and
// checked state. Its tooltip is label (the action's text when empty) with the action's keys, and
// label is also the name a screen reader reads for a button that shows no text.
// followEnabled false leaves the enabled state to the button's owner.
TOLVI_EXPORT void bindButton(QAbstractButton *button, QAction *action, const QString &label = {}, bool followEnabled = true);
