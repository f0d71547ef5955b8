/*
 * Turns the language entries computed by InsightViewModel into a popup QMenu, one action or
 * separator per entry in list order. Choosing an entry starts a coroutine that runs detached from
 * the menu, so the menu can close and delete itself while the work goes on.
 */
#include "ui/reader/lang_menu.h"

#include "core/async.h"
#include "state/app_state.h"
#include "ui/reader/insight_view_model.h"
#include "ui/widgets/menu_text.h"
#include "ui/window_services.h"

#include <QMenu>
#include <QPointer>

QMenu *popupLangMenu(AppState &state, WindowServices &services, const MailItem &mail, QWidget *anchor)
{
    auto *menu = new QMenu(anchor);
    menu->setObjectName(QStringLiteral("translate-lang-menu"));
    // Closing deletes the menu, so the returned pointer dangles from then on.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The handlers keep these raw pointers, so both objects must outlive the menu.
    AppState *st = &state;
    WindowServices *ws = &services;
    // langMenu() returns its list by value, so the loop's list survives the temporary view model.
    for (const LangMenuItem &item : InsightViewModel(state).langMenu()) {
        switch (item.kind) {
        case LangMenuItem::Kind::heading: {
            QAction *heading = menu->addAction(plainMenuText(item.text));
            heading->setEnabled(false);
            QFont font = menu->font();
            font.setWeight(QFont::DemiBold);
            heading->setFont(font);
            break;
        }
        case LangMenuItem::Kind::language: {
            // The text after a tab stands at the menu's right, in the muted shortcut style.
            const QString text = item.isDefault ? item.text + QStringLiteral("\tvarsayılan") : item.text;
            QAction *action = menu->addAction(plainMenuText(text));
            action->setObjectName(item.key);
            const QString code = item.code;
            // Mail and code are captured as copies: the loop's item and the caller's reference may
            // be gone when the user picks.
            QObject::connect(action, &QAction::triggered, menu, [st, mail, code] {
                fireAndForget(st->aiTasks().translateMail(mail, code), QStringLiteral("Çeviri"));
            });
            break;
        }
        case LangMenuItem::Kind::divider:
            menu->addSeparator();
            break;
        case LangMenuItem::Kind::settings: {
            QAction *action = menu->addAction(item.text);
            action->setObjectName(QStringLiteral("translate-settings"));
            QObject::connect(action, &QAction::triggered, menu, [ws, anchor = QPointer<QWidget>(anchor)] {
                // The menu is a window of its own and closes now: the dialog belongs to the anchor's.
                fireAndForget(ws->showSettingsDialog(anchor, SettingsSection::general), QStringLiteral("Ayarlar"));
            });
            break;
        }
        }
    }
    // popup() returns at once, unlike exec(); an anchor 32 pixels high puts the menu at (0, 32),
    // its bottom-left corner.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    return menu;
}
