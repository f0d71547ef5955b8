#include "ui/settings/shortcuts_tab_view_model.h"

#include "ui/commands/editor_keys.h"
#include "ui/commands/window_commands.h"

#include <QAction>

namespace {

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
    for (const QString &title : shortcutGroupTitles())
        out.append({title, {}});
    for (const QAction *action : commands_->actions()) {
        const QString keys = WindowCommands::keysText(action);
        if (keys.isEmpty())
            continue;
        ShortcutLine line{action->objectName(), keys, action->text()};
        int group = 0;
        for (const ShortcutText &text : shortcutTexts()) {
            if (line.id == QLatin1String(text.id)) {
                group = text.group;
                if (!text.description.isEmpty())
                    line.description = text.description;
                break;
            }
        }
        out[group].lines.append(line);
    }
    out.removeIf([](const ShortcutGroup &g) { return g.lines.isEmpty(); });
    // The editors' own keys, after the window's commands.
    const auto keys = [](const QKeySequence &k) { return k.toString(QKeySequence::NativeText); };
    out.append({QStringLiteral("Yazma"), {{QStringLiteral("compose-send"), keys(composeSendKeys()), QStringLiteral("Maili gönder")}}});
    out.append({QStringLiteral("Tolvi AI"),
                {{QStringLiteral("assistant-send"), keys(assistantSendKeys()), QStringLiteral("Soruyu gönder")},
                 {QStringLiteral("assistant-newline"), keys(assistantNewLineKeys()), QStringLiteral("Yeni satır")}}});
    return out;
}
