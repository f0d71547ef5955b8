// The real program on a virtual display against Dovecot, new mail arriving while it runs: the
// next sync raises a desktop alert in its own window at the bottom right of the screen, with its
// sound (into a PulseAudio null sink of the test's own, where one starts); with the style
// "in the window only" the next mail raises an in-app card in the main window instead.
// Screenshots of both go to <build>/screenshots/notify/.
#include "model/account.h"
#include "platform/keychain_store.h"
#include "store/app_db.h"
#include "support/dovecot_server.h"
#include "support/null_audio_sink.h"
#include "support/secret_service.h"
#include "support/wait.h"
#include "support/test_paths.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray message(const QString &subject, const QDateTime &date, const QString &id)
{
    return QStringLiteral("From: Mehmet Kaya <mehmet@ornek.test>\r\nTo: ayse@example.com\r\nSubject: %1\r\n"
                          "Date: %2\r\nMessage-ID: <%3@ornek.test>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
                          "Merhaba Ayşe, bu haftanın rakamları ekte; toplantıdan önce bakabilir misin?\r\n")
        .arg(subject, date.toString(Qt::RFC2822Date), id)
        .toUtf8();
}

QImage screenRegion(const QRect &rect)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(rect);
}

void save(const QImage &image, const QString &name)
{
    QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
    QVERIFY(image.save((testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QStringLiteral("/")) + name));
}

} // namespace

class TestProgramNotifyReal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newMailRaisesAnAlert()
    {
        if (const std::optional<QString> problem = secretServiceProblem())
            QFAIL(qPrintable(*problem));
        DovecotServer server;
        QVERIFY(server.start());
        QVERIFY(server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("Eski rapor"), QDateTime(QDate(2025, 3, 3), QTime(9, 0)),
                                                                  QStringLiteral("eski"))));

        QTemporaryDir home;
        const QString dataDir = home.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(dataDir));
        const QString dbPath = dataDir + QStringLiteral("/tolvi_mail.db");
        const Account account = server.account(Security::none);
        {
            std::unique_ptr<AppDb> db = AppDb::openAt(dbPath);
            QVERIFY(db->insertAccount(account) > 0);
        }
        KeychainStore keychain;
        wait(keychain.write(account.secretKey(), server.password()));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOLVI_DATA_DIR"), dataDir);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        // An audio server with a null sink for the alert's sound, where PulseAudio is there.
        NullAudioSink sink;
        if (sink.start().isEmpty())
            environment.insert(QStringLiteral("PULSE_SERVER"), sink.address());

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(TOLVI_MAIL_EXE), {});
        QVERIFY(program.waitForStarted());
        std::unique_ptr<AppDb> reader = AppDb::openAt(dbPath);
        const auto stored = [&reader] { return reader->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toInt(); };
        QTRY_COMPARE_WITH_TIMEOUT(stored(), 1, 60000); // the start-up sync; a mail of last year raises nothing

        // The alert window's place: 382 × 106 at the bottom right of the work area.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect alert(area.right() + 1 - 396, area.bottom() + 1 - 16 - 106, 382, 106);
        const QImage before = screenRegion(alert);
        QVERIFY(server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("Teklif: 2025 bakım sözleşmesi"),
                                                                  QDateTime::currentDateTime(), QStringLiteral("teklif"))));
        // The next background sync: a tick comes every minute, and a sync that failed under load is
        // tried again a minute later.
        QTRY_COMPARE_WITH_TIMEOUT(stored(), 2, 150000);
        QImage shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = screenRegion(alert), shown != before), 20000);
        QTest::qWait(400); // the window's last frame
        save(screenRegion(alert), QStringLiteral("real_alert.png"));
        save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("real_alert_screen.png"));
        // The alert goes by itself after its 8 seconds (read below the main window, whose status
        // line changes meanwhile).
        const QRect belowWindow(alert.left(), 10 + 900 + 2, alert.width(), alert.bottom() - (10 + 900 + 2));
        QVERIFY(screenRegion(belowWindow) != before.copy(belowWindow.translated(-alert.topLeft())));
        QTRY_VERIFY_WITH_TIMEOUT(screenRegion(belowWindow) == before.copy(belowWindow.translated(-alert.topLeft())), 20000);

        // In the window only: the next mail is a card in the main window's bottom-right corner,
        // above the status bar of 26 (the window is at 10, 10 with 1480 × 900).
        reader->setSetting(QStringLiteral("notify"), QStringLiteral("{\"style\":\"inApp\",\"seconds\":0,\"sound\":\"none\"}"));
        const QRect card(10 + 1480 - 16 - 360, 10 + 900 - 26 - 16 - 84, 360, 84);
        const QImage withoutCard = screenRegion(card);
        QVERIFY(server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("Toplantı saati değişti"),
                                                                  QDateTime::currentDateTime(), QStringLiteral("toplanti"))));
        QTRY_COMPARE_WITH_TIMEOUT(stored(), 3, 150000);
        QTRY_VERIFY_WITH_TIMEOUT(screenRegion(card) != withoutCard, 20000);
        QTest::qWait(400);
        save(screenRegion(card.adjusted(-24, -24, 24, 24)), QStringLiteral("real_inapp_card.png"));
        save(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), QStringLiteral("real_inapp_screen.png"));

        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        wait(keychain.remove(account.secretKey()));
    }
};

QTEST_MAIN(TestProgramNotifyReal)
#include "real_notify.moc"
