// The real program, started as the user starts it, on a virtual display against Dovecot: it syncs
// the inbox and shows the mail; a second start raises it and ends with 0. A screenshot of the
// screen goes to <build>/screenshots/program/.
#include "core/json.h"
#include "model/account.h"
#include "model/sender_rule.h"
#include "platform/keychain_store.h"
#include "store/app_db.h"
#include "support/dovecot_server.h"
#include "support/secret_service.h"
#include "support/wait.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray message(int n)
{
    QByteArray raw = QByteArrayLiteral(
        "From: Mehmet Kaya <mehmet@ornek.test>\r\nTo: ayse@example.com\r\n"
        "Subject: Haftalık rapor %1\r\nDate: Mon, 3 Mar 2025 09:0%1:00 +0300\r\n"
        "Message-ID: <rapor-%1@ornek.test>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
        "Merhaba Ayşe, bu haftanın rakamları ekte.\r\n");
    raw.replace("%1", QByteArray::number(n));
    return raw;
}

// Whether the process has a library of that file name loaded.
bool maps(qint64 pid, const QByteArray &library)
{
    QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("/" + library);
}

// Distinct colours of a sample of the picture: a blank screen has one.
int coloursOf(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

class TestProgramReal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsSyncsAndStaysOne()
    {
        if (const std::optional<QString> problem = secretServiceProblem())
            QFAIL(qPrintable(*problem));
        DovecotServer server;
        QVERIFY(server.start());
        for (int n = 1; n <= 3; ++n)
            QVERIFY(server.deliver(QStringLiteral("INBOX"), message(n)));

        // The user's own folders, in a temporary home: the lock applies (no TOLVI_DATA_DIR).
        QTemporaryDir home;
        const QString dataHome = home.filePath(QStringLiteral("data"));
        const QString runtime = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString dbPath = dataHome + QStringLiteral("/tolvi_mail/tolvi_mail.db");
        QVERIFY(QDir().mkpath(QFileInfo(dbPath).path()));
        const Account account = server.account(Security::none);
        {
            std::unique_ptr<AppDb> db = AppDb::openAt(dbPath);
            QVERIFY(db->insertAccount(account) > 0);
            // The sender is a VIP, so the mail shows in the first view, "Önemli".
            db->upsertRule(QStringLiteral("mehmet@ornek.test"), RuleKind::vip);
        }
        KeychainStore keychain;
        wait(keychain.write(account.secretKey(), server.password()));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("TOLVI_DATA_DIR"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(TOLVI_MAIL_EXE), {});
        QVERIFY(program.waitForStarted());

        std::unique_ptr<AppDb> reader = AppDb::openAt(dbPath);
        const auto synced = [&reader] { return reader->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toInt(); };
        QTRY_COMPARE_WITH_TIMEOUT(synced(), 3, 60000);
        const auto important = [&reader] {
            return reader->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails WHERE important = 1")).toInt();
        };
        QTRY_COMPARE_WITH_TIMEOUT(important(), 3, 30000);
        QScreen *screen = QGuiApplication::primaryScreen();
        QImage shot;
        // The list shows the mail once the window repainted after the sync.
        QTRY_VERIFY_WITH_TIMEOUT((shot = screen->grabWindow(0).toImage(), coloursOf(shot) > 20), 30000);
        // The program is linked without the web engine; its warm-up after the first rows finds
        // the engine's library beside libtolvi_app and loads it with the engine.
        QTRY_VERIFY_WITH_TIMEOUT(maps(program.processId(), "libtolvi_web_engine.so"), 60000);
        QVERIFY(maps(program.processId(), "libQt6WebEngineCore.so.6"));

        // A second start finds the first, asks it for its window and ends with 0 at once.
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(TOLVI_MAIL_EXE), {QStringLiteral("--hidden")});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(program.state(), QProcess::Running);

        shot = screen->grabWindow(0).toImage();
        QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
        QVERIFY(shot.save((testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QStringLiteral("/real_program.png"))));

        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        wait(keychain.remove(account.secretKey()));
    }
};

QTEST_MAIN(TestProgramReal)
#include "real_program.moc"
