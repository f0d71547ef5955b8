// The try-out program, run as scripts/try runs it: the local servers come up, the account's
// mailbox reaches the window's store, and the data folder goes (or stays) on exit.
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sqlite3.h>

namespace {

// One number from a store another process is writing (read-only, WAL readers do not block it).
qint64 scalar(const QString &dbPath, const char *sql)
{
    sqlite3 *db = nullptr;
    qint64 value = -1;
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

// One text of every row the query gives, joined by new lines.
QString joinedTexts(const QString &dbPath, const char *sql)
{
    sqlite3 *db = nullptr;
    QStringList texts;
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                texts << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return texts.join(u'\n');
}

qint64 mailsIn(const QString &dbPath, const char *folder)
{
    const QByteArray sql = QByteArray("SELECT COUNT(*) FROM mails JOIN folders f ON f.id = mails.folder_id WHERE f.path = '") +
                           folder + "'";
    return scalar(dbPath, sql.constData());
}

class TryProgram {
public:
    explicit TryProgram(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The servers' folders go there too, and the mail user of the IMAP server must reach them.
        QFile::setPermissions(tmp_.path(), QFile::permissions(tmp_.path()) | QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther);
        env.insert(QStringLiteral("TMPDIR"), tmp_.path());
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(TOLVI_TRY_PROGRAM), args);
    }
    ~TryProgram()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // The data folder the program names once the window is up ('' until then).
    QString dataFolder()
    {
        output_ += process_.readAllStandardOutput();
        const auto match = QRegularExpression(QStringLiteral("Veri klasörü: (\\S+)")).match(QString::fromUtf8(output_));
        return match.hasMatch() ? match.captured(1) : QString();
    }
    QString output() const { return QString::fromUtf8(output_); }
    QProcess &process() { return process_; }
    bool finish(int ms = 30'000)
    {
        const bool done = process_.waitForFinished(ms);
        output_ += process_.readAllStandardOutput();
        return done;
    }

private:
    QTemporaryDir tmp_; // where the program makes its data folder
    QProcess process_;
    QByteArray output_;
};

} // namespace

class TestTry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void syncsTheMailboxAndKeepsTheFolderOnRequest()
    {
        TryProgram program({QStringLiteral("--keep"), QStringLiteral("--mails"), QStringLiteral("120")});
        QTRY_VERIFY_WITH_TIMEOUT(!program.dataFolder().isEmpty(), 60'000);
        QVERIFY2(program.output().contains(QStringLiteral("ayse@example.com")), qPrintable(program.output()));
        const QString db = program.dataFolder() + QStringLiteral("/tolvi_mail.db");

        // The first sync brings the inbox and the user's own nested folders into the store.
        QTRY_VERIFY_WITH_TIMEOUT(mailsIn(db, "INBOX") > 0 && mailsIn(db, "Projeler/2026") > 0, 120'000);
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM accounts WHERE smtp_host = 'localhost' AND smtp_port > 0"), 1);
        // Dated over the last weeks up to now, not in the future.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(scalar(db, "SELECT MAX(date) FROM mails") <= now);
        QVERIFY(scalar(db, "SELECT MAX(date) FROM mails") > now - 2 * 3600'000);
        QVERIFY(scalar(db, "SELECT MIN(date) FROM mails") > now - 8 * 7 * 86'400'000LL);

        // Sentences start with a capital by the Turkish rules: "İade", never "Iade".
        const QString written = joinedTexts(db, "SELECT subject || ' ' || snippet FROM mails");
        const auto words = QRegularExpression::UseUnicodePropertiesOption;
        const QRegularExpression dotless(QStringLiteral("\\bI(le|ade|mza|lgili|çin|şlem)\\b"), words);
        const QRegularExpression dotted(QStringLiteral("\\bİ(le|ade|mza|lgili|çin|şlem)\\b"), words);
        QVERIFY2(!written.contains(dotless), qPrintable(dotless.match(written).captured()));
        QVERIFY(written.contains(dotted));

        // Ctrl+C ends it as a normal exit: the servers stop, the kept folder stays.
        ::kill(pid_t(program.process().processId()), SIGINT);
        QVERIFY(program.finish());
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        QVERIFY(QFile::exists(db));
    }

    void removesTheDataFolderAfterTheGivenSeconds()
    {
        TryProgram program({QStringLiteral("--seconds"), QStringLiteral("2"), QStringLiteral("--mails"), QStringLiteral("20")});
        QVERIFY(program.finish(90'000));
        QCOMPARE(program.process().exitCode(), 0);
        const QString folder = program.dataFolder();
        QVERIFY2(!folder.isEmpty(), qPrintable(program.output()));
        QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_GUILESS_MAIN(TestTry)
#include "test_try.moc"
