#pragma once
#include "core/export.h"
#include "ui/program/program_timings.h"
#include "ui/program/tray_backend.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class AppState;
class MailNotifier;

// The main window's life in the tray: the icon with its menu and unread tooltip, closing to the
// tray (unless "close_to_tray" is "0"), the one-time hint that the program keeps running, and the
// one-time promotion of the icon where the system has one. Without a tray the window's close
// button ends the program and the window is never hidden.
class TOLVI_EXPORT AppTray : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> openCompose;
        // Makes the icon always visible; none where the system has no such setting.
        std::function<bool()> promote;
    };

    AppTray(AppState &state, MailNotifier &notifier, QWidget *window, std::unique_ptr<TrayBackend> backend,
            Hooks hooks, ProgramTimings timings = {});
    ~AppTray() override;

    // Sets the icon, menu and tooltip up and starts catching the window's close button. A tray
    // the desktop does not have leaves the close button ending the program.
    void init();
    // True once init() put an icon in the tray and closing hides the window.
    bool active() const { return active_; }
    bool closeToTray() const;
    const QString &toolTip() const { return toolTip_; }

    // Restores the window when minimised, shows it and gives it the focus.
    QCoro::Task<> show();
    // Removes the icon, lets the window close and ends the event loop with 0; the program then
    // closes its state and store.
    void quit();
    void onMenu(const QString &key);

    static QList<TrayBackend::MenuEntry> menu();
    // "Tolvi Mail", or "Tolvi Mail · N okunmamış" for N unread mails in the inboxes.
    static QString toolTipFor(const AppState &state);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onWindowClose();
    void updateToolTip();
    void promoteOnce();
    void fail(const QString &error);

    AppState &state_;
    MailNotifier &notifier_;
    QPointer<QWidget> window_;
    std::unique_ptr<TrayBackend> backend_;
    Hooks hooks_;
    ProgramTimings timings_;
    QString toolTip_;
    bool active_ = false;
    bool quitting_ = false;
    bool settling_ = false; // quitting waits for the mails still in their undo delay
};
