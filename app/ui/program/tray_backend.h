#pragma once
#include "core/export.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QIcon;

// The system tray as the program's tray uses it: an icon with a context menu (shown by the
// system on a right press) and a tooltip. systemTray() is the desktop's; tests give a fake.
class TOLVI_EXPORT TrayBackend : public QObject {
    Q_OBJECT
public:
    struct MenuEntry {
        QString key; // empty: a separator
        QString label;
    };

    virtual bool available() const = 0;
    virtual void setIcon(const QIcon &icon) = 0;
    virtual void setMenu(const QList<MenuEntry> &entries) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void setVisible(bool visible) = 0;

Q_SIGNALS:
    void leftPressed();
    void menuChosen(const QString &key);
};

// The desktop's tray (QSystemTrayIcon); unavailable where the desktop has none.
TOLVI_EXPORT std::unique_ptr<TrayBackend> systemTray();
