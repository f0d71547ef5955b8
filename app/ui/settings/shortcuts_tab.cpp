/*
 * Lays out the groups of the view model as a scrolling page, a title per group and a row per
 * shortcut. The constructor does all the work: it reads groups() once and makes the labels from
 * it, and nothing updates them afterwards. makeShortcutsTab() is the entry the dialog uses and
 * passes on the window's commands.
 */
#include "ui/settings/shortcuts_tab.h"

#include "ui/commands/window_commands.h"
#include "ui/settings/ai_tab_layout.h"
#include "ui/settings/settings_sections.h"
#include "ui/theme/theme.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kKeyCapWidth = 130;

QFont keyCapFont(const Theme &theme)
{
    QFont font = Theme::font(theme.metrics.type.bodySmall, 600);
    // The families are tried in order; the style hint asks for another monospaced font where none
    // of them is installed.
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace

ShortcutsTab::ShortcutsTab(WindowCommands *commands, QWidget *parent) : QWidget(parent), model_(commands)
{
    setObjectName(QStringLiteral("settings-shortcuts"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("shortcuts-scroll"));
    scroll->setProperty("flat", true);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(settingsTabMargins());
    column->setSpacing(6);

    const Theme &theme = themeOf(this);
    bool first = true;
    for (const ShortcutGroup &group : model_.groups()) {
        // The gap belongs before a title, so the first group starts right at the page's margin.
        if (!first)
            column->addSpacing(kSettingsTabSpacing);
        first = false;
        auto *title = settingsText(group.title, page, "shortcuts-group");
        title->setFont(Theme::font(theme.metrics.type.titleSmall, 700));
        column->addWidget(title);
        for (const ShortcutLine &line : group.lines) {
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            auto *keys = new QLabel(line.keys, page);
            // The id in the object name gives each row's labels a key that does not depend on the
            // displayed text.
            keys->setObjectName(QStringLiteral("shortcut-keys:") + line.id);
            keys->setTextFormat(Qt::PlainText);
            keys->setProperty("role", QStringLiteral("card"));
            keys->setAlignment(Qt::AlignCenter);
            // One width for all key caps lets the descriptions start in the same column across
            // groups.
            keys->setFixedWidth(kKeyCapWidth);
            keys->setFont(keyCapFont(theme));
            keys->setContentsMargins(0, 3, 0, 3);
            auto *description = new QLabel(line.description, page);
            description->setObjectName(QStringLiteral("shortcut-text:") + line.id);
            description->setTextFormat(Qt::PlainText);
            description->setWordWrap(true);
            // Names the action before its keys, since the key label alone does not tell what the
            // keys do.
            keys->setAccessibleName(line.description + QStringLiteral(": ") + line.keys);
            row->addWidget(keys, 0, Qt::AlignTop);
            row->addWidget(description, 1);
            column->addLayout(row);
        }
    }
    // Takes the spare height, so that a short list stays at the top instead of spreading its rows.
    column->addStretch(1);
    scroll->setWidget(page);
}

QWidget *makeShortcutsTab(const SettingsEnvironment &env, QWidget *parent)
{
    return new ShortcutsTab(env.window.commands, parent);
}
