#pragma once
#include "core/export.h"
#include "ui/program/program_timings.h"
#include "ui/program/tray_backend.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class AppState;
class MailNotifier;

// The main window's life in the tray: the icon with its menu and unread tooltip, closing to the
// tray (unless "close_to_tray" is "0"), the one-time hint that the program keeps running, and the
// one-time promotion of the icon where the system has one. Without a tray the window's close
// button ends the program and the window is never hidden; a tray that appears later (the panel
// started after the program, at login) gets the icon then.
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

    // Sets the icon, menu and tooltip up and starts catching the window's close button. While
    // the desktop has no tray the close button ends the program; the tray is waited for
    // (timings.trayWait at start, then for as long as the program runs) and set up when it comes.
    void init();
    // True once an icon is in the tray and closing hides the window.
    bool active() const { return active_; }
    // True during the wait at start for a tray that is not there yet.
    bool waiting() const { return waiting_; }
    bool closeToTray() const;
    const QString &toolTip() const { return toolTip_; }

    // Restores the window when minimised, shows it and gives it the focus.
    QCoro::Task<> show();
    // After readyToQuit (the mails on their way settled, typed text asked about): removes the
    // icon, lets the window close and ends the event loop with 0; the program then closes its
    // state and store. A quit that readyToQuit stops leaves everything as it was.
    void quit();
    // The desktop session ends (QGuiApplication::commitDataRequest): true when a mail is on its
    // way or typed text would be lost and the session may wait (canAsk): the caller cancels the
    // session's end and the quit runs with its questions. Without canAsk nothing can be asked:
    // false, the mails on their way wait on disk for the next start.
    bool sessionEnding(bool canAsk);
    // A quit waits for readyToQuit (mails on their way, questions about typed text).
    bool quitting() const { return settling_; }
    void onMenu(const QString &key);

    static QList<TrayBackend::MenuEntry> menu();
    // "Tolvi Mail", or "Tolvi Mail · N okunmamış" for N unread mails in the inboxes.
    static QString toolTipFor(const AppState &state);

Q_SIGNALS:
    // The wait at start is over: the tray came (active() is true) or the time ran out.
    void startWaitOver();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUp();
    void lookForTray();
    void onWindowClose();
    void updateToolTip();
    void promoteOnce();
    void fail(const QString &error);
    void end();

    AppState &state_;
    MailNotifier &notifier_;
    QPointer<QWidget> window_;
    std::unique_ptr<TrayBackend> backend_;
    Hooks hooks_;
    ProgramTimings timings_;
    QString toolTip_;
    bool active_ = false;
    bool waiting_ = false;
    QTimer *poll_ = nullptr;
    bool quitting_ = false;
    bool settling_ = false; // quitting waits for readyToQuit
};
