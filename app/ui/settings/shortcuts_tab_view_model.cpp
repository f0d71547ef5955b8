/*
 * Builds the list of shortcuts from the live actions of the window's commands and a fixed table of
 * descriptions. groups() first fills the table's groups in table order, then adds the commands the
 * table does not name, drops groups left empty and appends the editors' keys. The keys are read on
 * each call, so a result shows the actions as they were at that moment. Nothing is cached between
 * calls.
 */
#include "ui/settings/shortcuts_tab_view_model.h"

#include "ui/commands/editor_keys.h"
#include "ui/commands/key_text.h"
#include "ui/commands/window_commands.h"

#include <QAction>
#include <QStringList>

namespace {

// Ties a command id to its place in the list. The group is an index into shortcutGroupTitles() and
// must stay within it, as groups() uses it unchecked.
struct ShortcutText {
    const char *id;
    int group;
    QString description; // the command's own text when empty
};

const QStringList &shortcutGroupTitles()
{
    static const QStringList titles{QStringLiteral("Genel"), QStringLiteral("Liste ve okuma")};
    return titles;
}

// How the list describes the window's commands; the keys are the actions' own.
const QList<ShortcutText> &shortcutTexts()
{
    static const QList<ShortcutText> texts{
        {"palette", 0, QStringLiteral("Komut paleti: komut, klasör, mail ara, Tolvi AI'a sor")},
        {"search", 0, QStringLiteral("Tüm maillerde ara (üst çubuk)")},
        {"compose", 0, QStringLiteral("Yeni mail")},
        {"sync", 0, QStringLiteral("Şimdi senkronize et")},
        {"assistant", 0, QStringLiteral("Tolvi AI panelini aç / kapat")},
        {"sidebar", 0, QStringLiteral("Kenar çubuğunu göster / gizle")},
        {"shortcuts", 0, QStringLiteral("Bu kısayol listesi")},
        {"reply", 1, QStringLiteral("Seçili maile yanıtla")},
        {"reply-all", 1, QStringLiteral("Tümünü yanıtla")},
        {"trash", 1, QStringLiteral("Seçili maili (ya da işaretlenenleri) çöp kutusuna taşı")},
        {"clear-checks", 1, QStringLiteral("İşaretlemeyi kaldır")},
    };
    return texts;
}

} // namespace

QList<ShortcutGroup> ShortcutsTabViewModel::groups() const
{
    if (!commands_)
        return {};
    QList<ShortcutGroup> out;
    // All titles go in before any line, so that out[text.group] exists: "reply" has group 1 and
    // lands under "Liste ve okuma".
    for (const QString &title : shortcutGroupTitles())
        out.append({title, {}});
    // The commands the list describes, in its order; then any other command with keys under
    // "Genel", in the registry's order.
    QStringList described;
    for (const ShortcutText &text : shortcutTexts()) {
        const QString id = QLatin1String(text.id);
        // Noted even when the command has no keys; the list records what the table names, not what
        // was shown.
        described.append(id);
        const QAction *action = commands_->action(id);
        const QString keys = WindowCommands::keysText(action);
        // A command without keys gets no line, and the action's text is read only past this test.
        if (!keys.isEmpty())
            out[text.group].lines.append({id, keys, text.description.isEmpty() ? action->text() : text.description});
    }
    for (const QAction *action : commands_->actions()) {
        const QString keys = WindowCommands::keysText(action);
        // Compares the action's object name with the table's ids, so an action must carry its
        // command id as object name or it would be listed twice.
        if (!keys.isEmpty() && !described.contains(action->objectName()))
            out[0].lines.append({action->objectName(), keys, action->text()});
    }
    // Must wait until both loops are done: removing a group shifts the ones after it, and the
    // indexes 0 and 1 would no longer fit.
    out.removeIf([](const ShortcutGroup &g) { return g.lines.isEmpty(); });
    // The editors' own keys, after the window's commands.
    out.append({QStringLiteral("Yazma"), {{QStringLiteral("compose-send"), keyText(composeSendKeys()), QStringLiteral("Maili gönder")}}});
    out.append({QStringLiteral("Tolvi AI"),
                {{QStringLiteral("assistant-send"), keyText(assistantSendKeys()), QStringLiteral("Soruyu gönder")},
                 {QStringLiteral("assistant-newline"), keyText(assistantNewLineKeys()), QStringLiteral("Yeni satır")}}});
    return out;
}
