#pragma once
// A tray for tests: what the program's tray set, and presses and menu choices sent by the test.
#include "ui/program/tray_backend.h"

#include <QIcon>

class FakeTray : public TrayBackend {
public:
    struct Seen {
        bool available = true;
        bool visible = false;
        bool hasIcon = false;
        QString toolTip;
        QStringList toolTips; // every tooltip set, in order
        QList<MenuEntry> menu;
    };

    // seen outlives the tray, which the program owns.
    explicit FakeTray(Seen &seen) : seen_(seen) {}

    bool available() const override { return seen_.available; }
    void setIcon(const QIcon &icon) override { seen_.hasIcon = !icon.isNull(); }
    void setMenu(const QList<MenuEntry> &entries) override { seen_.menu = entries; }
    void setToolTip(const QString &text) override
    {
        seen_.toolTip = text;
        seen_.toolTips << text;
    }
    void setVisible(bool visible) override { seen_.visible = visible; }

    void pressLeft() { Q_EMIT leftPressed(); }
    void choose(const QString &key) { Q_EMIT menuChosen(key); }

private:
    Seen &seen_;
};
