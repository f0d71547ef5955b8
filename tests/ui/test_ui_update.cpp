// The update controller over a scripted transport, its phases with the delays shortened; the
// gate, the mandatory-update page and the banner offscreen in each state, with screenshots of
// both themes in <build>/screenshots/update/.
#include "core/failure.h"
#include "core/timed_wait.h"
#include "core/json.h"
#include "core/version.h"
#include "state/outlook_import_job.h"
#include "state/state_rig.h"
#include "support/dovecot_server.h"
#include "support/smtp_peer.h"
#include "support/wait.h"
#include "ui/compose/compose_view.h"
#include "ui/compose/compose_view_model.h"
#include "ui/compose/pending_sends.h"
#include "ui/program/native_window.h"
#include "ui/program/secondary_windows.h"
#include "ui/screen_timings.h"
#include "ui/shell/main_window.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/update/update_controller.h"
#include "ui/update/update_gate.h"
#include "update/update_exception.h"
#include "support/test_paths.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace std::chrono_literals;
using Phase = UpdateController::Phase;

namespace {

// The version the scripted transport says is running. Both offers used below, 1.4.0+1 and 2.0.0+5,
// lie above it, and an offer of this same version counts as up to date.
const QString kCurrent = QStringLiteral("1.3.13+21");

// Creates the directory on demand, so a caller can save straight into it; mkpath also succeeds
// when the directory already exists.
QString screenshotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

// Builds an offer with enough filled in to pass through the controller. The scripted transport
// opens no connection and hashes nothing, so address, size and the 64-character digest are only
// carried along. minVersion stays unset; belowMinVersionShowsThePage sets it itself.
UpdateInfo offer(const QString &version, bool mandatory, const QString &notes = {})
{
    UpdateInfo info;
    info.version = version;
    info.url = QStringLiteral("https://indir.example.com/indir/tolvi-mail/s.exe");
    info.size = 10;
    info.sha256 = QString(64, u'a');
    info.mandatory = mandatory;
    info.notes = notes;
    return info;
}

// A transport of the test's own: what the manifest offers, a download that can be held half-way,
// and failures on request. Counts what was asked of it.
class ScriptedTransport : public UpdateTransport {
public:
    bool on = true;
    bool installedCopy = true;
    // Empty means the manifest offers kCurrent, which is how a test gets the "up to date" answer
    // without setting anything.
    std::optional<UpdateInfo> latest;
    // A non-empty text makes the matching call throw an UpdateException with that text; clearing
    // it lets the next attempt succeed. Each is read when the call reaches it, so a test can
    // change the outcome between two attempts.
    QString fetchFailure, downloadFailure, installFailure;
    // Stops the next download after it has reported 0.42, until finishDownload() lets it go on.
    bool holdDownload = false;
    int fetches = 0, downloads = 0, installs = 0;
    // Empty until an installer start was asked for, which keeps "not called" apart from "called
    // with hidden = false".
    std::optional<bool> lastHidden;
    // Points into the suspended download() and is non-null only while that download is held. Tests
    // use it both to wait for the hold and to know whether one still has to be ended.
    OneShot *release = nullptr;
    std::function<void()> onInstall; // at the installer's start, before the program would end

    bool enabled() const override { return on; }
    bool installed() const override { return installedCopy; }
    QString currentVersion() const override { return kCurrent; }

    // The count goes up before the failure is thrown, so failed checks are counted too. The
    // exception is kept in the task and comes out where the caller awaits it.
    QCoro::Task<UpdateInfo> fetchLatest() override
    {
        ++fetches;
        if (!fetchFailure.isEmpty())
            throw UpdateException(fetchFailure);
        co_return latest.value_or(offer(kCurrent, false));
    }

    // Reports 0.0 and 0.42, pauses there if asked to, then fails or reports 1.0. The offer is
    // taken by value because the coroutine may still need it after the caller's own copy has
    // changed or gone.
    QCoro::Task<VerifiedInstaller> download(UpdateInfo info, Progress progress) override
    {
        ++downloads;
        progress(0.0);
        progress(0.42);
        if (holdDownload) {
            // A local of a coroutine lives in its frame, so this address stays good across the
            // suspension, but not after the coroutine has ended.
            OneShot shot;
            release = &shot;
            co_await waitForShot(&shot, 60s);
            // Cleared before the frame can go away; otherwise finishDownload() or the clean-up at
            // the end of a test would fire through a dangling pointer.
            release = nullptr;
        }
        // Looked at after the hold, so a failing download still shows its 42 percent first.
        if (!downloadFailure.isEmpty())
            throw UpdateException(downloadFailure);
        progress(1.0);
        // The path names no real file. Only installAndExit() below receives it, and that ignores
        // it.
        co_return VerifiedInstaller{QStringLiteral("/nowhere/") + info.installerName(), info.sha256, info.size};
    }

    // Unlike its name, this returns to the caller and the test process lives on, so the controller
    // can be examined in its installing phase. Starts that fail are counted as well: one failure
    // and one successful retry make installs equal to 2.
    QCoro::Task<> installAndExit(VerifiedInstaller, bool hidden) override
    {
        ++installs;
        lastHidden = hidden;
        // Runs before the failure is thrown, so the hook sees failed starts too.
        if (onInstall)
            onInstall();
        if (!installFailure.isEmpty())
            throw UpdateException(installFailure);
        co_return;
    }

    // Waits until a download has reached its hold, then releases it. It does not wait for the
    // download to end, so callers follow it with a wait on the phase. If no download gets there in
    // time, the macro marks the test failed and returns from this helper only.
    void finishDownload()
    {
        QTRY_VERIFY(release);
        release->fire(true);
    }
};

// The five reasons an installation can be put off, as plain flags a test flips. With all of them
// false the moment is quiet.
struct Quiet {
    bool visible = false, compose = false, sending = false, importing = false, syncing = false;
    // The functions capture this object's address and read the flags anew on each call, so the
    // object must stay where it is for as long as the probe is used. Assigning over it, as in
    // quiet = {}, changes the flags and leaves the probe connected.
    QuietProbe probe()
    {
        QuietProbe p;
        p.windowVisible = [this] { return visible; };
        p.composeOpen = [this] { return compose; };
        p.sendsPending = [this] { return sending; };
        p.importRunning = [this] { return importing; };
        p.syncRunning = [this] { return syncing; };
        return p;
    }
};

// The controller with its scripted surroundings. The order of the members matters: the transport
// must exist before the controller takes ownership of it, and quiet must be destroyed after the
// controller, whose probe points into it.
struct Rig {
    // Owned by the controller through the unique_ptr made in the constructor; this plain pointer
    // is only for setting the script and reading the counters, and must not be deleted.
    ScriptedTransport *transport = new ScriptedTransport;
    Quiet quiet;
    UpdateController controller;

    // The first delay is the time between periodic checks. At one hour no such check falls inside
    // a test, which lets the tests compare exact fetch counts; periodicChecks() lowers it to 5ms.
    explicit Rig(UpdateTimings timings = {1h, 5ms, 0ms})
        : controller(std::unique_ptr<UpdateTransport>(transport), timings)
    {
        controller.setQuietProbe(quiet.probe());
    }
};

QString label(const QString &version)
{
    return displayVersion(version);
}

} // namespace

// Qt Test runs the slots in the order of their declaration. Each builds its own rig, so phases and
// counters start fresh; only process-wide objects such as PendingSends, SecondaryWindows and
// OutlookImportJob carry over from one test to the next.
class TestUiUpdate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test. Scaling the screen timings by 0 takes the interface's own
    // delays out, so the tests need not sit through them.
    void initTestCase() { ScreenTimings::setCurrent(ScreenTimings().scaled(0)); }
    void offAndUpToDate();
    void mandatoryAtStartInstallsAtOnce();
    void checkDuringDownload();
    void optionalWaitsForAQuietMoment();
    void optionalOnACopyNotInstalled();
    void downloadFailureAndRetry();
    void installFailureAndRetry();
    void everyRestartRunsTheRestartStep();
    void restartSendsTheMailInItsDelayFirst();
    void checkFailureChangesNothing();
    void periodicChecks();
    void belowMinVersionShowsThePage();
    void gateFaces_data();
    void gateFaces();
    void pageButtonsRunCommands();
    void themeSwitchWhileShown();
    void mainWindowQuietMomentAndQuit();
    void screenshots();
};

// Two ways to end up without an update: a transport that is switched off, where start() must not
// fetch at all, and a manifest offering the version already running, which must leave no offer
// behind.
void TestUiUpdate::offAndUpToDate()
{
    Rig off;
    off.transport->on = false;
    wait(off.controller.start());
    QCOMPARE(off.transport->fetches, 0);
    QCOMPARE(wait(off.controller.check()), QStringLiteral("Geliştirme derlemesinde otomatik güncelleme kapalı."));

    Rig rig;
    QCOMPARE(wait(rig.controller.check()), QStringLiteral("Tolvi Mail güncel (") + appVersionLabel() + QStringLiteral(")."));
    QVERIFY(!rig.controller.info());
    QCOMPARE(rig.controller.phase(), Phase::idle);
}

void TestUiUpdate::mandatoryAtStartInstallsAtOnce()
{
    // The window's visibility does not hold back a mandatory update found at start; it only
    // decides the hidden flag. A visible window gives hidden = false, an invisible one hidden =
    // true.
    for (const bool visible : {true, false}) {
        Rig rig;
        rig.quiet.visible = visible;
        rig.transport->latest = offer(QStringLiteral("2.0.0+5"), true);
        QList<Phase> phases;
        // The signal can come several times within one phase, so only a change of phase is
        // recorded. The list then reads as the path taken, beginning with the signal sent while
        // the phase is still idle.
        connect(&rig.controller, &UpdateController::changed, &rig.controller,
                [&] { if (phases.isEmpty() || phases.constLast() != rig.controller.phase()) phases.append(rig.controller.phase()); });
        wait(rig.controller.start());
        QVERIFY(rig.controller.showGate());
        // start() can return before the installation has begun, so the count is polled. The phases
        // are compared only after it, when the list is complete.
        QTRY_COMPARE(rig.transport->installs, 1);
        QCOMPARE(phases, (QList<Phase>{Phase::idle, Phase::downloading, Phase::ready, Phase::installing}));
        QCOMPARE(rig.transport->lastHidden, !visible); // "/HIDDEN=1" only when the window was not shown
        QVERIFY(!rig.controller.idleTimerActive());
    }
}

// A mandatory offer found by a later check rather than by start(). The download is held so that
// the state in between can be examined and a second check can be made during it.
void TestUiUpdate::checkDuringDownload()
{
    Rig rig;
    rig.transport->latest = offer(QStringLiteral("2.0.0+5"), true);
    rig.transport->holdDownload = true;
    QCOMPARE(wait(rig.controller.check()), QStringLiteral("Yeni sürüm 2.0.0.5 indiriliyor."));
    QTRY_COMPARE(rig.controller.phase(), Phase::downloading);
    // The last value reported before the hold, so it stays at 0.42 until finishDownload().
    QCOMPARE(rig.controller.progress(), 0.42);
    QVERIFY(!rig.controller.showGate()); // found later than at start: the banner, not the page
    QCOMPARE(wait(rig.controller.check()), QStringLiteral("Güncelleme sürüyor…"));
    // Still 1 after two checks: the second one answered from the running download without asking
    // the transport.
    QCOMPARE(rig.transport->fetches, 1);
    rig.transport->finishDownload();
    QTRY_COMPARE(rig.controller.phase(), Phase::ready);
    QCOMPARE(rig.transport->installs, 0); // not at start: a quiet moment installs it
    QVERIFY(rig.controller.idleTimerActive());
}

// Follows an optional update through download, waiting and installation. The window begins
// visible, because with all flags false the idle timer could install before the checks in between
// are made.
void TestUiUpdate::optionalWaitsForAQuietMoment()
{
    Rig rig;
    rig.quiet.visible = true;
    rig.transport->latest = offer(QStringLiteral("1.4.0+1"), false);
    // Found by the start-up check on an installed copy: downloaded, then it waits like any other.
    QCOMPARE(wait(rig.controller.check(true)), QStringLiteral("Yeni sürüm 1.4.0.1 indiriliyor; uygun anda kendiliğinden kurulacak."));
    QTRY_COMPARE(rig.controller.phase(), Phase::ready);
    QVERIFY(rig.controller.idleTimerActive());
    QVERIFY(!rig.controller.showGate());
    QCOMPARE(rig.transport->installs, 0);

    // Ready: the next check says so and downloads nothing again.
    QCOMPARE(wait(rig.controller.check()), QStringLiteral("Yeni sürüm 1.4.0.1 hazır."));
    // Had the second check started the download over, this would be 2.
    QCOMPARE(rig.transport->downloads, 1);

    // Each reason to wait holds the installation through several polls of the idle timer.
    bool *reasons[] = {&rig.quiet.visible, &rig.quiet.compose, &rig.quiet.sending, &rig.quiet.importing, &rig.quiet.syncing};
    for (bool *reason : reasons) {
        // Reset in each round so that exactly one reason is active. For instance, in the second
        // round only compose is true, which shows that an open composer is enough by itself.
        rig.quiet = {};
        *reason = true;
        for (int i = 0; i < 3; ++i)
            wait(rig.controller.quietMomentTest());
        QCOMPARE(rig.transport->installs, 0);
        QCOMPARE(rig.controller.phase(), Phase::ready);
    }
    // Nothing calls the controller from here on; the installation has to come from its own timer.
    rig.quiet = {};
    QTRY_COMPARE(rig.transport->installs, 1); // the idle timer's next poll
    // Hidden, because a quiet moment implies that no window is visible.
    QCOMPARE(rig.transport->lastHidden, true);
    QCOMPARE(rig.controller.phase(), Phase::installing);
}

// A copy that was not installed is told about the new version but gets no download, even with the
// start-up flag passed to check(). The phase stays idle, and as the update is optional the gate
// goes on showing the content alone.
void TestUiUpdate::optionalOnACopyNotInstalled()
{
    Rig rig;
    rig.transport->installedCopy = false;
    rig.transport->latest = offer(QStringLiteral("1.4.0+1"), false);
    QCOMPARE(wait(rig.controller.check(true)), QStringLiteral("Yeni sürüm 1.4.0.1 hazır."));
    // Gives a download started through the event queue the chance to run, so that the zero below
    // means something.
    deliverQueued();
    QCOMPARE(rig.transport->downloads, 0);
    QCOMPARE(rig.controller.phase(), Phase::idle);
    QCOMPARE(UpdateViewModel(rig.controller).face(), UpdateGateFace::content);
}

// A failed download must leave its text for the page and must not be reported as a failed
// installation, since the two are retried differently.
void TestUiUpdate::downloadFailureAndRetry()
{
    Rig rig;
    rig.transport->latest = offer(QStringLiteral("2.0.0+5"), true);
    rig.transport->downloadFailure = QStringLiteral("İndirilen dosya beklenenden büyük");
    wait(rig.controller.start());
    QTRY_COMPARE(rig.controller.phase(), Phase::failed);
    QCOMPARE(rig.controller.error(), QStringLiteral("İndirilen dosya beklenenden büyük"));
    QVERIFY(!rig.controller.installFailed());

    rig.transport->downloadFailure.clear();
    UpdateViewModel model(rig.controller);
    model.retry(); // "Tekrar dene": downloads again, then waits for the button
    QTRY_COMPARE(rig.controller.phase(), Phase::ready);
    // The automatic installation belongs to the attempt made by start(). After a retry of the
    // download the update stops at ready, even though it is mandatory.
    QCOMPARE(rig.transport->installs, 0);
    QVERIFY(!rig.controller.error());
}

// The counterpart to the download failure: here the retry goes all the way to the installer again.
// Both counters end at 2, one for the failed attempt and one for the retry.
void TestUiUpdate::installFailureAndRetry()
{
    Rig rig;
    rig.transport->latest = offer(QStringLiteral("2.0.0+5"), true);
    rig.transport->installFailure = QStringLiteral("Kurulum başlatılamadı");
    wait(rig.controller.start());
    QTRY_COMPARE(rig.controller.phase(), Phase::failed);
    QVERIFY(rig.controller.installFailed());
    QCOMPARE(rig.controller.error(), QStringLiteral("Kurulum başlatılamadı"));
    UpdateViewModel model(rig.controller);
    QCOMPARE(model.page().status, QStringLiteral("Güncelleme kurulamadı: Kurulum başlatılamadı"));

    rig.transport->installFailure.clear();
    model.retry(); // the installer is fetched (or verified) again, then started
    QTRY_COMPARE(rig.transport->installs, 2);
    QCOMPARE(rig.transport->downloads, 2);
    QCOMPARE(rig.controller.phase(), Phase::installing);
}

// Each way to the installer settles first: the mandatory update at start, the page's and the
// banner's buttons, "Tekrar dene" after a failed start, the quiet moment. A step that keeps the
// program open leaves the update ready.
void TestUiUpdate::everyRestartRunsTheRestartStep()
{
    // The first and third path start from a mandatory offer through start(); the other two need an
    // optional one that is ready and waiting.
    const QStringList paths{QStringLiteral("mandatory at start"), QStringLiteral("button"), QStringLiteral("retry"),
                            QStringLiteral("quiet moment")};
    for (const QString &path : paths) {
        Rig rig;
        int steps = 0, installsAtStep = -1;
        // Stands in for the window's own step. It notes how many installer starts had happened
        // when it was called, which later proves the order, and returns true to let the restart go
        // on.
        rig.controller.setRestartStep([&]() -> QCoro::Task<bool> {
            ++steps;
            installsAtStep = rig.transport->installs;
            co_return true;
        });
        // Keeps the idle timer from installing by itself, so that in the button case the click is
        // the cause. Only the quiet moment case sets it back to false.
        rig.quiet.visible = true;
        const bool mandatory = path == QLatin1String("mandatory at start") || path == QLatin1String("retry");
        rig.transport->latest = offer(mandatory ? QStringLiteral("2.0.0+5") : QStringLiteral("1.4.0+1"), mandatory);
        if (path == QLatin1String("retry"))
            rig.transport->installFailure = QStringLiteral("Kurulum başlatılamadı");
        if (mandatory) {
            wait(rig.controller.start());
        } else {
            wait(rig.controller.check(false));
            QTRY_COMPARE(rig.controller.phase(), Phase::ready);
        }
        if (path == QLatin1String("retry")) {
            QTRY_COMPARE(rig.controller.phase(), Phase::failed);
            // Cleared only after the first attempt has failed; a text left in place would fail the
            // retry as well.
            rig.transport->installFailure.clear();
            wait(rig.controller.retry());
        } else if (path == QLatin1String("button")) {
            // The view model lasts only for this statement, so the outcome is awaited on the
            // controller and the transport below.
            UpdateViewModel(rig.controller).run(UpdateCommand::install);
        } else if (path == QLatin1String("quiet moment")) {
            rig.quiet.visible = false;
        }
        QTRY_VERIFY2(rig.controller.phase() == Phase::installing && rig.transport->installs >= 1, qPrintable(path));
        // One step for each installer start. The retry case has 2 of both, as the failed start ran
        // the step too; the other cases have 1.
        QCOMPARE(steps, rig.transport->installs);
        // In the retry case the second step saw 1 earlier start and the total is now 2, so 2 - 1
        // matches. A step run after the installer's start would have seen 2.
        QCOMPARE(installsAtStep, rig.transport->installs - 1); // the step ran before the installer's start
    }

    Rig kept;
    kept.quiet.visible = true;
    // A step that answers false vetoes the restart; the visible window keeps the idle timer from
    // interfering with the explicit install() below.
    kept.controller.setRestartStep([]() -> QCoro::Task<bool> { co_return false; });
    kept.transport->latest = offer(QStringLiteral("1.4.0+1"), false);
    wait(kept.controller.check(false));
    QTRY_COMPARE(kept.controller.phase(), Phase::ready);
    wait(kept.controller.install());
    QCOMPARE(kept.transport->installs, 0);
    QCOMPARE(kept.controller.phase(), Phase::ready);
    QVERIFY(kept.controller.idleTimerActive()); // the quiet moment tries again later
}

// "Şimdi yeniden başlat" while the window's composer counts down its undo delay: the mail
// reaches the SMTP server before the installer starts.
void TestUiUpdate::restartSendsTheMailInItsDelayFirst()
{
    // Real servers rather than fakes, because the test is about when the mail actually arrives.
    // The macros below end the test at once if either one does not start.
    DovecotServer dovecot;
    QVERIFY2(dovecot.start(), "Dovecot did not start");
    SmtpPeer smtp;
    QVERIFY2(smtp.start(), "SMTP peer did not start");
    StateRig rig;
    rig.useFake = false;
    Account account = dovecot.account(Security::ssl);
    account.smtpHost = smtp.host();
    account.smtpPort = smtp.plainPort();
    account.smtpSecurity = Security::starttls;
    account.id = rig.db->insertAccount(account);
    wait(rig.store.write(account.secretKey(), dovecot.password()));
    // Ten minutes of undo delay, far beyond the 20 seconds allowed below. If the mail arrives in
    // this test, the restart step sent it and not the end of the countdown.
    rig.db->setSetting(QStringLiteral("send.undo_seconds"), QStringLiteral("600"));
    rig.start();
    wait(rig.state->sync().syncAll());

    MainWindow window(*rig.state);
    applyTheme(&window, buildTheme(Brightness::light));
    window.resize(1200, 860);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The composer opens asynchronously, so its view is looked up again and again until it exists.
    fireAndForget(window.openCompose(&window, ComposeRequest{}), QStringLiteral("Yeni mail"));
    QTRY_VERIFY(window.findChild<ComposeView *>());
    ComposeViewModel *composer = window.findChild<ComposeView *>()->model();
    composer->setTo(QStringLiteral("yeniden@example.com"));
    composer->setSubject(QStringLiteral("Güncellemeden önce"));
    wait(composer->send());
    // Confirms the starting point: the mail is still counting down and known to PendingSends.
    // Without this, a mail that had already gone out would make the test pass for the wrong
    // reason.
    QVERIFY(composer->undoing());
    QVERIFY(PendingSends::instance().any());

    // Joins the real window's restart step to the scripted transport, so everything up to the
    // installer is genuine. Declared after the window, so this controller is destroyed before the
    // window whose step it holds.
    Rig update;
    update.quiet.visible = true;
    update.controller.setRestartStep(window.restartStep());
    // Stays -1 unless the installer's start was reached, which keeps "never started" apart from
    // "started with no mail delivered".
    qsizetype arrivedAtInstall = -1;
    // Takes the count at the moment the installer starts. Counting after the test's wait would
    // also accept a mail that arrived too late.
    update.transport->onInstall = [&] { arrivedAtInstall = smtp.messages().size(); };
    update.transport->latest = offer(QStringLiteral("1.4.0+1"), false);
    wait(update.controller.check(false));
    QTRY_COMPARE(update.controller.phase(), Phase::ready);
    UpdateViewModel(update.controller).run(UpdateCommand::install);
    // More time than the default of five seconds, since the mail goes through a whole SMTP
    // exchange before the installer may start.
    QTRY_COMPARE_WITH_TIMEOUT(update.transport->installs, 1, 20000);
    QCOMPARE(arrivedAtInstall, 1);
    QCOMPARE(smtp.messages().value(0).recipients, QStringList{QStringLiteral("yeniden@example.com")});
    QVERIFY(!PendingSends::instance().any());
}

void TestUiUpdate::checkFailureChangesNothing()
{
    Rig rig;
    rig.transport->fetchFailure = QStringLiteral("Sürüm bilgisinin imzası doğrulanamadı");
    // Has to be registered before the check. It keeps the line out of the log and is a check as
    // well: Qt Test fails the test if the expected message never comes.
    QTest::ignoreMessage(QtDebugMsg, "güncelleme denetimi: Sürüm bilgisinin imzası doğrulanamadı");
    QCOMPARE(wait(rig.controller.check()), QStringLiteral("Güncelleme denetlenemedi: Sürüm bilgisinin imzası doğrulanamadı"));
    QCOMPARE(rig.controller.phase(), Phase::idle);
    QVERIFY(!rig.controller.info());
}

void TestUiUpdate::periodicChecks()
{
    // A 5ms check interval lets several rounds pass within the test.
    Rig rig(UpdateTimings{5ms, 5ms, 0ms});
    wait(rig.controller.start());
    // More than the single check made by start() can account for, so the timer must have caused
    // the others.
    QTRY_VERIFY(rig.transport->fetches >= 3);
    QVERIFY(rig.controller.checkTimerActive());
    rig.controller.dispose();
    QVERIFY(!rig.controller.checkTimerActive());
    QVERIFY(!rig.controller.idleTimerActive());
}

// The offer itself is optional, but the running 1.3.13 lies below its minimum of 1.4.0, and that
// makes it required. It is then treated like a mandatory one: the page at start, and installation
// as soon as the download is done.
void TestUiUpdate::belowMinVersionShowsThePage()
{
    Rig rig;
    // Held so that the page can be examined before the installation moves the phase on.
    rig.transport->holdDownload = true;
    UpdateInfo info = offer(QStringLiteral("1.4.0+1"), false);
    info.minVersion = QStringLiteral("1.4.0");
    rig.transport->latest = info;
    wait(rig.controller.start());
    QVERIFY(rig.controller.required());
    QVERIFY(rig.controller.showGate());
    QCOMPARE(UpdateViewModel(rig.controller).face(), UpdateGateFace::page);
    rig.transport->finishDownload();
    QTRY_COMPARE(rig.transport->installs, 1);
}

// Each state the gate can be in, reached through the controller itself.
void driveTo(Rig &rig, const QString &state)
{
    // The state's name is the script. Its beginning chooses between start() for "page" and a later
    // check for "banner" or "optional", "notes" anywhere adds release notes, and its end says
    // where to stop. So "page-notes-downloading" is a mandatory offer with notes, found at start
    // and held at 42 percent.
    ScriptedTransport &t = *rig.transport;
    const bool optional = state.startsWith(QLatin1String("optional"));
    t.latest = offer(optional ? QStringLiteral("1.4.0+1") : QStringLiteral("2.0.0+5"), !optional,
                     state.contains(QLatin1String("notes")) ? QStringLiteral("• Daha hızlı arama\n• Yeni imza şablonları\n• Hata düzeltmeleri")
                                                            : QString());
    const bool page = state.startsWith(QLatin1String("page"));
    t.holdDownload = state.endsWith(QLatin1String("downloading"));
    // Also matches "install-failed", so the next condition has to come after this one and take the
    // download failure back.
    if (state.endsWith(QLatin1String("failed")))
        t.downloadFailure = QStringLiteral("Güncelleme indirilemedi (HTTP 503)");
    if (state.endsWith(QLatin1String("install-failed")))
        t.downloadFailure.clear(), t.installFailure = QStringLiteral("Kurulum başlatılamadı");
    // Holds off the quiet moment; otherwise a ready state could be installed by the idle timer
    // before the caller has looked at it.
    rig.quiet.visible = true;
    if (state.endsWith(QLatin1String("idle"))) {
        t.installedCopy = false;
        t.latest->mandatory = true;
        wait(rig.controller.check(false)); // found later, required: the download starts
        QTRY_VERIFY(rig.controller.phase() != Phase::downloading);
        return;
    }
    // A successful download after start() would be installed at once and never rest at ready. So
    // the first download is made to fail, and a second one is run with the installation switched
    // off; the page remains because the update was found at start.
    if (state.endsWith(QLatin1String("ready")) && page) {
        t.downloadFailure = QStringLiteral("x");
        wait(rig.controller.start());
        QTRY_COMPARE(rig.controller.phase(), Phase::failed);
        t.downloadFailure.clear();
        wait(rig.controller.downloadAndMaybeInstall(false));
        return;
    }
    // "install-failed" needs start() whatever its beginning, as a check alone does not go on to
    // the installer.
    if (page || state.endsWith(QLatin1String("install-failed")))
        wait(rig.controller.start());
    else
        wait(rig.controller.check(false));
    // A held download stays put and can be compared directly. Otherwise the wait lasts until the
    // download is over, whether it ended ready, failed or further on. A timeout here returns from
    // this helper only, and the caller's own comparisons still run.
    if (t.holdDownload)
        QTRY_COMPARE(rig.controller.phase(), Phase::downloading);
    else
        QTRY_VERIFY(rig.controller.phase() != Phase::downloading && rig.controller.phase() != Phase::idle);
}

void TestUiUpdate::gateFaces_data()
{
    // Columns and rows for gateFaces(), which Qt Test runs once for each row. The state goes to
    // driveTo(); the rest is what the gate must then show.
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("face");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("buttons");
    const int page = int(UpdateGateFace::page), banner = int(UpdateGateFace::banner), content = int(UpdateGateFace::content);
    QTest::newRow("page downloading") << "page-notes-downloading" << page << "İndiriliyor… %42" << QStringList();
    // The repeated words are intended: the page puts its own prefix before the transport's text,
    // which begins the same way.
    QTest::newRow("page failed") << "page-failed" << page << "Güncelleme indirilemedi: Güncelleme indirilemedi (HTTP 503)"
                                 << QStringList{"Şimdilik devam et", "Tekrar dene"};
    QTest::newRow("page ready") << "page-ready" << page << "İndirildi, kuruluma hazır." << QStringList{"Güncelle ve yeniden başlat"};
    QTest::newRow("page install failed") << "page-install-failed" << page << "Güncelleme kurulamadı: Kurulum başlatılamadı"
                                         << QStringList{"Şimdilik devam et", "Tekrar dene"};
    QTest::newRow("banner downloading") << "banner-downloading" << banner << "Zorunlu güncelleme 2.0.0.5 indiriliyor… %42" << QStringList();
    QTest::newRow("banner ready, required") << "banner-ready" << banner
                                            << "Zorunlu güncelleme 2.0.0.5 hazır. Kurmak için uygulama yeniden başlatılacak."
                                            << QStringList{"Şimdi yeniden başlat"};
    QTest::newRow("banner ready, optional") << "optional-ready" << banner
                                            << "Yeni sürüm 1.4.0.1 hazır. Uygulama tepsideyken kendiliğinden kurulur; isterseniz şimdi kurun."
                                            << QStringList{"Şimdi yeniden başlat"};
    // The banner offers "Güncelle" after a failure, where the page has "Tekrar dene" and a way to
    // continue.
    QTest::newRow("banner failed") << "banner-failed" << banner
                                   << "Zorunlu güncelleme indirilemedi: Güncelleme indirilemedi (HTTP 503)" << QStringList{"Güncelle"};
    // An optional download shows nothing at all, so the text column is not compared and no button
    // is expected.
    QTest::newRow("optional downloading: content") << "optional-downloading" << content << "" << QStringList();
}

void TestUiUpdate::gateFaces()
{
    QFETCH(QString, state);
    QFETCH(int, face);
    QFETCH(QString, text);
    QFETCH(QStringList, buttons);
    Rig rig;
    QWidget window;
    applyTheme(&window, buildTheme(Brightness::light));
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The label stands for the program behind the gate. The test keeps a pointer to it so that it
    // can check when the page covers it.
    auto *content = new QLabel(QStringLiteral("İçerik"));
    auto *gate = new UpdateGate(rig.controller, content);
    layout->addWidget(gate);
    window.resize(1000, 700);
    window.show();
    driveTo(rig, state);
    // Lets changes still in the event queue reach the widgets before they are compared.
    deliverQueued();

    QCOMPARE(int(gate->face()), face);
    // Only the page takes the content's place; a banner leaves it visible. isVisibleTo() asks
    // whether the widget would show inside this window, so it does not depend on the window being
    // on screen.
    QCOMPARE(content->isVisibleTo(&window), face != int(UpdateGateFace::page));
    QCOMPARE(gate->screen()->isVisibleTo(&window), face == int(UpdateGateFace::page));
    QCOMPARE(gate->banner()->isVisibleTo(&window), face == int(UpdateGateFace::banner));
    QStringList shown;
    if (face == int(UpdateGateFace::page)) {
        QCOMPARE(gate->findChild<QLabel *>(QStringLiteral("update-status"))->text(), text);
        // findChildren() also returns hidden buttons, so these are filtered out. The list keeps
        // the order of the children, and the rows name the buttons in that order.
        for (QPushButton *b : gate->screen()->findChildren<QPushButton *>()) {
            if (b->isVisibleTo(&window))
                shown.append(b->text());
        }
        QCOMPARE(gate->findChild<QPlainTextEdit *>(QStringLiteral("update-notes"))->isVisibleTo(&window), state.contains(QLatin1String("notes")));
        auto *bar = gate->findChild<QProgressBar *>(QStringLiteral("update-progress"));
        // The bar counts in whole percent: the transport's 0.42 becomes 42.
        if (state.endsWith(QLatin1String("downloading")))
            QCOMPARE(bar->value(), 42);
        // The page names the version this program was built with, not the kCurrent the transport
        // reports.
        QCOMPARE(gate->findChild<QLabel *>(QStringLiteral("update-current"))->text(), QStringLiteral("Şu an: ") + appVersionLabel());
    } else if (face == int(UpdateGateFace::banner)) {
        QCOMPARE(gate->findChild<QLabel *>(QStringLiteral("update-banner-text"))->text(), text);
        auto *button = gate->findChild<QPushButton *>(QStringLiteral("update-banner-button"));
        if (button->isVisibleTo(&window))
            shown.append(button->text());
    }
    // On the content face neither branch has run, so the list is empty, as the row expects.
    QCOMPARE(shown, buttons);
    // Ends a held download while the rig still exists, so that no suspended coroutine is left
    // behind when the controller and transport are destroyed.
    if (rig.transport->release)
        rig.transport->finishDownload();
    QTRY_VERIFY(rig.controller.phase() != Phase::downloading);
}

void TestUiUpdate::pageButtonsRunCommands()
{
    Rig rig;
    // Declared after the rig, so the gate goes first and never outlives the controller it shows.
    UpdateGate gate(rig.controller, new QWidget);
    driveTo(rig, QStringLiteral("page-failed"));
    QCOMPARE(gate.face(), UpdateGateFace::page);
    // Continuing only puts the page away for now; the failed mandatory update is still there and
    // moves to the banner.
    gate.findChild<QPushButton *>(QStringLiteral("update-continue"))->click();
    QCOMPARE(gate.face(), UpdateGateFace::banner); // the banner stays above the content
    // Sends the signal by hand without any change behind it. The count of applied snapshots must
    // not move, which shows that the gate compares before it touches its widgets.
    const int applied = gate.snapshotsApplied();
    Q_EMIT rig.controller.changed(); // nothing changed: nothing is touched
    QCOMPARE(gate.snapshotsApplied(), applied);

    rig.transport->downloadFailure.clear();
    // The same button serves two commands in turn: after a failure it downloads again, and once
    // the update is ready it restarts. The second click below is needed because this download does
    // not install by itself.
    gate.findChild<QPushButton *>(QStringLiteral("update-banner-button"))->click(); // "Güncelle"
    QTRY_COMPARE(rig.controller.phase(), Phase::ready);
    QCOMPARE(gate.findChild<QPushButton *>(QStringLiteral("update-banner-button"))->text(), QStringLiteral("Şimdi yeniden başlat"));
    gate.findChild<QPushButton *>(QStringLiteral("update-banner-button"))->click();
    QTRY_COMPARE(rig.transport->installs, 1);
}

void TestUiUpdate::themeSwitchWhileShown()
{
    Rig rig;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *gate = new UpdateGate(rig.controller, new QLabel(QStringLiteral("İçerik")));
    layout->addWidget(gate);
    applyTheme(&window, buildTheme(Brightness::light));
    window.resize(900, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    driveTo(rig, QStringLiteral("optional-ready"));
    deliverQueued();
    // Dark first and then back to light, so the switch is tested in both directions on widgets
    // that already exist and not only when they are built.
    for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
        const Theme theme = buildTheme(brightness);
        applyTheme(&window, theme);
        deliverQueued();
        const QImage grab = gate->banner()->grab().toImage();
        // A pixel near the corner should show the plain background, away from the label and the
        // button. The grab is what was really painted, so a style sheet left over from the
        // previous theme would be noticed.
        QCOMPARE(grab.pixelColor(4, 4).rgb(), theme.colors.primaryContainer.rgb());
        auto *text = gate->findChild<QLabel *>(QStringLiteral("update-banner-text"));
        // Read from the palette because the painted letters have smoothed edges whose pixels mix
        // text and background colour.
        QCOMPARE(text->palette().color(QPalette::WindowText).rgb(), theme.colors.onPrimaryContainer.rgb());
        auto *button = gate->findChild<QPushButton *>(QStringLiteral("update-banner-button"));
        QVERIFY(button->width() >= button->sizeHint().width()); // its label whole in either theme
    }
}

void TestUiUpdate::mainWindowQuietMomentAndQuit()
{
    StateRig rig;
    rig.start();
    MainWindow window(*rig.state);
    QVERIFY(!window.updates().enabled()); // TOLVI_NO_UPDATE=1: no check reaches out
    // One probe is enough for the whole test, as its functions look at the current state each time
    // they are asked.
    const QuietProbe probe = window.quietProbe();
    QVERIFY(!QuietProbe::ask(probe.windowVisible));
    window.show();
    QVERIFY(QuietProbe::ask(probe.windowVisible));
    window.hide();

    QVERIFY(!QuietProbe::ask(probe.importRunning));
    QVERIFY(OutlookImportJob::instance().begin());
    QVERIFY(QuietProbe::ask(probe.importRunning));
    // The import job is process-wide, so it is ended here and not left running for whatever comes
    // after.
    OutlookImportJob::instance().finish({});
    OutlookImportJob::instance().dismiss();

    QVERIFY(!QuietProbe::ask(probe.composeOpen));
    SecondaryWindows &windows = SecondaryWindows::instance();
    // Puts an empty widget in the composer's place, since the probe only needs to know that such a
    // window is open. The builder belongs to a process-wide object and stays registered after this
    // test.
    windows.setBuilder(QStringLiteral("compose"), [](const Json &, NativeWindow &) { return new QWidget; });
    QWidget *compose = windows.open(SecondaryWindows::composeArguments(Json::object()));
    QVERIFY(compose);
    QVERIFY(QuietProbe::ask(probe.composeOpen));
    // Deleting the window directly, without closing it first, must also take it off the list the
    // probe looks at.
    delete compose;
    QVERIFY(!QuietProbe::ask(probe.composeOpen));
    QVERIFY(!QuietProbe::ask(probe.sendsPending));

    QVERIFY(!QuietProbe::ask(probe.syncRunning));
    window.quitForInstaller();
    QVERIFY(rig.state->disposed()); // the database closes before the program ends
    // Asked again after the state was disposed: the probe must still be callable then and report
    // no sync.
    QVERIFY(!QuietProbe::ask(probe.syncRunning));
}

void TestUiUpdate::screenshots()
{
    // state is what driveTo() understands, name goes into the file name, and size is low for
    // banners and tall for the page.
    struct Shot {
        QString state, name;
        QSize size;
    };
    const QList<Shot> shots{{QStringLiteral("page-notes-downloading"), QStringLiteral("page_downloading"), {1100, 720}},
                            {QStringLiteral("page-failed"), QStringLiteral("page_failed"), {1100, 720}},
                            {QStringLiteral("page-ready"), QStringLiteral("page_ready"), {1100, 720}},
                            {QStringLiteral("optional-ready"), QStringLiteral("banner_ready"), {1100, 220}},
                            {QStringLiteral("banner-failed"), QStringLiteral("banner_failed"), {1100, 220}},
                            {QStringLiteral("banner-downloading"), QStringLiteral("banner_downloading"), {700, 220}}};
    // Two themes with six shots each give twelve images, such as update_page_ready_dark.png. Each
    // is taken with a fresh rig and window, so no state passes from one to the next.
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        for (const Shot &shot : shots) {
            Rig rig;
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto *content = new QLabel(QStringLiteral("Posta kutusu"));
            content->setAlignment(Qt::AlignCenter);
            layout->addWidget(new UpdateGate(rig.controller, content));
            applyTheme(&window, buildTheme(brightness));
            window.resize(shot.size);
            window.show();
            // Waits for the window to be on screen, so that the layout has its final size before
            // the state is set up and the image taken.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            driveTo(rig, shot.state);
            deliverQueued();
            const QString theme = brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
            // save() returns false when the file cannot be written, so a missing image fails the
            // test instead of passing unnoticed.
            QVERIFY(window.grab().save(screenshotDir() + QStringLiteral("/update_") + shot.name + QLatin1Char('_') + theme +
                                       QStringLiteral(".png")));
            if (rig.transport->release)
                rig.transport->finishDownload();
            QTRY_VERIFY(rig.controller.phase() != Phase::downloading);
        }
    }
}

// Provides main() with the application object the widgets need, then runs the slots. The moc
// output is included below because the class with Q_OBJECT is defined in a source file, not in a
// header.
QTEST_MAIN(TestUiUpdate)
#include "test_ui_update.moc"
