/*
 * Puts QSystemTrayIcon behind the TrayBackend interface. Calls go straight through to the icon,
 * while its activations and the menu's actions come back as the leftPressed and menuChosen
 * signals.
 */
#include "ui/program/tray_backend.h"
#include "ui/widgets/menu_text.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace {

class SystemTray : public TrayBackend {
public:
    SystemTray()
    {
        connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Other activation reasons, such as a double click or the context menu request, are
            // dropped.
            if (reason == QSystemTrayIcon::Trigger)
                Q_EMIT leftPressed();
        });
        icon_.setContextMenu(&menu_);
    }

    bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setIcon(const QIcon &icon) override { icon_.setIcon(icon); }
    void setToolTip(const QString &text) override { icon_.setToolTip(text); }
    void setVisible(bool visible) override { icon_.setVisible(visible); }

    void setMenu(const QList<MenuEntry> &entries) override
    {
        // Clearing deletes the actions the menu owns and their connections with them, so a rebuilt
        // menu never reports an old key.
        menu_.clear();
        for (const MenuEntry &entry : entries) {
            if (entry.key.isEmpty()) {
                menu_.addSeparator();
                continue;
            }
            QAction *action = menu_.addAction(plainMenuText(entry.label));
            action->setObjectName(entry.key);
            // The key is captured by value because entry refers into the caller's list, which may
            // be gone when the action fires.
            connect(action, &QAction::triggered, this, [this, key = entry.key] { Q_EMIT menuChosen(key); });
        }
    }

private:
    // Declared before icon_, so it is destroyed after it: the icon does not own its context menu
    // and must not outlive it.
    QMenu menu_;
    QSystemTrayIcon icon_;
};

} // namespace

std::unique_ptr<TrayBackend> systemTray()
{
    return std::make_unique<SystemTray>();
}
