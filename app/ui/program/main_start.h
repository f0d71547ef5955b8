#pragma once
#include "core/async.h"
#include "core/export.h"
#include "state/state_options.h"
#include "ui/program/program_timings.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class AppDb;
class AppState;
class AppTray;
class MailNotifier;
class MainProgram;
class TrayBackend;

struct TOLVI_EXPORT MainStartOptions {
    QStringList arguments; // after the program name; only an exact "--hidden" is read
    AppStateOptions state;
    std::function<std::unique_ptr<TrayBackend>()> tray;                 // the desktop's when empty
    std::function<std::unique_ptr<MailNotifier>(AppState &)> notifier; // the program's (NewMailNotifier) when empty
    std::function<bool()> promote;                                      // the tray icon's promotion, where there is one
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    ProgramTimings timings;
};

// The main window's start-up, in its fixed order: the state over the store with its background
// sync and the window (MainProgram), the notifier as the state's receiver of new mail, the focus
// tracker, the flag of a hidden start, the tray, the handler of "tolvi_mail/main", the window
// shown unless started hidden (shown when no tray came within the tray's wait at start, as
// nothing else could bring it back), and the demonstration switches a while later.
class TOLVI_EXPORT MainStart {
public:
    MainStart(std::unique_ptr<AppDb> db, MainStartOptions options = {});
    ~MainStart();
    MainStart(const MainStart &) = delete;
    MainStart &operator=(const MainStart &) = delete;

    MainProgram &program() { return *program_; }
    MailNotifier &notifier() { return *notifier_; }
    AppTray &tray() { return *tray_; }
    bool hidden() const { return hidden_; }
    // How many demonstration steps ran (a composer opened, a test notification shown).
    int demoSteps() const { return demoSteps_; }

    // Restores, shows and focuses the main window (a second start, an alert's "open").
    QCoro::Task<> bringToFront();

    static bool startsHidden(const QStringList &arguments);

private:
    QCoro::Task<> runDemos();
    // The sends an earlier run left (a crash, a kill during a send), each back in a composer.
    QCoro::Task<> reopenLeftSends();

    std::unique_ptr<MailNotifier> notifier_;
    std::unique_ptr<MainProgram> program_;
    std::unique_ptr<AppTray> tray_;
    MainStartOptions options_;
    bool hidden_ = false;
    int demoSteps_ = 0;
    std::unique_ptr<AliveToken> alive_ = std::make_unique<AliveToken>(); // reset first when it goes
};
