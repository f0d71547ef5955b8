// MailService against a scripted server: what a failure in the middle of a sync leaves in the
// store, every sign-in and server failure text with how the sync engine classifies it, and
// signing in with XOAUTH2.
#include "auth/oauth_service.h"
#include "auth/oauth_tokens.h"
#include "core/failure.h"
#include "mail/mail_service.h"
#include "mail/mail_service_exception.h"
#include "model/account.h"
#include "model/new_mail.h"
#include "model/outgoing.h"
#include "state/state_failure.h"
#include "store/app_db.h"
#include "store/store_writer.h"
#include "support/fake_imap_server.h"
#include "support/memory_secure_store.h"
#include "support/temp_data_dir.h"
#include "support/wait.h"
#include "test_mail_service_fixture.h"

#include <QDateTime>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;
using namespace mailtest;

namespace {

// Offers neither STARTTLS nor a SASL mechanism, so a client that wants encryption finds none here
// and a password goes out with the LOGIN command.
const QByteArray kGreeting = "S: * OK [CAPABILITY IMAP4rev1] ready";

// In a script, C: is a line expected from the client, with re: marking a pattern, and S: is a line
// sent back, with {tag} standing for the client's tag. The path may come quoted or bare. For an
// inbox made by storedInbox() the validity must be the stored one, or the UIDs would no longer
// count as the same messages.
QList<QByteArray> selected(const QByteArray &path, int exists, int validity)
{
    return {"C: re:\\S+ SELECT \"?" + path + "\"?", "S: * " + QByteArray::number(exists) + " EXISTS",
            "S: * OK [UIDVALIDITY " + QByteArray::number(validity) + "] ok", "S: {tag} OK [READ-WRITE] done"};
}

// One message of a header FETCH; too large for its body to be fetched at sync.
QByteArray headerFetch(int sequence, int uid, const QByteArray &subject)
{
    const QByteArray header = "From: Ali Veli <ali@example.com>\r\nSubject: " + subject + "\r\nMessage-ID: <"
                              + QByteArray::number(uid) + "@example.com>\r\nDate: Mon, 2 Jun 2025 10:00:00 +0300\r\n\r\n";
    // The number in braces announces a literal of exactly that many bytes after the line break.
    // QByteArray::size() counts bytes, so a non-ASCII subject is measured correctly; a wrong count
    // would make the client misread the closing parenthesis.
    return "S: * " + QByteArray::number(sequence) + " FETCH (UID " + QByteArray::number(uid)
           + " FLAGS () RFC822.SIZE 700000 BODY[HEADER] {" + QByteArray::number(header.size()) + "}\r\n" + header + ")";
}

// A hyphen after 250 means that more lines follow, a blank marks the last one. The extensions
// therefore form a single line, such as "AUTH LOGIN".
QList<QByteArray> smtpGreeting(const QByteArray &extensions)
{
    return {"S: 220 smtp.example.com ESMTP", "C: EHLO example.com", "S: 250-smtp.example.com", "S: 250 " + extensions};
}

// Stops after the client's second answer and leaves the verdict to the caller: 535 for a refused
// login, 235 for an accepted one. Both answers match any non-blank text.
QList<QByteArray> smtpLogin()
{
    return {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: re:\\S+", "S: 334 UGFzc3dvcmQ6", "C: re:\\S+"};
}

// Builds the XOAUTH2 response: user and bearer token separated by the control byte 1, two such
// bytes at the end, all of it in Base64.
QByteArray xoauth2(const QByteArray &user, const QByteArray &token)
{
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the "a" of "auth" is one.
    return ("user=" + user + "\x01" "auth=Bearer " + token + "\x01\x01").toBase64();
}

// The failure a task ends with; empty when it succeeds.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    // Unlike failureTextOf(), this keeps the exception itself, whatever its type, so that the
    // state_failure functions can classify it. The pointer keeps it alive beyond the handler.
    try {
        wait(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// The scripted account with the operations and reads these tests use.
struct Rig : ScriptedAccount {
    // Tests that use one protocol pass 1 as the other port, since nothing should connect there.
    // The idle limit of 10 s is long enough not to interfere with scripted answers; the rows with
    // a silent server shorten it to 300 ms.
    explicit Rig(quint16 imapPort, quint16 smtpPort, std::chrono::milliseconds idle = 10s)
        : ScriptedAccount(imapPort, smtpPort, withIdle(idle))
    {
    }

    // Static because it runs while the base class is still being constructed, when no member of
    // the object may be used yet. It replaces the idle limit and keeps the other short timeouts.
    static MailServiceOptions withIdle(std::chrono::milliseconds idle)
    {
        MailServiceOptions options = shortTimeouts();
        options.timeouts.idle = idle;
        return options;
    }

    // Reads the account at the time of the call, so a test can change its security or sign-in type
    // after building the rig and before syncing.
    QCoro::Task<QList<qint64>> sync() { return service->syncAccount(account, {}); }

    QCoro::Task<> send(const QString &to)
    {
        Outgoing outgoing;
        outgoing.account = account;
        outgoing.to = to;
        outgoing.subject = QStringLiteral("Deneme");
        outgoing.text = QStringLiteral("Merhaba.");
        return service->send(outgoing);
    }

    // An unknown path gives -1, which matches no stored mail, so uids() then returns an empty list
    // rather than failing.
    qint64 folderId(const QString &path) { return db->folderIdByPath(*account.id, path).value_or(-1); }

    // An inbox synced before: these messages stored, the highest UID as its last one.
    qint64 storedInbox(const QList<qint64> &uids, qint64 validity)
    {
        // The path is the one the scripts list, so the sync meets this folder again instead of
        // adding a second inbox.
        const qint64 inbox = db->upsertFolder(*account.id, QStringLiteral("INBOX"), QStringLiteral("INBOX"), FolderRole::inbox).id;
        for (const qint64 uid : uids) {
            NewMail mail;
            mail.accountId = *account.id;
            mail.folderId = inbox;
            mail.uid = uid;
            db->insertMail(mail);
        }
        // Takes the last element as the highest UID, so the list must be ascending and not empty.
        // For 1, 2, 3 the stored state says 3, and the next sync asks for UIDs from 4 on.
        db->setFolderSyncState(inbox, uids.last(), validity);
        return inbox;
    }

    // Reads the table directly, in ascending UID order, so the result can be compared with a plain
    // list.
    QList<qint64> uids(const QString &path)
    {
        QList<qint64> out;
        for (const Row &r : db->db().query(QStringLiteral("SELECT uid FROM mails WHERE folder_id = ? ORDER BY uid"), {folderId(path)}))
            out << r.integer(QStringLiteral("uid"));
        return out;
    }

};

// A port on 127.0.0.1 where nobody listens any more.
quint16 closedPort()
{
    // The server object takes a port and gives it up again on return; the number is read before
    // the destructor runs. A connection to it is then refused at once, with no need to wait for a
    // timeout.
    FakeImapServer gone;
    return gone.port();
}

} // namespace

// Each test scripts one or more servers, points a Rig at them, runs a sync or send, and looks at
// three things: the exception, the store with the account's last error, and what the server noted.
// An empty errors() list is part of nearly every test, because it shows that the client kept to
// the script and the failure is the intended one.
class TestMailServiceFailures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One failing folder ends the account's sync; the folders before it keep what they stored,
    // with their sync state, and the account carries the failure as its last error.
    void failureInTheThirdFolder()
    {
        FakeImapServer server;
        // LIST names Arsiv first, yet the script expects INBOX, then Sent, then Arsiv to be
        // selected. The failing folder therefore comes third in the sync, after two folders that
        // have stored a message each.
        server.setScript(signedIn()
                         + QList<QByteArray>{"C: re:\\S+ LIST .*", "S: * LIST (\\HasNoChildren \\Archive) \"/\" Arsiv",
                                             "S: * LIST (\\HasNoChildren) \"/\" INBOX",
                                             "S: * LIST (\\HasNoChildren \\Sent) \"/\" Sent", "S: {tag} OK done"}
                         + selected("INBOX", 1, 7)
                         + QList<QByteArray>{"C: re:\\S+ FETCH 1:1 \\(.*", headerFetch(1, 11, "Gelen"), "S: {tag} OK done"}
                         + selected("Sent", 1, 7)
                         + QList<QByteArray>{"C: re:\\S+ FETCH 1:1 \\(.*", headerFetch(1, 21, "Giden"), "S: {tag} OK done",
                                             "C: re:\\S+ SELECT \"?Arsiv\"?", "S: {tag} NO [NONEXISTENT] Klasör yok"}
                         + loggedOut());
        Rig rig(server.port(), 1);

        const std::exception_ptr failure = failureOf(rig.sync());
        QVERIFY(failure);
        const QString text = state_failure::textOf(failure);
        // The response code in brackets stays in the text, as it may be all that tells the user
        // what went wrong.
        QCOMPARE(text, QStringLiteral("IMAP sunucusu hata bildirdi: [NONEXISTENT] Klasör yok"));
        QVERIFY(!state_failure::transient(failure));
        QCOMPARE(rig.lastError(), std::optional<QString>(text));
        QCOMPARE(rig.uids(QStringLiteral("INBOX")), QList<qint64>{11});
        QCOMPARE(rig.uids(QStringLiteral("Sent")), QList<qint64>{21});
        QCOMPARE(rig.uids(QStringLiteral("Arsiv")), QList<qint64>{});
        // The sync state must have moved along with the mails: UID 11 in INBOX and 21 in Sent, so
        // that the next sync can start after them.
        QCOMPARE(rig.db->folderState(rig.folderId(QStringLiteral("INBOX"))).lastUid, 11);
        QCOMPARE(rig.db->folderState(rig.folderId(QStringLiteral("Sent"))).lastUid, 21);
        // The task may finish before the server has played its last lines, so this polls for up to
        // 10 s. Checking errors() earlier could miss a mistake in the logout.
        QTRY_VERIFY_WITH_TIMEOUT(server.allScriptsDone(), 10000);
        QCOMPARE(server.errors(), QStringList());
    }

    // The flags refresh names what the server still holds; an answer cut short (the connection
    // dropped, the command refused, nothing at all) must not count the rest as expunged.
    void flagsRefreshCutShort_data()
    {
        QTest::addColumn<QList<QByteArray>>("ending"); // after the first answer of the refresh
        QTest::addColumn<QString>("failure");          // how the failure text starts; '' for none
        QTest::addColumn<bool>("transient");
        // A lost connection may work again soon and is transient; a refused command is not. In the
        // second row the connection survives, so the client is still expected to log out.
        QTest::newRow("connection dropped") << QList<QByteArray>{"X: close"} << "IMAP sunucusuna ulaşılamadı (127.0.0.1:" << true;
        QTest::newRow("command refused") << (QList<QByteArray>{"S: {tag} NO [UNAVAILABLE] Daha sonra deneyin"} + loggedOut())
                                         << "IMAP sunucusu hata bildirdi: [UNAVAILABLE] Daha sonra deneyin" << false;
    }
    void flagsRefreshCutShort()
    {
        QFETCH(QList<QByteArray>, ending);
        QFETCH(QString, failure);
        QFETCH(bool, transient);
        FakeImapServer server;
        // The stored last UID is 3, so new mail is asked for as 4:*. The star means the highest
        // UID present, and a range may run backwards, so the server answers with message 3, which
        // is not new. The flags refresh then names UID 1 of three before the row's ending cuts it
        // short.
        server.setScript(signedIn()
                         + QList<QByteArray>{"C: re:\\S+ LIST .*", "S: * LIST (\\HasNoChildren) \"/\" INBOX", "S: {tag} OK done"}
                         + selected("INBOX", 3, 5)
                         + QList<QByteArray>{"C: re:\\S+ UID FETCH 4:\\* \\(.*", "S: * 3 FETCH (UID 3 FLAGS ())", "S: {tag} OK done",
                                             "C: re:\\S+ UID FETCH 1:\\* \\(UID FLAGS\\)", "S: * 1 FETCH (UID 1 FLAGS (\\Seen))"}
                         + ending);
        Rig rig(server.port(), 1);
        // Validity 5 matches the scripted SELECT, which keeps the sync on its incremental path
        // with the stored UIDs.
        const qint64 inbox = rig.storedInbox({1, 2, 3}, 5);

        const std::exception_ptr error = failureOf(rig.sync());
        QVERIFY(error);
        // Compares the beginning because the dropped connection's text goes on with the port,
        // which differs from run to run.
        QVERIFY2(state_failure::textOf(error).startsWith(failure), qPrintable(state_failure::textOf(error)));
        QCOMPARE(state_failure::transient(error), transient);
        QCOMPARE(rig.lastError(), std::optional<QString>(state_failure::textOf(error)));
        // UIDs 2 and 3 were not named, but an unfinished answer is no proof that they are gone.
        QCOMPARE(rig.uids(QStringLiteral("INBOX")), (QList<qint64>{1, 2, 3}));
        // Message 1 did arrive as \Seen; even this part of an unfinished answer must not be
        // applied.
        QVERIFY(!rig.db->mail(*rig.db->mailIdByUid(inbox, 1))->seen);
        QCOMPARE(rig.db->folderState(inbox).lastUid, 3);
        QCOMPARE(server.errors(), QStringList());
    }

    // A refresh that completes without naming any message is incomplete ("M:*" always names
    // the newest one): the sync goes on and deletes nothing.
    void emptyFlagsRefreshDeletesNothing()
    {
        // SELECT reports two messages, so the empty but completed answer contradicts the server's
        // own count. Here the sync ends without a failure, unlike the refreshes that are cut
        // short.
        FakeImapServer server;
        server.setScript(signedIn()
                         + QList<QByteArray>{"C: re:\\S+ LIST .*", "S: * LIST (\\HasNoChildren) \"/\" INBOX", "S: {tag} OK done"}
                         + selected("INBOX", 2, 5)
                         + QList<QByteArray>{"C: re:\\S+ UID FETCH 3:\\* \\(.*", "S: {tag} OK done",
                                             "C: re:\\S+ UID FETCH 1:\\* \\(UID FLAGS\\)", "S: {tag} OK done"}
                         + loggedOut());
        Rig rig(server.port(), 1);
        rig.storedInbox({1, 2}, 5);
        QCOMPARE(wait(rig.sync()), QList<qint64>{});
        QCOMPARE(rig.uids(QStringLiteral("INBOX")), (QList<qint64>{1, 2}));
        QCOMPARE(rig.lastError(), std::optional<QString>());
        QTRY_VERIFY_WITH_TIMEOUT(server.allScriptsDone(), 10000);
        QCOMPARE(server.errors(), QStringList());
    }

    // Every text a sign-in or a server failure reaches the user with, and what the sync engine
    // makes of it: retried soon (transient), or a new sign-in asked for.
    void failureTexts_data()
    {
        // One table serves both protocols. The operation picks the server that plays the script,
        // and the last two columns are independent: a refused login asks for a new sign-in, a lost
        // connection is worth a retry, and a protocol error is neither.
        QTest::addColumn<QString>("operation"); // "sync" or "send"
        QTest::addColumn<bool>("starttls");
        QTest::addColumn<QList<QByteArray>>("script"); // empty: nobody listens
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<QString>("text"); // how the text starts; %1 is host:port
        QTest::addColumn<bool>("transient");
        QTest::addColumn<bool>("signIn");

        // Needs its type, since a value streamed into a row must have exactly the type of its
        // column. An empty script makes failureTexts() use closedPort() instead of a server.
        const QList<QByteArray> none;
        QTest::newRow("imap login refused")
            << "sync" << false << QList<QByteArray>{kGreeting, "C: re:\\S+ LOGIN .*", "S: {tag} NO [AUTHENTICATIONFAILED] Kimlik doğrulanamadı"}
            << 10000 << "IMAP girişi başarısız: [AUTHENTICATIONFAILED] Kimlik doğrulanamadı" << false << true;
        QTest::newRow("imap nobody listening") << "sync" << false << none << 10000 << "IMAP sunucusuna ulaşılamadı (%1): bağlantı reddedildi" << true << false;
        QTest::newRow("imap hangs up during sign-in")
            << "sync" << false << QList<QByteArray>{kGreeting, "C: re:\\S+ LOGIN .*", "X: close"} << 10000
            << "IMAP sunucusuna ulaşılamadı (%1): sunucu bağlantıyı kapattı" << true << false;
        // The server accepts the connection and says nothing, so the idle limit has to end the
        // wait. 300 ms keeps the row quick; rows that do not wait for it use 10000.
        QTest::newRow("imap silent") << "sync" << false << QList<QByteArray>{"X: silent"} << 300
                                     << "IMAP sunucusu yanıt vermedi (%1)" << true << false;
        // The greeting lists capabilities without STARTTLS, and the script expects the client to
        // ask once more before it gives up. The failure is final, as a retry would meet the same
        // server.
        QTest::newRow("imap STARTTLS not offered")
            << "sync" << true
            << QList<QByteArray>{kGreeting, "C: re:\\S+ CAPABILITY", "S: * CAPABILITY IMAP4rev1 AUTH=PLAIN", "S: {tag} OK done"}
            << 10000 << "IMAP sunucusu şifreli bağlantı (STARTTLS) sunmuyor (%1)" << false << false;
        // Here the greeting offers STARTTLS, so the command follows without a CAPABILITY query.
        // The server's reason is appended after the address.
        QTest::newRow("imap STARTTLS refused")
            << "sync" << true
            << QList<QByteArray>{"S: * OK [CAPABILITY IMAP4rev1 STARTTLS] ready", "C: re:\\S+ STARTTLS", "S: {tag} BAD TLS kapalı"}
            << 10000 << "IMAP sunucusu şifreli bağlantı (STARTTLS) sunmuyor (%1): TLS kapalı" << false << false;
        QTest::newRow("imap error after sign-in")
            << "sync" << false << (signedIn() + QList<QByteArray>{"C: re:\\S+ LIST .*", "S: {tag} NO Liste alınamadı"} + loggedOut())
            << 10000 << "IMAP sunucusu hata bildirdi: Liste alınamadı" << false << false;
        // The LIST line breaks off at an opening parenthesis where a folder name should be. The
        // tagged OK still arrives, and the script expects an orderly logout even though the answer
        // could not be read.
        QTest::newRow("imap answer the client cannot read")
            << "sync" << false
            << (signedIn() + QList<QByteArray>{"C: re:\\S+ LIST .*", "S: * LIST (\\HasNoChildren) \"/\" (", "S: {tag} OK done"}
                + loggedOut())
            << 10000 << "IMAP sunucusunun yanıtı bu uygulamanın sınırlarını aşıyor ya da okunamıyor" << false << false;
        // The same text as for a hang-up during sign-in: a lost connection reads alike at either
        // stage and does not ask for new credentials.
        QTest::newRow("imap dropped after sign-in")
            << "sync" << false << (signedIn() + QList<QByteArray>{"C: re:\\S+ LIST .*", "X: close"}) << 10000
            << "IMAP sunucusuna ulaşılamadı (%1): sunucu bağlantıyı kapattı" << true << false;
        QTest::newRow("imap silent after sign-in")
            << "sync" << false << (signedIn() + QList<QByteArray>{"C: re:\\S+ LIST .*", "X: silent"}) << 300
            << "IMAP sunucusu yanıt vermedi (%1)" << true << false;

        QTest::newRow("smtp login refused")
            << "send" << false << (smtpGreeting("AUTH LOGIN") + smtpLogin() + QList<QByteArray>{"S: 535 5.7.8 Kimlik doğrulanamadı"})
            << 10000 << "SMTP girişi başarısız: 535 5.7.8 Kimlik doğrulanamadı" << false << true;
        QTest::newRow("smtp nobody listening") << "send" << false << none << 10000 << "SMTP sunucusuna ulaşılamadı (%1): bağlantı reddedildi" << true << false;
        QTest::newRow("smtp silent") << "send" << false << QList<QByteArray>{"X: silent"} << 300 << "SMTP sunucusu yanıt vermedi (%1)"
                                     << true << false;
        QTest::newRow("smtp STARTTLS not offered") << "send" << true << smtpGreeting("AUTH LOGIN") << 10000
                                                   << "SMTP sunucusu şifreli bağlantı (STARTTLS) sunmuyor (%1)" << false << false;
        // A 454 reply is temporary by SMTP's own numbering, yet the row expects no quick retry:
        // the missing encryption decides the class, not the reply code.
        QTest::newRow("smtp STARTTLS refused")
            << "send" << true << (smtpGreeting("STARTTLS") + QList<QByteArray>{"C: STARTTLS", "S: 454 4.7.0 TLS kullanılamıyor"})
            << 10000 << "SMTP sunucusu şifreli bağlantı (STARTTLS) sunmuyor (%1): 454 4.7.0 TLS kullanılamıyor" << false << false;
        // The login succeeds with 235, so the refusal concerns the message and gets its own
        // opening words, with no request to sign in again. The pattern leaves room for parameters
        // after the address.
        QTest::newRow("smtp sender refused")
            << "send" << false
            << (smtpGreeting("AUTH LOGIN") + smtpLogin()
                + QList<QByteArray>{"S: 235 2.7.0 Tamam", "C: re:MAIL FROM:<ayse@example.com>.*", "S: 550 5.7.1 Gönderen reddedildi"})
            << 10000 << "Gönderilemedi: 550 5.7.1 Gönderen reddedildi" << false << false;
    }
    void failureTexts()
    {
        QFETCH(QString, operation);
        QFETCH(bool, starttls);
        QFETCH(QList<QByteArray>, script);
        QFETCH(int, idleMs);
        QFETCH(QString, text);
        QFETCH(bool, transient);
        QFETCH(bool, signIn);

        // Stays null for the rows where nobody listens; the checks on the server further down
        // depend on that.
        std::unique_ptr<FakeImapServer> server;
        quint16 port = 0;
        if (script.isEmpty()) {
            port = closedPort();
        } else {
            server = std::make_unique<FakeImapServer>();
            server->setScript(script);
            port = server->port();
        }
        const bool sync = operation == QLatin1String("sync");
        // The scripted port goes to the side under test and the other side gets 1. A row for
        // "send" thus has IMAP on port 1 and SMTP on the script's port.
        Rig rig(sync ? port : 1, sync ? 1 : port, std::chrono::milliseconds(idleMs));
        // Set on both protocols, though each row uses only one of them, so the table needs a
        // single column.
        if (starttls) {
            rig.account.imapSecurity = Security::starttls;
            rig.account.smtpSecurity = Security::starttls;
        }
        const std::exception_ptr failure = sync ? failureOf(rig.sync()) : failureOf(rig.send(QStringLiteral("veli@example.com")));
        QVERIFY(failure);
        const QString got = state_failure::textOf(failure);
        const QString expected = text.arg(QStringLiteral("127.0.0.1:") + QString::number(port));
        // A prefix is enough: some texts may continue with a detail from the system that the row
        // does not fix.
        QVERIFY2(got.startsWith(expected), qPrintable(got));
        QCOMPARE(state_failure::transient(failure), transient);
        QCOMPARE(state_failure::signInFailure(failure), signIn);
        if (server) {
            QCOMPARE(server->errors(), QStringList());
            // Without the encrypted connection asked for, the password never goes out.
            if (starttls) {
                // Looks at the bytes the server received, because an error text alone would not
                // show whether a sign-in had been tried before giving up.
                QVERIFY(!server->received().contains("LOGIN"));
                QVERIFY(!server->received().contains("AUTH"));
            }
        }
    }

    // Texts refused before any connection.
    void failuresBeforeConnecting()
    {
        // Nobody listens on either port, so an attempt to connect would surface as an
        // "unreachable" text in place of the expected one.
        Rig rig(closedPort(), closedPort());
        // Nothing but separators and blanks leaves no recipient at all, which gets its own text
        // and is not called an invalid address.
        QCOMPARE(failureTextOf(rig.send(QStringLiteral(" ; , "))), QStringLiteral("En az bir alıcı girin"));
        // A line break does not separate addresses, so the two are reported together as one
        // invalid address. This also keeps a break in the recipient field from reaching the SMTP
        // commands.
        QCOMPARE(failureTextOf(rig.send(QStringLiteral("veli@example.com\nali@example.com"))),
                 QStringLiteral("Geçersiz adres: veli@example.com\nali@example.com"));
        // Removes the stored password, so the sync fails before it can sign in. This counts as a
        // sign-in failure, since the user has to supply the password, and not as one that a retry
        // would cure.
        wait(rig.store.remove(rig.account.secretKey()));
        const std::exception_ptr missing = failureOf(rig.sync());
        QCOMPARE(state_failure::textOf(missing), QStringLiteral("ayse@example.com için parola kayıtlı değil"));
        QVERIFY(state_failure::signInFailure(missing));
        QVERIFY(!state_failure::transient(missing));
        QCOMPARE(rig.lastError(), std::optional<QString>(state_failure::textOf(missing))); // shown as the account's error
    }

    // An OAuth account signs in with its stored access token over XOAUTH2: as an initial
    // response where the server takes one, and through the continuation otherwise.
    void xoauth2SignIn_data()
    {
        QTest::addColumn<QList<QByteArray>>("signIn");
        // The same response is expected in both rows; they differ in whether it travels on the
        // command line or on a line of its own.
        const QByteArray initial = xoauth2("ayse@example.com", "ya29.erisim-belirteci");
        // SASL-IR in the greeting permits the response on the AUTHENTICATE line itself, which
        // saves a round trip.
        QTest::newRow("initial response")
            << QList<QByteArray>{"S: * OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2] ready", "C: {tag} AUTHENTICATE XOAUTH2 " + initial,
                                 "S: {tag} OK [CAPABILITY IMAP4rev1] signed in"};
        // Without SASL-IR the client has to send the bare command and wait for the server's + line
        // before it gives the token.
        QTest::newRow("continuation")
            << QList<QByteArray>{"S: * OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2] ready", "C: {tag} AUTHENTICATE XOAUTH2", "S: + ",
                                 "C: " + initial, "S: {tag} OK [CAPABILITY IMAP4rev1] signed in"};
    }
    void xoauth2SignIn()
    {
        QFETCH(QList<QByteArray>, signIn);
        FakeImapServer server;
        // The mailbox lists no folders, so after the sign-in the sync ends at once with an empty
        // result and the test concerns the sign-in alone.
        server.setScript(signIn + QList<QByteArray>{"C: re:\\S+ LIST .*", "S: {tag} OK done"} + loggedOut());
        Rig rig(server.port(), 1);
        rig.account.auth = AuthType::google;
        const qint64 hour = 3'600'000;
        // The expiry lies an hour ahead, so the stored access token can be used as it is and no
        // refresh is needed. Saving comes after the account's type is set and before the sync that
        // reads the tokens.
        wait(rig.service->oauth().save(rig.account, OAuthTokens{QStringLiteral("ya29.erisim-belirteci"), QStringLiteral("1//yenileme"),
                                                                 QDateTime::currentMSecsSinceEpoch() + hour}));
        QCOMPARE(wait(rig.sync()), QList<qint64>{});
        QCOMPARE(rig.lastError(), std::optional<QString>());
        QTRY_VERIFY_WITH_TIMEOUT(server.allScriptsDone(), 10000);
        QCOMPARE(server.errors(), QStringList());
        // An account of this type must not fall back to the password command.
        QVERIFY(!server.received().contains("LOGIN"));
    }

    // The server refuses the token (its error details come as a challenge, answered empty): a
    // sign-in failure; and the SMTP side signs in with the same token.
    void xoauth2RefusedAndSmtp()
    {
        // Both scripts expect exactly this string, so a different token on either protocol would
        // show in that server's errors().
        const QByteArray initial = xoauth2("ayse@example.com", "ya29.erisim-belirteci");
        FakeImapServer imap;
        // The challenge after AUTHENTICATE carries error details. The client must answer with an
        // empty line, because the server holds back its tagged NO until then; without that answer
        // both sides would wait.
        imap.setScript({"S: * OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2] ready", "C: {tag} AUTHENTICATE XOAUTH2 " + initial,
                        "S: + eyJzdGF0dXMiOiI0MDEifQ==", "C: ", "S: {tag} NO [AUTHENTICATIONFAILED] Invalid credentials"});
        // The fake server plays any line-based script, so the same class serves for SMTP here.
        FakeImapServer smtp;
        smtp.setScript(smtpGreeting("AUTH XOAUTH2")
                       + QList<QByteArray>{"C: AUTH XOAUTH2 " + initial, "S: 235 2.7.0 Tamam",
                                           "C: re:MAIL FROM:<ayse@example.com>.*", "S: 550 5.7.1 Kota doldu"});
        Rig rig(imap.port(), smtp.port());
        // The other OAuth type than in xoauth2SignIn(); both are expected to use the same
        // mechanism.
        rig.account.auth = AuthType::microsoft;
        wait(rig.service->oauth().save(rig.account, OAuthTokens{QStringLiteral("ya29.erisim-belirteci"), QStringLiteral("1//yenileme"),
                                                                 QDateTime::currentMSecsSinceEpoch() + 3'600'000}));

        const std::exception_ptr refused = failureOf(rig.sync());
        QCOMPARE(state_failure::textOf(refused), QStringLiteral("IMAP girişi başarısız: [AUTHENTICATIONFAILED] Invalid credentials"));
        // A refused token is classed like a refused password, so the user is asked to sign in
        // again.
        QVERIFY(state_failure::signInFailure(refused));
        QCOMPARE(imap.errors(), QStringList());

        // Past the sign-in: the refusal comes from the submission itself.
        QCOMPARE(failureTextOf(rig.send(QStringLiteral("veli@example.com"))), QStringLiteral("Gönderilemedi: 550 5.7.1 Kota doldu"));
        // The script begins with the exact AUTH line, so an empty list confirms that the token was
        // sent and accepted before the refusal.
        QCOMPARE(smtp.errors(), QStringList());
    }

    // A move to another account's folder is refused before any connection, in the words the
    // service backend uses too.
    void moveToAnotherAccountsFolder()
    {
        // A move that did reach the network would raise connectionCount() above 0, even if it
        // failed later.
        FakeImapServer server; // any connection would show in its count
        Rig rig(server.port(), 1);
        const qint64 inbox = rig.storedInbox({4}, 5);
        const MailItem mail = *rig.db->mail(*rig.db->mailIdByUid(inbox, 4));
        MailFolder foreign;
        // Neither id is in the store; the folder is made up, and its account id, one above the
        // rig's own, is what sets it apart from a valid target.
        foreign.id = inbox + 100;
        foreign.accountId = *rig.account.id + 1;
        foreign.path = QStringLiteral("Arşiv");
        // Compared with the shared factory's message instead of a literal, so both stay in step
        // when the wording changes.
        QCOMPARE(failureTextOf(rig.service->moveTo(mail, foreign)), MailServiceException::otherAccountsFolder().message());
        QCOMPARE(server.connectionCount(), 0);
        // The refused move must leave the local row in place too.
        QVERIFY(rig.db->mail(mail.id));

        // A copy, so the rig keeps its id. Without an id there is no account row to sync into, and
        // this has to be noticed before connecting: the count is still 0 afterwards.
        Account unsaved = rig.account;
        unsaved.id.reset();
        QCOMPARE(failureTextOf(rig.service->syncAccount(unsaved, {})), MailServiceException::accountNotStored().message());
        QCOMPARE(server.connectionCount(), 0);
    }
};

// The fake servers and the client share one process, and the main() made here provides the event
// loop that sockets, timeouts and awaited tasks run on.
QTEST_GUILESS_MAIN(TestMailServiceFailures)
#include "test_mail_service_failures.moc"
