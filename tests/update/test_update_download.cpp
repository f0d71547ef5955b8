// The transport against a local HTTPS portal: the manifest request, the installer's download with
// its size and digest, redirects kept on the portal, the private folder, and the installer's start
// (the stand-in installer of tests/support, really started, through the update controller).
#include "core/failure.h"
#include "core/json.h"
#include "core/version.h"
#include "support/update_portal.h"
#include "support/wait.h"
#include "update/installer_folder.h"
#include "update/update_exception.h"
#include "update/updater.h"
#include "ui/update/update_controller.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {

// 26 bytes repeated 3000 times make 78,000 bytes. Tests that spoil the content write over a few
// bytes in place, so the length stays right and only the digest can tell the difference.
const QByteArray kInstaller = QByteArray("MZ installer of the tests\n").repeated(3000);

// Runs the task to its end and gives the message of the Failure it threw, or an empty string when
// it threw nothing. Comparing with an expected sentence therefore also fails when the task
// succeeds. The task's value is dropped, and an exception that is not a Failure passes through to
// the test.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        wait(std::move(task));
    } catch (const Failure &e) {
        return e.message();
    }
    return {};
}

// What the updater asked of the system. An empty program means that no start was tried; quits
// tells whether the program would have ended.
struct Started {
    QString program;
    QStringList arguments;
    int quits = 0;
};

// An installer start that launches nothing and ends nothing. Both functions hold started by
// reference, so it must outlive the updater or controller that gets them. With succeed false the
// call is still recorded but reports a refused start.
InstallerStart recording(Started &started, bool succeed = true)
{
    InstallerStart start;
    start.startDetached = [&started, succeed](const QString &program, const QStringList &arguments) {
        started.program = program;
        started.arguments = arguments;
        return succeed;
    };
    start.quit = [&started] { ++started.quits; };
    return start;
}

// The update as announced for these installer bytes, built straight from the payload without a
// manifest request. What the portal serves is set separately, so a test can announce one content
// and serve another. The payload must be valid JSON, since the parse result is dereferenced
// unchecked.
UpdateInfo infoFor(UpdatePortal &portal, const QByteArray &installer, const QString &version = QStringLiteral("2.0.0+5"))
{
    return UpdateInfo::fromPayload(*json::parse(portal.payloadFor(installer, version)), portal.source());
}

} // namespace

// Each test makes its own portal, so routes and recorded requests do not carry over from one to
// the next. The environment variables do belong to the whole process, which is why the tests that
// set them unset them again.
class TestUpdateDownload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manifestRequest();
    void downloadVerifies();
    void reuseAndReplace();
    void downloadFaults_data();
    void downloadFaults();
    void timeLimits();
    void redirectsStayOnThePortal();
    void folderMustBePrivate();
    void installChecksAgain();
    void endToEnd();
    void aChangedInstallerIsFetchedAgainOnRetry();
    void offBuildsNeverAskThePortal();
};

void TestUpdateDownload::manifestRequest()
{
    UpdatePortal portal;
    const QByteArray payload = portal.payloadFor(kInstaller, QStringLiteral("2.0.0+5"), "\"notes\":\"Yenilikler\"");
    portal.serveManifest(payload);
    Updater updater(portal.source());
    const UpdateInfo info = wait(updater.fetchLatest());
    QCOMPARE(info.notes, QStringLiteral("Yenilikler"));
    QVERIFY(info.isNewerThan(updater.currentVersion()));

    // Taken before the route is replaced below, so it is the request of the successful fetch.
    const FakeRequest request = portal.server().requests().constLast();
    QCOMPARE(request.path, QStringLiteral("/indir/tolvi-mail/surum.json"));
    QCOMPARE(request.headers.value("user-agent"), QByteArray("TolviMail/1.3.13+21 (Windows)"));
    QCOMPARE(request.headers.value("cache-control"), QByteArray("no-cache"));
    // The query carries the current time in whole minutes since the epoch. One minute of
    // difference is allowed because the clock may turn between the request and this line: sent at
    // 10:00:59 and compared at 10:01:00, the values differ by 1.
    const qint64 minutes = request.queryValue(QStringLiteral("t")).toLongLong();
    QVERIFY(qAbs(minutes - QDateTime::currentMSecsSinceEpoch() / 60'000) <= 1);

    // Replaces the route of the manifest just served; the same updater must now report the status
    // in its message.
    portal.server().route("GET", QStringLiteral("/indir/tolvi-mail/surum.json"),
                          [](const FakeRequest &) { return FakeResponse::text("down", 503); });
    QCOMPARE(failureOf(updater.fetchLatest()), QStringLiteral("Sürüm bilgisi alınamadı (HTTP 503)"));
}

void TestUpdateDownload::downloadVerifies()
{
    UpdatePortal portal;
    portal.serveInstaller(QStringLiteral("setup-2.0.0+5.exe"), kInstaller);
    Updater updater(portal.source());
    QList<double> fractions;
    // The callback writes to a local by reference, which holds because wait returns only after the
    // download has ended.
    const VerifiedInstaller file = wait(updater.download(infoFor(portal, kInstaller), [&](double f) { fractions.append(f); }));

    QCOMPARE(QFileInfo(file.path).fileName(), QStringLiteral("TolviMail-Setup-x64-2.0.0.5.exe"));
    QCOMPARE(QFileInfo(file.path).absolutePath(), portal.downloadFolder());
    QFile written(file.path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), kInstaller);
    QVERIFY(!fractions.isEmpty());
    QCOMPARE(fractions.constLast(), 1.0);
    // The transfer writes under this suffix; after success only the final name may remain.
    QVERIFY(!QFile::exists(file.path + QStringLiteral(".indiriliyor")));
    // The mask picks out three rights (read for others, read for the group, write for others), and
    // none of them may be set.
    QCOMPARE(QFileInfo(portal.downloadFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther),
             QFile::Permissions());
}

void TestUpdateDownload::reuseAndReplace()
{
    UpdatePortal portal;
    portal.serveInstaller(QStringLiteral("setup-2.0.0+5.exe"), kInstaller);
    Updater updater(portal.source());
    const UpdateInfo info = infoFor(portal, kInstaller);
    const VerifiedInstaller first = wait(updater.download(info, [](double) {}));

    // A verified file from an earlier run: no request at all.
    portal.server().clearRequests();
    QList<double> fractions;
    QCOMPARE(wait(updater.download(info, [&](double f) { fractions.append(f); })), first);
    QCOMPARE(portal.server().requests().size(), 0);
    // Reuse still reports progress once, as complete, so a caller that follows the fraction
    // reaches the end without a transfer.
    QCOMPARE(fractions, QList<double>{1.0});

    // The same length with another content is downloaded again and replaced.
    QFile file(first.path);
    // ReadWrite keeps the existing content, where WriteOnly would cut the file to nothing. Only
    // "MZ" becomes "XX", so the size still matches and the digest has to catch it.
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.write("XX");
    // Closing flushes the two bytes to disk before the updater reads the file.
    file.close();
    wait(updater.download(info, [](double) {}));
    // The count runs since clearRequests and the reuse added nothing, so this one request is the
    // new download.
    QCOMPARE(portal.server().requests().size(), 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kInstaller);
}

// Each row gives the body and status the portal serves and the sentence expected, while the
// announced installer stays kInstaller.
void TestUpdateDownload::downloadFaults_data()
{
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure");
    // 78,005 bytes against the announced 78,000.
    QTest::newRow("more bytes than announced") << kInstaller + "extra" << 200 << "İndirilen dosya beklenenden büyük";
    // The response itself is complete, so the transfer ends normally and the shortfall shows only
    // in the check afterwards.
    QTest::newRow("fewer bytes") << kInstaller.left(100) << 200
                                 << "İndirilen güncelleme doğrulanamadı (boyut ya da özet tutmuyor)";
    // Writing to the copy detaches it, so kInstaller keeps its bytes. Index 10 is the "e" of
    // "installer"; the length is unchanged and only the digest differs.
    QByteArray changed = kInstaller;
    changed[10] = '#';
    QTest::newRow("other content") << changed << 200 << "İndirilen güncelleme doğrulanamadı (boyut ya da özet tutmuyor)";
    QTest::newRow("not found") << QByteArray("nope") << 404 << "Güncelleme indirilemedi (HTTP 404)";
}

void TestUpdateDownload::downloadFaults()
{
    QFETCH(QByteArray, served);
    QFETCH(int, status);
    QFETCH(QString, failure);
    UpdatePortal portal;
    portal.server().route("GET", QStringLiteral("/indir/tolvi-mail/setup-2.0.0+5.exe"),
                          [served, status](const FakeRequest &) { return FakeResponse::text(served, status); });
    Updater updater(portal.source());
    const UpdateInfo info = infoFor(portal, kInstaller);
    QCOMPARE(failureOf(updater.download(info, [](double) {})), failure);
    const QString finalPath = QDir(portal.downloadFolder()).filePath(info.installerName());
    QVERIFY(!QFile::exists(finalPath));
    // A partial file stays only when the transfer broke off; a finished one that failed goes.
    QCOMPARE(QFile::exists(finalPath + QStringLiteral(".indiriliyor")), failure.startsWith(QStringLiteral("İndirilen dosya")));
}

void TestUpdateDownload::timeLimits()
{
    UpdatePortal portal;
    // No route is set, so this answer serves the manifest and the installer alike. It comes after
    // 5 seconds, a hundred times the limits set below.
    portal.server().setFallback([](const FakeRequest &) {
        FakeResponse r = FakeResponse::text("late", 200);
        r.delayMs = 5'000;
        return r;
    });
    UpdaterLimits limits;
    limits.manifest = std::chrono::milliseconds(50);
    limits.response = std::chrono::milliseconds(50);
    // The platform's start is passed only to reach the limits argument; nothing is installed here.
    Updater updater(portal.source(), InstallerStart::platform(), limits);
    QCOMPARE(failureOf(updater.fetchLatest()), QStringLiteral("zaman aşımı"));
    QCOMPARE(failureOf(updater.download(infoFor(portal, kInstaller), [](double) {})), QStringLiteral("zaman aşımı"));
}

void TestUpdateDownload::redirectsStayOnThePortal()
{
    UpdatePortal portal;
    portal.serveInstaller(QStringLiteral("moved.exe"), kInstaller);
    // A Location without a host resolves against the portal's own address, so this redirect is
    // followed and the download succeeds.
    portal.server().route("GET", QStringLiteral("/indir/tolvi-mail/setup-2.0.0+5.exe"), [](const FakeRequest &) {
        FakeResponse r = FakeResponse::text("", 302);
        r.headers.append(std::pair<QByteArray, QByteArray>("Location", "/indir/tolvi-mail/moved.exe"));
        return r;
    });
    Updater updater(portal.source());
    const UpdateInfo info = infoFor(portal, kInstaller);
    wait(updater.download(info, [](double) {}));

    // The same server under another name is another host.
    QDir(portal.downloadFolder()).removeRecursively();
    // The address leads to the very file that was accepted above, so only the differing host name
    // can cause the refusal.
    const QByteArray elsewhere = "https://127.0.0.1:" + QByteArray::number(portal.server().port()) + "/indir/tolvi-mail/moved.exe";
    portal.server().route("GET", QStringLiteral("/indir/tolvi-mail/setup-2.0.0+5.exe"), [elsewhere](const FakeRequest &) {
        FakeResponse r = FakeResponse::text("", 301);
        r.headers.append(std::pair<QByteArray, QByteArray>("Location", elsewhere));
        return r;
    });
    portal.server().clearRequests();
    QCOMPARE(failureOf(updater.download(info, [](double) {})), QStringLiteral("Güncelleme adresi indirme portalının dışında"));
    // The one request is the one answered with the redirect; its target was never asked for.
    QCOMPARE(portal.server().requests().size(), 1);
}

void TestUpdateDownload::folderMustBePrivate()
{
    UpdatePortal portal;
    portal.serveInstaller(QStringLiteral("setup-2.0.0+5.exe"), kInstaller);
    // The folder has to exist before the download with rights that are too wide, since the updater
    // would otherwise create a private one itself.
    QVERIFY(QDir().mkpath(portal.downloadFolder()));
    QFile::setPermissions(portal.downloadFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                                       QFile::ExeOther | QFile::WriteOther);
    Updater updater(portal.source());
    QCOMPARE(failureOf(updater.download(infoFor(portal, kInstaller), [](double) {})),
             QStringLiteral("Güncelleme klasörü güvenli değil"));
    // The folder is checked before the network is used.
    QCOMPARE(portal.server().requests().size(), 0);
}

void TestUpdateDownload::installChecksAgain()
{
    UpdatePortal portal;
    portal.serveInstaller(QStringLiteral("setup-2.0.0+5.exe"), kInstaller);
    Started started;
    Updater updater(portal.source(), recording(started));
    const VerifiedInstaller file = wait(updater.download(infoFor(portal, kInstaller), [](double) {}));

    // Whatever else lies in the folder is removed before the start.
    const QString planted = QDir(portal.downloadFolder()).filePath(QStringLiteral("version.dll"));
    QFile(planted).open(QIODevice::WriteOnly);
    wait(updater.installAndExit(file, true));
    QVERIFY(!QFile::exists(planted));
    QCOMPARE(started.program, QStringLiteral("/bin/sh"));
    // The shell gets the installer's path as its first argument, followed by the installer's own
    // arguments.
    QCOMPARE(started.arguments, QStringList{file.path} + Updater::installerArguments(true));
    QCOMPARE(Updater::installerArguments(false).join(u' '), QStringLiteral("/VERYSILENT /SP- /SUPPRESSMSGBOXES /NORESTART /RELAUNCH=1"));
    QCOMPARE(started.quits, 1);

    // Changed after it was verified: not started.
    QFile changed(file.path);
    QVERIFY(changed.open(QIODevice::ReadWrite));
    changed.write("evil");
    changed.close();
    // Clears the record of the successful start, so the checks below speak only of the refused
    // one.
    started = {};
    QCOMPARE(failureOf(updater.installAndExit(file, false)), QStringLiteral("Kurulum dosyası doğrulanamadı"));
    QVERIFY(started.program.isEmpty());
    QCOMPARE(started.quits, 0);

    // A start that fails does not end the program.
    Started refused;
    Updater failing(portal.source(), recording(refused, false));
    // The file in the folder was spoiled above and cannot pass for the announced one, so this
    // download brings a good copy. The failure below then comes from the start alone.
    const VerifiedInstaller again = wait(failing.download(infoFor(portal, kInstaller), [](double) {}));
    QCOMPARE(failureOf(failing.installAndExit(again, false)), QStringLiteral("Kurulum başlatılamadı"));
    QCOMPARE(refused.quits, 0);
}

void TestUpdateDownload::endToEnd()
{
    UpdatePortal portal;
    QFile script((testpaths::supportDir() + QStringLiteral("/installer_stand_in.sh")));
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QByteArray installer = script.readAll();
    portal.serveManifest(portal.payloadFor(installer, QStringLiteral("2.0.0+5"), "\"mandatory\":true"));
    portal.serveInstaller(QStringLiteral("setup-2.0.0+5.exe"), installer);
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("installer.log"));
    // Set in this process before the start, because the installer inherits its environment and
    // finds the log's path there.
    qputenv("TOLVI_INSTALLER_LOG", QFile::encodeName(log));

    InstallerStart start = InstallerStart::platform();
    int quits = 0;
    // Only the quit is replaced, so the test lives on to check the result; the launch stays the
    // platform's real one.
    start.quit = [&quits] { ++quits; };
    // The controller's start-up check over the real transport: the mandatory update is fetched,
    // downloaded, read again and its installer started, hidden since no window is shown.
    qputenv("TOLVI_NO_UPDATE", "0");
    const UpdateTimings timings{std::chrono::hours(1), std::chrono::seconds(60), std::chrono::milliseconds(0)};
    UpdateController controller(std::make_unique<Updater>(portal.source(), start), timings);
    QuietProbe probe;
    probe.windowVisible = [] { return false; };
    controller.setQuietProbe(probe);
    wait(controller.start());
    QVERIFY(controller.showGate());
    // The installation may go on after start has returned, so the event loop is kept running until
    // the quit arrives.
    QTRY_COMPARE_WITH_TIMEOUT(quits, 1, 10'000);
    QCOMPARE(controller.phase(), UpdatePhase::installing);
    QVERIFY(controller.file());
    // Exactly one file: the installer, with no partial download beside it.
    QCOMPARE(QDir(portal.downloadFolder()).entryList(QDir::Files), QStringList{QFileInfo(controller.file()->path).fileName()});
    qunsetenv("TOLVI_NO_UPDATE");
    // The installer runs detached and writes its log in its own time, which may be after the quit
    // was counted.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10'000);
    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The log holds one argument per line, and they must be those of a hidden installation.
    QCOMPARE(QString::fromUtf8(written.readAll()).split(u'\n', Qt::SkipEmptyParts), Updater::installerArguments(true));
    qunsetenv("TOLVI_INSTALLER_LOG");
}

// The installer changed between its download and its start: the start refuses it, and "Tekrar
// dene" fetches it from the portal again (not the same refusal until the next check), then starts it.
void TestUpdateDownload::aChangedInstallerIsFetchedAgainOnRetry()
{
    UpdatePortal portal;
    portal.serveManifest(portal.payloadFor(kInstaller, QStringLiteral("2.0.0+5"), "\"mandatory\":true"));
    portal.serveInstaller(QStringLiteral("setup-2.0.0+5.exe"), kInstaller);
    Started started;
    qputenv("TOLVI_NO_UPDATE", "0");
    UpdateController controller(std::make_unique<Updater>(portal.source(), recording(started)),
                                UpdateTimings{std::chrono::hours(1), std::chrono::seconds(60), std::chrono::milliseconds(0)});
    bool spoiled = false;
    // The controller announces the installing phase before the updater reads the file again, and
    // the change is made in that gap. The flag lets it happen once, so the installation after the
    // retry finds its file untouched. The file closes as the block ends, which puts the bytes on
    // disk before that second read.
    connect(&controller, &UpdateController::changed, &controller, [&] {
        if (!spoiled && controller.phase() == UpdatePhase::installing) {
            spoiled = true;
            QFile file(controller.file()->path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.write("evil");
        }
    });
    wait(controller.start());
    QTRY_COMPARE(controller.phase(), UpdatePhase::failed);
    qunsetenv("TOLVI_NO_UPDATE");
    QVERIFY(controller.installFailed());
    QCOMPARE(controller.error(), QStringLiteral("Kurulum dosyası doğrulanamadı"));
    QCOMPARE(started.quits, 0);
    // Counts installer requests only; the manifest's path ends in .json and is left out.
    auto downloads = [&portal] {
        int n = 0;
        for (const auto &request : portal.server().requests())
            n += request.path.endsWith(QLatin1String(".exe")) ? 1 : 0;
        return n;
    };
    QCOMPARE(downloads(), 1);

    wait(controller.retry());
    // The second request shows that the refused file was not offered again.
    QCOMPARE(downloads(), 2);
    QCOMPARE(started.quits, 1);
    // The phase stays at installing because the recorded quit only counts and the program goes on.
    QCOMPARE(controller.phase(), UpdatePhase::installing);
    QFile installed(controller.file()->path);
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll(), kInstaller);
}

// This build (a development build: no release version, no keys) and a release built without
// keys never ask the portal, at start or by the settings' check.
void TestUpdateDownload::offBuildsNeverAskThePortal()
{
    UpdatePortal portal;
    portal.serveManifest(portal.payloadFor(kInstaller, QStringLiteral("2.0.0+5"), "\"mandatory\":true"));
    QVERIFY(UpdateSource::fromBuild().trustedKeys.isEmpty());
    QVERIFY(compareVersions(UpdateSource::fromBuild().currentVersion, QStringLiteral("0.0.1")) < 0);

    // Each of the two silent sources lacks one condition only: this one has a key but a
    // development version, the next a release version but no key.
    UpdateSource development = portal.source(UpdateSource::fromBuild().currentVersion); // with the portal's key
    UpdateSource keyless = portal.source();
    keyless.trustedKeys.clear();
    UpdateSource release = portal.source(); // the check of the test's own wiring: this one asks
    qputenv("TOLVI_NO_UPDATE", "0");
    for (const UpdateSource &source : {development, keyless, release}) {
        // Requests are counted per source, so those of one pass cannot hide or fake those of the
        // next.
        portal.server().clearRequests();
        // Declared before the controller, so it is destroyed after it and the recording functions
        // never point to a dead object.
        Started started;
        UpdateController controller(std::make_unique<Updater>(source, recording(started)));
        wait(controller.start());
        const QString sentence = wait(controller.check());
        // Asking takes both a key and a version of at least 0.0.1. Only release, at 1.3.13+21 with
        // the portal's key, meets both.
        const bool asks = !source.trustedKeys.isEmpty() && compareVersions(source.currentVersion, QStringLiteral("0.0.1")) >= 0;
        QCOMPARE(controller.enabled(), asks);
        // Compares in both directions: silence from the first two sources, and at least one
        // request from release, without which the silence would prove nothing.
        QCOMPARE(portal.server().requests().isEmpty(), !asks);
        if (!asks)
            QCOMPARE(sentence, QStringLiteral("Geliştirme derlemesinde otomatik güncelleme kapalı."));
        controller.dispose();
    }
    qunsetenv("TOLVI_NO_UPDATE");
}

// The guiless main gives an event loop for the network and timers without needing a display. The
// moc file is included because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "test_update_download.moc"
