/*
 * Runs self-update as a small state machine: a check fetches the latest version, a newer one is
 * downloaded, and the verified installer is started at once or at a quiet moment. The coroutines
 * share phase_, info_ and file_, and changed() tells the screens to read them again. Since the
 * controller can be destroyed while a coroutine waits, each one that needs members after a wait
 * takes a guard first and tests it on resuming.
 */
#include "ui/update/update_controller.h"

#include "core/failure.h"
#include "core/version.h"

#include <QDebug>
#include <QTimer>
#include <qcoro/qcorotimer.h>

UpdateController::UpdateController() : UpdateController(std::make_unique<Updater>()) {}

UpdateController::UpdateController(std::unique_ptr<UpdateTransport> transport, UpdateTimings timings)
    : transport_(std::move(transport)), timings_(timings)
{
}

UpdateController::~UpdateController() = default;

bool UpdateController::required() const
{
    // False until a check has found a newer version, as info_ is set only then.
    return info_ && info_->requiredFor(currentVersion());
}

bool UpdateController::idleTimerActive() const
{
    return idleTimer_ && idleTimer_->isActive();
}

bool UpdateController::checkTimerActive() const
{
    return checkTimer_ && checkTimer_->isActive();
}

QCoro::Task<> UpdateController::start()
{
    if (!enabled())
        co_return;
    const auto guard = alive_.guard();
    auto first = check(true);
    co_await std::move(first);
    // A second start() may have created the timer during the wait. check() turns its errors into a
    // sentence, so a failed first check still leads to the periodic ones.
    if (!guard || checkTimer_)
        co_return;
    checkTimer_ = new QTimer(this);
    checkTimer_->setInterval(timings_.checkInterval);
    connect(checkTimer_, &QTimer::timeout, this, [this] { fireAndForget(check(false), QStringLiteral("güncelleme denetimi")); });
    checkTimer_->start();
}

QCoro::Task<QString> UpdateController::check(bool startup)
{
    if (!enabled())
        co_return QStringLiteral("Geliştirme derlemesinde otomatik güncelleme kapalı.");
    // Keeps info_ from being replaced while a download or installation is under way.
    if (phase_ == Phase::downloading || phase_ == Phase::installing)
        co_return QStringLiteral("Güncelleme sürüyor…");
    const auto guard = alive_.guard();
    try {
        auto fetch = transport_->fetchLatest();
        UpdateInfo latest = co_await std::move(fetch);
        if (!guard)
            co_return QString();
        if (!latest.isNewerThan(currentVersion()))
            co_return QStringLiteral("Tolvi Mail güncel (") + appVersionLabel() + QStringLiteral(").");
        info_ = latest;
        if (latest.requiredFor(currentVersion())) {
            // Only a mandatory update found at start opens the gate and installs directly; one
            // found by a later check waits for a quiet moment.
            if (startup)
                showGate_ = true;
            Q_EMIT changed();
            fireAndForget(downloadAndMaybeInstall(startup), QStringLiteral("güncelleme indirme"));
            co_return QStringLiteral("Yeni sürüm ") + displayVersion(latest.version) + QStringLiteral(" indiriliyor.");
        }
        Q_EMIT changed();
        // A copy that is not installed only announces the version. A failed phase passes this
        // test, so the next periodic check, every three hours by default, tries the download
        // again.
        if (!transport_->installed() || phase_ == Phase::ready)
            co_return QStringLiteral("Yeni sürüm ") + latest.label() + QStringLiteral(" hazır.");
        // Optional: never installed under the user, also when found at start; the quiet moment
        // or the banner's button installs it.
        fireAndForget(downloadAndMaybeInstall(false), QStringLiteral("güncelleme indirme"));
        co_return QStringLiteral("Yeni sürüm ") + displayVersion(latest.version) +
            QStringLiteral(" indiriliyor; uygun anda kendiliğinden kurulacak.");
    } catch (const std::exception &e) {
        // Touches no member, so it needs no guard; phase_ and error_ stay as they were.
        const QString text = failureText(e);
        qDebug().noquote() << QStringLiteral("güncelleme denetimi: ") + text;
        co_return QStringLiteral("Güncelleme denetlenemedi: ") + text;
    }
}

QCoro::Task<> UpdateController::downloadAndMaybeInstall(bool autoInstall)
{
    // phase_ changes before the first wait below, so an overlapping call ends here.
    if (!info_ || phase_ == Phase::downloading || phase_ == Phase::installing)
        co_return;
    const auto guard = alive_.guard();
    phase_ = Phase::downloading;
    progress_ = 0.0;
    error_.reset();
    installFailed_ = false;
    Q_EMIT changed();
    try {
        // The callback carries its own guard, because it may be called after the controller is
        // gone.
        auto download = transport_->download(*info_, [this, guard](double fraction) {
            if (!guard)
                return;
            progress_ = fraction;
            Q_EMIT changed();
        });
        VerifiedInstaller file = co_await std::move(download);
        if (!guard)
            co_return;
        file_ = file;
        phase_ = Phase::ready;
        Q_EMIT changed();
    } catch (const std::exception &e) {
        if (!guard)
            co_return;
        phase_ = Phase::failed;
        error_ = failureText(e);
        Q_EMIT changed();
        co_return;
    }
    if (autoInstall) {
        auto installing = install();
        co_await std::move(installing);
    } else if (transport_->installed()) {
        startIdleTimer();
    }
}

QCoro::Task<> UpdateController::install()
{
    // While the restart step waits, phase_ is still ready; restarting_ is what stops a second call
    // then.
    if (!file_ || phase_ == Phase::installing || restarting_)
        co_return;
    const auto guard = alive_.guard();
    stopIdleTimer();
    if (restartStep_) {
        restarting_ = true;
        // Stays false when the step throws, so an error there counts as keeping the program open.
        bool go = false;
        try {
            auto settling = restartStep_();
            go = co_await std::move(settling);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("güncelleme öncesi kapanış: ") + failureText(e);
        }
        if (!guard)
            co_return;
        restarting_ = false;
        if (!go) {
            // Kept open: the update stays ready for the button or the next quiet moment.
            if (phase_ == Phase::ready && transport_->installed())
                startIdleTimer();
            co_return;
        }
    }
    const bool hidden = windowHidden();
    phase_ = Phase::installing;
    error_.reset();
    installFailed_ = false;
    Q_EMIT changed();
    try {
        // Gives the event loop time to show the installing state before the program ends, 600 ms
        // by default.
        auto pause = QCoro::sleepFor(timings_.installPause);
        co_await std::move(pause);
        if (!guard)
            co_return;
        auto starting = transport_->installAndExit(*file_, hidden);
        co_await std::move(starting);
    } catch (const std::exception &e) {
        if (!guard)
            co_return;
        // A start that failed is a failure with a retry, never "installing" for good.
        phase_ = Phase::failed;
        error_ = failureText(e);
        installFailed_ = true;
        qDebug().noquote() << QStringLiteral("güncelleme kurulumu: ") + *error_;
        Q_EMIT changed();
    }
}

QCoro::Task<> UpdateController::retry()
{
    // The installer on disk may be what failed its check: the download reads it again and fetches
    // a new one unless it still verifies.
    const bool install = phase_ == Phase::failed && installFailed_;
    // Should the new download fail, install() then finds no old installer to start.
    if (install)
        file_.reset();
    // After a failed installation this installs at once; after a failed download it goes back to
    // waiting for a quiet moment.
    auto again = downloadAndMaybeInstall(install);
    co_await std::move(again);
}

void UpdateController::continueWithoutUpdate()
{
    // Hides the page only: a download begun with autoInstall still installs when it is done.
    showGate_ = false;
    Q_EMIT changed();
}

QCoro::Task<> UpdateController::quietMomentTest()
{
    if (phase_ != Phase::ready || busy_)
        co_return;
    // Keeps timer ticks from overlapping while install() waits.
    busy_ = true;
    const auto guard = alive_.guard();
    try {
        // One yes is enough to put the installation off. With no probe set, every question counts
        // as no and the moment as quiet.
        const bool quiet = !QuietProbe::ask(probe_.windowVisible) && !QuietProbe::ask(probe_.composeOpen) &&
                           !QuietProbe::ask(probe_.sendsPending) && !QuietProbe::ask(probe_.importRunning) &&
                           !QuietProbe::ask(probe_.syncRunning);
        if (quiet) {
            auto installing = install();
            co_await std::move(installing);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("güncelleme boşta kurulum denetimi: ") + failureText(e);
    }
    if (guard)
        busy_ = false;
}

void UpdateController::dispose()
{
    // The timer is stopped but stays set, so a later start() checks once and creates no new one.
    if (checkTimer_)
        checkTimer_->stop();
    stopIdleTimer();
}

void UpdateController::startIdleTimer()
{
    stopIdleTimer();
    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(timings_.idlePoll);
    connect(idleTimer_, &QTimer::timeout, this, [this] { fireAndForget(quietMomentTest(), QStringLiteral("güncelleme")); });
    idleTimer_->start();
}

void UpdateController::stopIdleTimer()
{
    if (!idleTimer_)
        return;
    idleTimer_->stop();
    // Not deleted directly, since the timer's own timeout can lead here through quietMomentTest()
    // and install().
    idleTimer_->deleteLater();
    idleTimer_ = nullptr;
}

bool UpdateController::windowHidden() const
{
    try {
        // A missing probe counts as a shown window here, the reverse of the quiet-moment test.
        return probe_.windowVisible && !probe_.windowVisible();
    } catch (...) {
        return false;
    }
}
