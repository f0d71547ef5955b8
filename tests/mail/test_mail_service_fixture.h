#pragma once
// What the IMAP backend tests share: a store in a temporary data folder, a memory secure store
// holding the password, a Dovecot on loopback or a scripted server, and a MailService with short
// time-outs.
#include "core/failure.h"
#include "mail/mail_service.h"
#include "model/account.h"
#include "model/new_mail.h"
#include "store/app_db.h"
#include "store/store_writer.h"
#include "support/dovecot_server.h"
#include "support/memory_secure_store.h"
#include "support/statements_on.h"
#include "support/temp_data_dir.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QTest>
#include <memory>
#include <optional>

namespace mailtest {

using namespace std::chrono_literals;

inline MailServiceOptions shortTimeouts()
{
    MailServiceOptions options;
    options.timeouts.connect = 5s;
    options.timeouts.idle = 10s;
    return options;
}

// A message as a server stores it, with CRLF line ends.
inline QByteArray message(const QString &subject, const QByteArray &body = "Merhaba.\r\n",
                          const QByteArray &extraHeaders = {})
{
    const QByteArray id = QByteArray::number(qHash(subject), 16);
    return "From: Mehmet Kaya <Mehmet@Example.com>\r\nTo: ayse@example.com\r\nSubject: " + subject.toUtf8()
           + "\r\nMessage-ID: <" + id + "@example.com>\r\nDate: Mon, 2 Jun 2025 10:00:00 +0300\r\n" + extraHeaders
           + "\r\n" + body;
}

// wait(), with the failure's text in the test log when the task fails.
template <typename T>
T must(QCoro::Task<T> task)
{
    try {
        return wait(std::move(task));
    } catch (const std::exception &e) {
        qWarning() << "failure:" << failureText(e);
        throw;
    }
}

// must(), giving the writes the task made on the window's connection `db`: the backend stores
// its rows through the store writer's window lane, so a path that writes there shows here.
inline QStringList windowWritesOf(AppDb &db, QCoro::Task<> task)
{
    const WindowWritesOn writes(db);
    must(std::move(task));
    return writes.statements();
}

// The sync engine's rule for failures worth retrying soon.
// The opening and the end of a scripted server's session: the greeting and a plain LOGIN, and
// LOGOUT with the server closing.
inline QList<QByteArray> signedIn()
{
    return {"S: * OK [CAPABILITY IMAP4rev1] ready", "C: re:\\S+ LOGIN .*", "S: {tag} OK [CAPABILITY IMAP4rev1] signed in"};
}

inline QList<QByteArray> loggedOut()
{
    return {"C: re:\\S+ LOGOUT", "S: * BYE bye", "S: {tag} OK done", "X: close"};
}

inline bool looksTransient(const QString &text)
{
    const QString t = text.toLower();
    return t.contains(QStringLiteral("ulaşılamadı")) || t.contains(QStringLiteral("yanıt vermedi"))
           || t.contains(QStringLiteral("socket")) || t.contains(QStringLiteral("timed out"));
}

class Fixture {
public:
    // dataFolder: the store's folder in place of a temporary one (it becomes the data folder).
    explicit Fixture(DovecotServer::Options options = {}, const QString &dataFolder = {}) : server(options)
    {
        testtls::trustTestCa();
        if (!dataFolder.isEmpty())
            qputenv("TOLVI_DATA_DIR", dataFolder.toUtf8());
        db = AppDb::openAt((dataFolder.isEmpty() ? dir.path() : dataFolder) + QStringLiteral("/tolvi_mail.db"));
        writer = std::make_unique<StoreWriter>(db->path(), db->clock());
        service = std::make_unique<MailService>(*db, *writer, store, shortTimeouts());
    }

    // Starts the server and stores its account with the password; false when Dovecot fails.
    bool start(Security security = Security::ssl)
    {
        if (!server.start())
            return false;
        account = server.account(security);
        account.smtpHost = QStringLiteral("localhost");
        account.smtpPort = 1;
        account.id = db->insertAccount(account);
        wait(store.write(account.secretKey(), server.password()));
        return true;
    }

    QList<qint64> sync(bool quick = false, bool withSent = false)
    {
        SyncOptions options;
        options.quick = quick;
        options.withSent = withSent;
        return must(service->syncAccount(account, [this](QString text) { progress << text; }, options));
    }

    std::optional<qint64> folderId(const QString &path) { return db->folderIdByPath(*account.id, path); }

    qint64 count(const QString &sql, const QVariantList &params = {})
    {
        return db->db().scalar(sql, params).toLongLong();
    }

    qint64 mailsIn(const QString &path)
    {
        const std::optional<qint64> id = folderId(path);
        return id ? count(QStringLiteral("SELECT COUNT(*) FROM mails WHERE folder_id = ?"), {*id}) : -1;
    }

    // The stored mail of a folder with that UID.
    std::optional<MailItem> mailByUid(const QString &path, qint64 uid)
    {
        const std::optional<qint64> folder = folderId(path);
        if (!folder)
            return std::nullopt;
        const std::optional<qint64> id = db->mailIdByUid(*folder, uid);
        return id ? db->mail(*id) : std::nullopt;
    }

    std::optional<QString> lastError() { return db->account(*account.id)->lastError; }

    TempDataDir dir;
    std::unique_ptr<AppDb> db;
    std::unique_ptr<StoreWriter> writer;
    MemorySecureStore store;
    DovecotServer server;
    std::unique_ptr<MailService> service;
    Account account;
    QStringList progress;
};

// A store with one account on scripted servers on 127.0.0.1 in plain text (SMTP at port 1,
// where nobody listens, unless given), its password, and the backend over both.
struct ScriptedAccount {
    explicit ScriptedAccount(quint16 imapPort, quint16 smtpPort = 1, MailServiceOptions options = shortTimeouts())
    {
        db = AppDb::openAt(dir.file(QStringLiteral("tolvi_mail.db")));
        writer = std::make_unique<StoreWriter>(db->path(), db->clock());
        service = std::make_unique<MailService>(*db, *writer, store, options);
        account.email = QStringLiteral("ayse@example.com");
        account.username = account.email;
        account.imapHost = QStringLiteral("127.0.0.1");
        account.imapPort = imapPort;
        account.imapSecurity = Security::none;
        account.smtpHost = QStringLiteral("127.0.0.1");
        account.smtpPort = smtpPort;
        account.smtpSecurity = Security::none;
        account.id = db->insertAccount(account);
        wait(store.write(account.secretKey(), QStringLiteral("parola")));
    }

    // A message of the inbox as a sync would have stored it, without its body.
    MailItem storedInInbox(qint64 uid)
    {
        NewMail stored;
        stored.accountId = *account.id;
        stored.folderId = db->upsertFolder(*account.id, QStringLiteral("INBOX"), QStringLiteral("INBOX"), FolderRole::inbox).id;
        stored.uid = uid;
        return *db->mail(*db->insertMail(stored));
    }

    std::optional<QString> lastError() { return db->account(*account.id)->lastError; }

    TempDataDir dir;
    std::unique_ptr<AppDb> db;
    std::unique_ptr<StoreWriter> writer;
    MemorySecureStore store;
    std::unique_ptr<MailService> service;
    Account account;
};

} // namespace mailtest
