#pragma once
#include "core/async.h"
#include "core/export.h"
#include "update/update_info.h"
#include "update/updater.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QTimer;

// The state of the offered update, in the order it moves through.
enum class UpdatePhase { idle, downloading, ready, installing, failed };

// The delays of self-update; tests shorten them.
struct TOLVI_EXPORT UpdateTimings {
    std::chrono::milliseconds checkInterval{std::chrono::hours(3)};
    std::chrono::milliseconds idlePoll{std::chrono::seconds(60)};
    std::chrono::milliseconds installPause{600};
};

// What the quiet moment for an installation asks of the program. Each answer that is missing
// counts as "no": nothing visible, nothing open, nothing running.
struct TOLVI_EXPORT QuietProbe {
    std::function<bool()> windowVisible;  // the main window is shown
    std::function<bool()> composeOpen;    // a compose window is open
    std::function<bool()> sendsPending;   // a mail still waits out its undo delay
    std::function<bool()> importRunning;  // an Outlook import runs
    std::function<bool()> syncRunning;    // a sync pass runs

    static bool ask(const std::function<bool()> &question) { return question && question(); }
};

// What has to end before the program ends for the installer: the mails in their undo delay go
// out, a composer with typed text asks. False: the user keeps the program open for now.
using RestartStep = std::function<QCoro::Task<bool>()>;

// When the program looks for an update, downloads and installs it, and the state the update
// screens show. Checks at start and every checkInterval; a mandatory update found at start is
// downloaded and installed at once (the gate shows the mandatory-update page meanwhile); any other
// is downloaded in the background on an installed copy and installed at a quiet moment: the main
// window hidden, no compose window open, no mail in its undo delay, no import or sync running.
// Every installation runs the restart step first.
class TOLVI_EXPORT UpdateController : public QObject {
    Q_OBJECT
public:
    using Phase = UpdatePhase;

    // The real transport from the build settings.
    UpdateController();
    explicit UpdateController(std::unique_ptr<UpdateTransport> transport, UpdateTimings timings = {});
    ~UpdateController() override;

    void setQuietProbe(QuietProbe probe) { probe_ = std::move(probe); }
    void setRestartStep(RestartStep step) { restartStep_ = std::move(step); }

    bool enabled() const { return transport_->enabled(); }
    QString currentVersion() const { return transport_->currentVersion(); }
    std::chrono::milliseconds checkInterval() const { return timings_.checkInterval; }
    Phase phase() const { return phase_; }
    const std::optional<UpdateInfo> &info() const { return info_; }
    const std::optional<double> &progress() const { return progress_; }
    const std::optional<QString> &error() const { return error_; }
    // The last failure came from starting the installer, not from the download.
    bool installFailed() const { return installFailed_; }
    bool showGate() const { return showGate_; }
    const std::optional<VerifiedInstaller> &file() const { return file_; }
    // An update is known and must be installed by this version.
    bool required() const;
    // The quiet-moment poll runs; the periodic check runs.
    bool idleTimerActive() const;
    bool checkTimerActive() const;

    // The start-up check, then one every checkInterval(), when self-update is on; ends after the
    // first check.
    QCoro::Task<> start();
    // One check; the sentence for the settings' update section.
    QCoro::Task<QString> check(bool startup = false);
    QCoro::Task<> downloadAndMaybeInstall(bool autoInstall = false);
    // Runs the restart step, then starts the installer and ends the program; a failure ends in
    // `failed` with its text. When the user keeps the program open, the update stays ready.
    QCoro::Task<> install();
    // "Tekrar dene": a failed download is downloaded again; after a failed installation the
    // installer is fetched again unless the one on disk still verifies, then installed.
    QCoro::Task<> retry();
    // Leaves the mandatory-update page for now.
    void continueWithoutUpdate();
    // Runs the quiet-moment test once (the idle timer's tick).
    QCoro::Task<> quietMomentTest();
    // Stops both timers; the window calls it when it is torn down.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void startIdleTimer();
    void stopIdleTimer();
    bool windowHidden() const;

    std::unique_ptr<UpdateTransport> transport_;
    UpdateTimings timings_;
    QuietProbe probe_;
    RestartStep restartStep_;
    bool restarting_ = false; // the restart step runs
    Phase phase_ = Phase::idle;
    std::optional<UpdateInfo> info_;
    std::optional<double> progress_;
    std::optional<QString> error_;
    bool installFailed_ = false;
    bool showGate_ = false;
    std::optional<VerifiedInstaller> file_;
    QTimer *checkTimer_ = nullptr;
    QTimer *idleTimer_ = nullptr;
    bool busy_ = false;
    AliveToken alive_;
};
