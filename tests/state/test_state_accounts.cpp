// Accounts in the application state: adding one with its first sync and its secret, enabling,
// removing each kind with its credentials, signing in again, checking the connection against
// our service and a real IMAP/SMTP pair, and the default sender.
#include "state_rig.h"

#include "auth/oauth_config.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_service.h"
#include "core/failure.h"
#include "mail/local_backend.h"
#include "model/contact.h"
#include "model/signature_item.h"
#include "support/dovecot_server.h"
#include "support/fake_http_server.h"
#include "support/oauth_test_provider.h"
#include "support/returning_browser.h"
#include "support/smtp_peer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

namespace {

using Op = FakeMailBackend::Op;

// An IMAP account as the wizard hands it over: not stored yet.
Account newImapAccount(const QString &email, AuthType auth = AuthType::password)
{
    // The id stays unset, since the store gives it on insertion. The servers are port 1 on the
    // loopback address: the syncs of these tests are answered by a fake backend, and the fields
    // just have to be filled in.
    Account a;
    a.kind = AccountKind::imap;
    a.auth = auth;
    a.email = email;
    a.displayName = QStringLiteral("Yeni Hesap");
    a.username = email;
    a.imapHost = QStringLiteral("127.0.0.1");
    a.imapPort = 1;
    a.smtpHost = QStringLiteral("127.0.0.1");
    a.smtpPort = 1;
    a.colorValue = 0xFF16A34A;
    return a;
}

// The sign-in type has an effect for IMAP and local accounts; a service account is built by its
// own factory, which is not given it.
Account newAccount(AccountKind kind, const QString &email, AuthType auth = AuthType::password)
{
    if (kind == AccountKind::api)
        return Account::api(0xFF2563EB, QStringLiteral("Yeni Hesap"), email);
    Account a = newImapAccount(email, auth);
    // A local archive starts as an IMAP account, so it keeps the server fields, and then gets its
    // kind and its owner's address in lower case.
    if (kind == AccountKind::local) {
        a.kind = AccountKind::local;
        a.ownerEmail = email.toLower();
    }
    return a;
}

// Steps are compared as label texts, so a failed comparison of two lists prints readable words.
QString label(ConnectStep step)
{
    return connectStepLabel(step);
}

// What the wizard was told, by the steps' labels, and how many accounts the state listed when
// it heard "folders".
struct Steps {
    // Keeps a bare pointer to the state, and callback() captures this object. Both must therefore
    // outlive the last step that can be reported, and a Steps must not be copied or moved once its
    // callback is handed out.
    explicit Steps(AppState *s) : state(s) {}

    AppState *state;
    QStringList labels;
    // Stays -1 when "folders" was not reported, which 0 could not tell from a list that was still
    // empty at that step.
    int accountsAtFolders = -1;

    std::function<void(ConnectStep)> callback()
    {
        // The count is taken inside the callback because it must show the state at the moment of
        // the step; looked up after the connect, it would hide an account listed too late.
        return [this](ConnectStep step) {
            labels << label(step);
            if (step == ConnectStep::folders)
                accountsAtFolders = int(state->accounts().accounts().size());
        };
    }
};

// Turns a null value into nullopt. The statement needs one placeholder, which gets the id.
std::optional<QVariant> column(AppDb &db, const QString &sql, qint64 id)
{
    const QVariant value = db.db().scalar(sql, {id});
    if (value.isNull())
        return std::nullopt;
    return value;
}

std::optional<qint64> lastSyncAt(AppDb &db, qint64 accountId)
{
    // The detour over column() matters: toLongLong() on a null value gives 0, which would pass for
    // a real time and hide that the account has not been marked as synced.
    const std::optional<QVariant> v = column(db, QStringLiteral("SELECT last_sync_at FROM accounts WHERE id = ?"), accountId);
    return v ? std::optional<qint64>(v->toLongLong()) : std::nullopt;
}

// Remembers, for every secret written, whether the account row with that address was already
// stored at that moment.
class RowCheckingStore : public MemorySecureStore {
public:
    // Set by the test once the rig exists. write() uses it without a check, so it must be set
    // before the first secret is written.
    AppDb *db = nullptr;
    // One entry for each call of write(), in call order: the key, and whether a matching row was
    // there.
    QList<std::pair<QString, bool>> writes;

    // Looks at the store first and passes the write on to the in-memory store afterwards. The
    // arguments are taken by value, so they stay alive in the coroutine while it is suspended.
    QCoro::Task<> write(QString key, QString value) override
    {
        bool stored = false;
        for (const Account &account : db->accounts()) {
            if (key.endsWith(QLatin1Char(':') + account.email.toLower()))
                stored = true;
        }
        // Recorded before the write is awaited, so the entry is there even if the write then
        // fails.
        writes.append({key, stored});
        co_await MemorySecureStore::write(key, value);
    }
};

// The first sync of each account lists its inbox, then waits until released, and reports the
// texts in `later` once it has gone on: a first sync slower than the wizard's wait.
class SlowFirstSync : public FakeMailBackend {
public:
    // The database is kept here as well as passed to the base class, because syncAccount() stores
    // the inbox itself.
    explicit SlowFirstSync(AppDb &db) : FakeMailBackend(db), db_(db) {}

    // Set by the test before the sync is released. An empty list reports nothing more.
    QStringList later;

    // Prepares the first call for an account and leaves the sync itself, with its script and its
    // wait, to the base class. Later calls for the same account pass straight through.
    QCoro::Task<QList<qint64>> syncAccount(Account account, std::function<void(QString)> progress,
                                           SyncOptions options) override
    {
        const qint64 id = account.id.value_or(0);
        // Decided and noted before anything is awaited, so a second call that comes while the
        // first one is held does not count as the first again.
        const bool first = !seen_.contains(id);
        if (first) {
            seen_.insert(id);
            // The inbox must be stored before the wait begins: the state shows it when its limit
            // runs out, while this sync is still held.
            db_.upsertFolder(id, QStringLiteral("INBOX"), QStringLiteral("INBOX"), FolderRole::inbox);
            // The base class's sync of this account now stops until release(id).
            hold(id);
        }
        QList<qint64> ids = co_await FakeMailBackend::syncAccount(account, progress, options);
        // Reached after the release. The base class has reported the script's own progress by
        // then, so these texts come as late progress from a sync the wizard no longer waits for.
        if (first && progress) {
            for (const QString &text : later)
                progress(text);
        }
        co_return ids;
    }

private:
    AppDb &db_;
    // The accounts whose first sync has begun, finished or not.
    QSet<qint64> seen_;
};

} // namespace

// A test builds its own rig, so rows, secrets and scripted failures do not carry over to the next.
// Calls that return a task are taken to their end with wait; work that goes on in the background
// afterwards is polled with the QTRY macros. Things the account needs in the store are mostly put
// there before start().
class TestStateAccounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- connectNewAccount

    // The whole road of a first sync within the limit: stored (folders), the first progress
    // text (mails, once), the inbox shown, ready, and then a quiet full sync of every account.
    void connectReportsStepsAndShowsTheInbox()
    {
        StateRig rig;
        rig.start();
        FakeMailBackend::SyncScript script;
        script.progress = {QStringLiteral("Gelen Kutusu"), QStringLiteral("Gönderilmiş")};
        // The script serves both the first sync and the full one after it. The flag lies behind a
        // shared pointer, so copies of the lambda see the same value and the mail is added once.
        auto produced = std::make_shared<bool>(false);
        script.produce = [&rig, produced](AppDb &db, const Account &account) {
            // The wizard's account has no folders yet, and addMail() looks up the inbox by its
            // role and fails without one.
            db.upsertFolder(*account.id, QStringLiteral("INBOX"), QStringLiteral("INBOX"), FolderRole::inbox);
            if (*produced)
                return QList<qint64>{};
            *produced = true;
            return QList<qint64>{rig.addMail(*account.id, QStringLiteral("İlk posta"))};
        };
        rig.fake.setDefaultSync(script);

        QStringList statuses;
        // The status bar shows both progress texts, while the wizard turns the same two into a
        // single "mails" step. Collecting on the signal catches texts that are replaced soon
        // after.
        connect(rig.state.get(), &AppState::changed, this, [&] { statuses << rig.state->bars().status(); });
        Steps steps(rig.state.get());
        const Account added = wait(rig.state->accounts().connectNewAccount(
            newImapAccount(QStringLiteral("yeni@ornek.test")), steps.callback(), {QStringLiteral("parola-1"), {}}));

        QVERIFY(added.id);
        const qint64 id = *added.id;
        const QStringList expected{label(ConnectStep::folders), label(ConnectStep::mails), label(ConnectStep::ready)};
        QCOMPARE(steps.labels, expected);
        // One account listed at "folders" means that the state had already reloaded its list when
        // the wizard heard the step.
        QCOMPARE(steps.accountsAtFolders, 1);
        QVERIFY(statuses.contains(QStringLiteral("Gelen Kutusu")));
        QVERIFY(statuses.contains(QStringLiteral("Gönderilmiş")));
        // The list has moved to the new account's own folder; the next line makes sure it is the
        // inbox and not another one.
        QVERIFY(rig.state->list().source().isFolderOf(id));
        QCOMPARE(rig.state->list().source().folder()->role, FolderRole::inbox);
        QCOMPARE(rig.state->list().mails().size(), 1);
        QCOMPARE(rig.state->list().mails().at(0).subject, QStringLiteral("İlk posta"));
        // True marks the quick first sync; the full pass below has false. value(0) gives an empty
        // call when there was none, so the comparison fails instead of stopping the program.
        QCOMPARE(rig.fake.syncCalls().value(0), (FakeMailBackend::SyncCall{id, true}));

        // The full sync that follows reports its progress too, but the wizard has heard its last.
        QTRY_COMPARE(rig.fake.syncCalls().size(), 2);
        QCOMPARE(rig.fake.syncCalls().at(1), (FakeMailBackend::SyncCall{id, false}));
        // The pass has to be over before the labels are read again, or its progress might still be
        // on the way.
        QTRY_VERIFY(!rig.state->sync().syncing());
        QCOMPARE(steps.labels, expected);
    }

    // A first sync slower than the limit: ready anyway with the inbox shown; the sync runs on
    // (the pass after ready leaves it alone) and its later progress tells the wizard nothing.
    void connectGoesOnWhenTheFirstSyncIsSlow()
    {
        StateRig rig;
        // Built on the rig's database before start(). The pointer stays good afterwards, because
        // start() hands over ownership and does not open another store.
        SlowFirstSync slow(*rig.db);
        slow.later = {QStringLiteral("Arşiv")};
        FakeMailBackend::SyncScript script;
        script.progress = {QStringLiteral("Gelen Kutusu")};
        // No folder is stored here: SlowFirstSync has already done that by the time the script
        // runs.
        script.produce = [&rig](AppDb &, const Account &account) {
            return QList<qint64>{rig.addMail(*account.id, QStringLiteral("Geç gelen"))};
        };
        slow.setDefaultSync(script);
        AppStateOptions options = rig.options();
        // Replaces the rig's own lookup, which would return its ordinary fake. Local archives
        // still get null and so keep their real backend.
        options.backendOverride = [&slow](const Account &account) -> MailBackend * {
            return account.kind == AccountKind::local ? nullptr : &slow;
        };
        rig.start(std::move(options));

        Steps steps(rig.state.get());
        // Comes back although the sync is still held, because the rig's options set the limit of
        // the first sync to 300 ms.
        const Account added = wait(rig.state->accounts().connectNewAccount(
            newImapAccount(QStringLiteral("yavas@ornek.test")), steps.callback(), {QStringLiteral("parola-1"), {}}));
        const qint64 id = *added.id;
        const QStringList expected{label(ConnectStep::folders), label(ConnectStep::mails), label(ConnectStep::ready)};
        QCOMPARE(steps.labels, expected);
        // The same sync is still waiting, so "ready" came from the limit and not from its end.
        QCOMPARE(slow.runningSyncs(id), 1);
        QVERIFY(rig.state->list().source().isFolderOf(id));
        QCOMPARE(rig.state->list().source().folder()->role, FolderRole::inbox);
        // The quiet pass finishes while the first sync is held. The count of 1 below shows that it
        // did not start a second sync of this account, and the missing time that nothing was
        // marked as synced early.
        QTRY_VERIFY(!rig.state->sync().syncing());
        QCOMPARE(slow.syncCount(id), 1);
        QVERIFY(!lastSyncAt(*rig.db, id));

        // From here the held sync stores its mail and reports its late text.
        slow.release(id);
        QTRY_COMPARE(slow.runningSyncs(), 0);
        // The late text leaves the labels as they were, so the wizard's callback is no longer used
        // once "ready" has been told.
        QCOMPARE(steps.labels, expected);
        QVERIFY(lastSyncAt(*rig.db, id));
        // One mail in the store: the sync went through once and its result was not lost when the
        // wizard moved on.
        QCOMPARE(rig.db->listMails().size(), 1);
    }

    // The window closes while the first sync runs: the sync ends without reaching the gone
    // state, and the wizard hears nothing more.
    void connectSurvivesTheStateGoing()
    {
        StateRig rig;
        SlowFirstSync slow(*rig.db);
        slow.later = {QStringLiteral("Arşiv")};
        FakeMailBackend::SyncScript script;
        script.progress = {QStringLiteral("Gelen Kutusu")};
        slow.setDefaultSync(script);
        AppStateOptions options = rig.options();
        // Far longer than the test takes, so the connect is still waiting for the first sync when
        // the state goes. With the rig's 300 ms it could have finished first.
        options.timings.firstSyncLimit = std::chrono::minutes(1);
        options.backendOverride = [&slow](const Account &account) -> MailBackend * {
            return account.kind == AccountKind::local ? nullptr : &slow;
        };
        rig.start(std::move(options));

        // A plain list and not a Steps, whose callback reads the state at "folders" and keeps a
        // pointer that would dangle after the reset.
        QStringList steps;
        // The task is kept and not waited for. It runs up to its first suspension at once and then
        // goes on while the QTRY macro turns the event loop.
        QCoro::Task<Account> connecting = rig.state->accounts().connectNewAccount(
            newImapAccount(QStringLiteral("kapanan@ornek.test")), [&steps](ConnectStep step) { steps << label(step); },
            {QStringLiteral("parola-1"), {}});
        QTRY_COMPARE(slow.runningSyncs(), 1);
        // The id comes from the fake's log, as the task has not returned the account yet.
        const qint64 id = slow.syncCalls().at(0).accountId;
        // The order matters. The store is destroyed with the state, so the fake must be cut off
        // from it before the reset, while a sync is still running.
        slow.detach();
        rig.state.reset();

        // The sync now resumes with no state behind it, which is the moment this test is about.
        slow.release(id);
        // The connect ends with a failure instead of an account, and "ready" is missing from the
        // steps below.
        QVERIFY(failureTextOf(std::move(connecting)));
        const QStringList expected{label(ConnectStep::folders), label(ConnectStep::mails)};
        QCOMPARE(steps, expected);
    }

    // A first sync that fails (a wrong password): the account stays stored and listed with its
    // error, the wizard gets the failure, and the next pass tries the account again.
    void connectRethrowsAFailedFirstSync()
    {
        StateRig rig;
        rig.start();
        const QString text = QStringLiteral("IMAP girişi başarısız: [AUTHENTICATIONFAILED] Authentication failed.");
        // Holds for one sync. The pass at the end of the test meets the default script again.
        rig.fake.failNext(Op::sync, FakeMailBackend::authFailure(text));

        Steps steps(rig.state.get());
        std::optional<QString> failure;
        try {
            wait(rig.state->accounts().connectNewAccount(newImapAccount(QStringLiteral("yanlis@ornek.test")),
                                                         steps.callback(), {QStringLiteral("yanlis-parola"), {}}));
        } catch (const std::exception &e) {
            failure = failureText(e);
        }
        QCOMPARE(failure, std::optional<QString>(text));
        // The sync failed before it reported progress, so "mails" is missing, and "ready" is not
        // told after a failure.
        QCOMPARE(steps.labels, QStringList{label(ConnectStep::folders)});
        QCOMPARE(rig.state->accounts().accounts().size(), 1);
        const Account stored = rig.state->accounts().accounts().at(0);
        QCOMPARE(stored.email, QStringLiteral("yanlis@ornek.test"));
        // The state's own list carries the error, so it was read again after the failed sync had
        // been written down.
        QCOMPARE(stored.lastError, std::optional<QString>(text));
        // The secret stays with the account even though the server refused it.
        QCOMPARE(rig.store.entries().value(stored.secretKey()), QStringLiteral("yanlis-parola"));

        wait(rig.state->sync().syncAll());
        // The failed first sync and this one. An account left waiting for a retry time would still
        // stand at 1 here.
        QCOMPARE(rig.fake.syncCount(*stored.id), 2);
    }

    // Which secret goes where, always after the account row exists.
    void connectStoresTheSecretAfterTheRow_data()
    {
        // The enums travel as int and are cast back in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("auth");
        QTest::addColumn<QString>("password"); // '' for none
        QTest::addColumn<bool>("withTokens");
        QTest::addColumn<QString>("key");      // '' when nothing is stored
        QTest::addColumn<QString>("contains"); // in the stored value

        const int imap = int(AccountKind::imap);
        const int password = int(AuthType::password);
        const int google = int(AuthType::google);
        QTest::newRow("imap password") << imap << password << QStringLiteral("parola-1") << false
                                       << QStringLiteral("account:yeni@ornek.test") << QStringLiteral("parola-1");
        QTest::newRow("oauth tokens") << imap << google << QString() << true << QStringLiteral("oauth:yeni@ornek.test")
                                      << QStringLiteral("erisim-1");
        // The sign-in type alone does not decide the key: without tokens, an account of the Google
        // type has its password stored under the password key.
        QTest::newRow("oauth without tokens") << imap << google << QStringLiteral("parola-2") << false
                                              << QStringLiteral("account:yeni@ornek.test") << QStringLiteral("parola-2");
        // A password is handed over for this row and the next too, yet nothing may reach the
        // secure store.
        QTest::newRow("service account") << int(AccountKind::api) << password << QStringLiteral("parola-1") << false
                                         << QString() << QString();
        QTest::newRow("local archive") << int(AccountKind::local) << password << QStringLiteral("parola-1") << false
                                       << QString() << QString();
    }

    void connectStoresTheSecretAfterTheRow()
    {
        QFETCH(int, kind);
        QFETCH(int, auth);
        QFETCH(QString, password);
        QFETCH(bool, withTokens);
        QFETCH(QString, key);
        QFETCH(QString, contains);

        // Declared before the rig, so it is destroyed after it: the state holds a pointer to this
        // store until the rig has gone.
        RowCheckingStore store;
        StateRig rig;
        // Has to come before the connect, whose write reads the rows through this pointer.
        store.db = rig.db;
        AppStateOptions options = rig.options();
        options.secureStore = &store;
        rig.start(std::move(options));

        ConnectSecrets secrets;
        // An empty text in the row means that the field stays unset, which is not the same as an
        // empty password.
        if (!password.isEmpty())
            secrets.password = password;
        if (withTokens)
            secrets.tokens = OAuthTokens{QStringLiteral("erisim-1"), QStringLiteral("yenileme-1"), rig.now + StateRig::kDay};
        Steps steps(rig.state.get());
        // The address has capitals while the expected keys are in lower case, so the rows also
        // cover how a key is formed.
        const Account added = wait(rig.state->accounts().connectNewAccount(
            newAccount(AccountKind(kind), QStringLiteral("Yeni@Ornek.test"), AuthType(auth)), steps.callback(),
            secrets));

        QVERIFY(added.id);
        QCOMPARE(steps.labels.last(), label(ConnectStep::ready));
        // Rows without a key end here; there is no write to look at.
        if (key.isEmpty()) {
            QVERIFY(store.entries().isEmpty());
            return;
        }
        QCOMPARE(store.entries().keys(), QStringList{key});
        QVERIFY(store.entries().value(key).contains(contains));
        // One write, and its flag is true: the row was stored before its secret. The order matters
        // because a row can still be refused, as the next test shows.
        QCOMPARE(store.writes.size(), 1);
        QCOMPARE(store.writes.at(0), (std::pair<QString, bool>{key, true}));
    }

    // An address that is already stored fails at the row: the working account's password stays.
    void connectKeepsTheStoredPasswordOfAnExistingAddress_data()
    {
        QTest::addColumn<QString>("email");
        QTest::newRow("same address") << QStringLiteral("ayse@ornek.test");
        QTest::newRow("other letter case") << QStringLiteral("Ayse@Ornek.TEST");
    }

    void connectKeepsTheStoredPasswordOfAnExistingAddress()
    {
        QFETCH(QString, email);
        StateRig rig;
        const Account existing = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        // The key is made from the address in lower case, so the new account would write to this
        // same key. Storing the secret before the row is accepted would overwrite the working
        // password.
        wait(rig.store.write(existing.secretKey(), QStringLiteral("eski-parola")));
        rig.start();

        Steps steps(rig.state.get());
        const std::optional<QString> failure = failureTextOf(rig.state->accounts().connectNewAccount(
            newImapAccount(email), steps.callback(), {QStringLiteral("yeni-parola"), {}}));
        QVERIFY(failure);
        QCOMPARE(rig.store.entries().value(existing.secretKey()), QStringLiteral("eski-parola"));
        QCOMPARE(rig.db->accounts().size(), 1);
        // The failure comes before "folders", the step that stands for a stored row, and no sync
        // is started.
        QVERIFY(steps.labels.isEmpty());
        QVERIFY(rig.fake.syncCalls().isEmpty());
    }

    // A secret that cannot be written takes the new row with it; nothing else happens.
    void connectRemovesTheRowWhenTheSecretFails_data()
    {
        QTest::addColumn<bool>("oauth");
        QTest::newRow("password") << false;
        QTest::newRow("oauth tokens") << true;
    }

    void connectRemovesTheRowWhenTheSecretFails()
    {
        QFETCH(bool, oauth);
        StateRig rig;
        rig.start();
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        // Fails the next call to the secure store whatever it is, so it is armed right before the
        // connect, after start().
        rig.store.failNextCall(QStringLiteral("anahtarlık kilitli"));

        ConnectSecrets secrets;
        // Either branch fills in one kind of secret, so the single armed failure hits the one
        // write of the connect.
        if (oauth)
            secrets.tokens = OAuthTokens{QStringLiteral("erisim-1"), QStringLiteral("yenileme-1"), rig.now + StateRig::kDay};
        else
            secrets.password = QStringLiteral("parola-1");
        Steps steps(rig.state.get());
        const std::optional<QString> failure = failureTextOf(rig.state->accounts().connectNewAccount(
            newImapAccount(QStringLiteral("yeni@ornek.test"), oauth ? AuthType::microsoft : AuthType::password),
            steps.callback(), secrets));
        QVERIFY(failure);
        // Checked with contains, so the state may put words of its own around the store's message.
        QVERIFY2(failure->contains(QStringLiteral("anahtarlık kilitli")), qPrintable(*failure));
        // Both the store and the state's list must be empty. The row existed for a moment, because
        // secrets are written after it.
        QVERIFY(rig.db->accounts().isEmpty());
        QVERIFY(rig.state->accounts().accounts().isEmpty());
        QVERIFY(rig.store.entries().isEmpty());
        QVERIFY(steps.labels.isEmpty());
        QVERIFY(rig.fake.syncCalls().isEmpty());
        // No change is announced, so a screen does not get to see the account that was taken back.
        QCOMPARE(changed.size(), 0);
    }

    // An account given with the id of the stored one of its address is added again in that
    // row: new servers, sign-in and secret; the id, colour, name, signature, contact and mail
    // stay, and the secret of a sign-in it no longer uses goes. A secret that cannot be stored
    // puts the old row back and leaves its secret.
    void connectAgainInTheStoredRow_data()
    {
        QTest::addColumn<bool>("oauth");
        QTest::addColumn<bool>("secretFails");
        QTest::newRow("password again") << false << false;
        QTest::newRow("password to sign-in") << true << false;
        QTest::newRow("secret fails") << false << true;
    }

    void connectAgainInTheStoredRow()
    {
        QFETCH(bool, oauth);
        QFETCH(bool, secretFails);
        StateRig rig;
        Account old = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        // The rig's accounts and newImapAccount() use the same colour, so the old one has to
        // differ or the later check could not tell which was kept.
        old.colorValue = 0xFF9333EA;
        rig.db->updateAccount(old);
        // The mail, the signature and the contact hang on the account's id. They would be lost if
        // the row were removed and added again instead of updated.
        const qint64 mail = rig.addMail(*old.id, QStringLiteral("Eski posta"));
        SignatureItem signature;
        signature.accountId = *old.id;
        signature.name = QStringLiteral("İş imzası");
        rig.db->saveSignature(signature);
        Contact contact;
        contact.accountId = *old.id;
        contact.email = QStringLiteral("ali@musteri.test");
        rig.db->upsertContact(contact);
        rig.db->markAccountSync(*old.id, QStringLiteral("Sunucuya ulaşılamadı"));
        wait(rig.store.write(old.secretKey(), QStringLiteral("eski-parola")));
        rig.start();

        Account again = newImapAccount(QStringLiteral("Ayse@Ornek.test"), oauth ? AuthType::microsoft : AuthType::password);
        // The id is what allows the address to be used again; without it the connect fails as a
        // duplicate, as in the test for an existing address.
        again.id = old.id;
        // The stored port is 1, so 993 shows that the new servers were taken over.
        again.imapPort = 993;
        ConnectSecrets secrets;
        if (oauth)
            secrets.tokens = OAuthTokens{QStringLiteral("erisim-1"), QStringLiteral("yenileme-1"), rig.now + StateRig::kDay};
        else
            secrets.password = QStringLiteral("yeni-parola");
        // Armed after the old password was written above, so the failure meets the connect's own
        // write.
        if (secretFails)
            rig.store.failNextCall(QStringLiteral("anahtarlık kilitli"));
        Steps steps(rig.state.get());
        const std::optional<QString> failure =
            failureTextOf(rig.state->accounts().connectNewAccount(again, steps.callback(), secrets));
        QCOMPARE(failure.has_value(), secretFails);

        const QList<Account> stored = rig.db->accounts();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].id, old.id);
        QCOMPARE(stored[0].colorValue, qint64(0xFF9333EA));
        QCOMPARE(stored[0].displayName, old.displayName);
        // The row is changed before the secret is written. When that write fails, the old values
        // have to be put back, and the port reads 1 again.
        QCOMPARE(stored[0].imapPort, secretFails ? qint64(1) : qint64(993));
        QCOMPARE(stored[0].auth, oauth ? AuthType::microsoft : AuthType::password);
        QVERIFY(rig.db->mail(mail).has_value());
        QCOMPARE(rig.db->signatures(*old.id).size(), 1);
        QCOMPARE(rig.db->contactIdByEmail(*old.id, QStringLiteral("ali@musteri.test")).has_value(), true);
        // Three outcomes: the old password after a failure, nothing after a change to OAuth, where
        // a missing key reads as an empty text, and otherwise the new password.
        QCOMPARE(rig.store.entries().value(old.secretKey()),
                 secretFails ? QStringLiteral("eski-parola") : oauth ? QString() : QStringLiteral("yeni-parola"));
        // The token key exists exactly in the row that changes to OAuth, so a plain password
        // connect leaves none behind.
        QCOMPARE(rig.store.entries().contains(old.oauthKey()), oauth);
    }

    // ---- setAccountEnabled

    // Disabling keeps the back-off; enabling clears it and starts a quiet sync that is not
    // held back by the old retry time.
    void enablingClearsBackOffAndSyncs()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        const qint64 id = *account.id;
        rig.start();
        rig.fake.failNext(Op::sync, FakeMailBackend::apiFailure(503));
        SyncAllOptions quiet;
        // Quiet as the timed passes would be; the failure then leaves a count of 1 and a retry
        // time, which the rest of the test follows.
        quiet.quiet = true;
        wait(rig.state->sync().syncAll(quiet));
        QCOMPARE(rig.state->sync().failCounts().value(id), 1);
        QVERIFY(rig.state->sync().retryAfter().contains(id));

        QSignalSpy changed(rig.state.get(), &AppState::changed);
        wait(rig.state->accounts().setAccountEnabled(account, false));
        // One signal for the whole change, not one for the row and another for the list.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!rig.state->accounts().accounts().at(0).enabled);
        QVERIFY(!rig.db->account(id)->enabled);
        // Disabling neither clears the count nor starts a sync, so the fake still stands at one
        // call.
        QCOMPARE(rig.state->sync().failCounts().value(id), 1);
        QVERIFY(!rig.state->sync().syncing());
        QCOMPARE(rig.fake.syncCount(id), 1);

        // Takes the account from the state and not the local copy, which is from before the change
        // and still says enabled.
        wait(rig.state->accounts().setAccountEnabled(rig.state->accounts().accounts().at(0), true));
        QVERIFY(rig.db->account(id)->enabled);
        QVERIFY(!rig.state->sync().failCounts().contains(id));
        QVERIFY(!rig.state->sync().retryAfter().contains(id));
        // setAccountEnabled() may return before the sync it starts has run, hence the polling. The
        // count of 2 proves that the old retry time did not hold it back.
        QTRY_COMPARE(rig.fake.syncCount(id), 2);
        QCOMPARE(rig.fake.syncCalls().last(), (FakeMailBackend::SyncCall{id, false}));
        QTRY_VERIFY(!rig.state->sync().syncing());
    }

    // ---- removeAccount

    // A service account: its session ends on the service and its token goes; the list leaves
    // its folder for the important view, the open mail closes, and it no longer waits for a
    // new sign-in. Another account's secret stays.
    void removingAServiceAccount()
    {
        StateRig rig;
        rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
        const Account account = rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"));
        const Account other = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@ornek.test"));
        const qint64 id = *account.id;
        const qint64 mailId = rig.addMail(id, QStringLiteral("Toplantı"));
        rig.addMail(*other.id, QStringLiteral("Başka"));
        // Another account's secret, to show that the removal is limited to the keys of the account
        // that goes.
        wait(rig.store.write(other.secretKey(), QStringLiteral("diger-parola")));
        rig.start();

        // Waiting for a new sign-in first (no token yet), then signed in again.
        QCOMPARE(wait(rig.state->accounts().verifyConnection(account)),
                 QStringLiteral("Oturum geçersiz: yeniden giriş yapın."));
        QVERIFY(rig.state->accounts().reloginNeeded().contains(id));
        const QString token = rig.service.issueToken(QStringLiteral("ayse@tolvi.test"));
        // Writing the token does not end the wait for a sign-in by itself; the removal has to do
        // that.
        wait(rig.store.write(account.tokenKey(), token));
        // Puts the list in the folder and opens the mail that will vanish, so the removal has
        // something to leave and to close.
        wait(rig.state->list().selectSource(ListSource::ofFolder(rig.folder(rig.inboxOf(id)))));
        wait(rig.state->actions().open(rig.mail(mailId)));
        QVERIFY(rig.state->list().selected());
        // Forgets the earlier check's requests, so that the count below covers the removal alone.
        rig.service.clearRequests();

        QSignalSpy changed(rig.state.get(), &AppState::changed);
        wait(rig.state->accounts().removeAccount(account));

        QCOMPARE(rig.service.count("POST", QStringLiteral("/auth/logout")), 1);
        // The logout carries the stored token, so the token has to be read and used before its key
        // is deleted.
        QCOMPARE(rig.service.lastRequest(QStringLiteral("/auth/logout"))->headers.value("authorization"),
                 QByteArray("Bearer ") + token.toUtf8());
        QVERIFY(!rig.service.liveTokens().contains(token));
        QVERIFY(!rig.store.entries().contains(account.tokenKey()));
        QCOMPARE(rig.store.entries().value(other.secretKey()), QStringLiteral("diger-parola"));
        QVERIFY(!rig.db->account(id));
        QCOMPARE(rig.state->accounts().accounts().size(), 1);
        QVERIFY(!rig.state->list().foldersByAccount().contains(id));
        QVERIFY(!rig.state->accounts().reloginNeeded().contains(id));
        // The fallback is the important view, even though another account with an inbox is still
        // there.
        QCOMPARE(rig.state->list().source().view(), std::optional<SmartView>(SmartView::important));
        QVERIFY(!rig.state->list().source().folder());
        QVERIFY(!rig.state->list().selected());
        // The row, folders, source, open mail and sign-in wait all change, yet listeners are told
        // once, when everything fits together.
        QCOMPARE(changed.size(), 1);
    }

    // Password and OAuth accounts: the one key of the account goes, and nothing is asked of
    // our service. The shown view of another account stays.
    void removingAnImapAccount_data()
    {
        QTest::addColumn<int>("auth");
        QTest::newRow("password") << int(AuthType::password);
        QTest::newRow("oauth") << int(AuthType::google);
    }

    void removingAnImapAccount()
    {
        QFETCH(int, auth);
        StateRig rig;
        // Inserted by hand because the rig's addAccount() takes no sign-in type.
        Account account = newImapAccount(QStringLiteral("Ayse@Ornek.test"), AuthType(auth));
        account.id = rig.db->insertAccount(account);
        const Account other = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@ornek.test"));
        // Both keys are written, though an account of one type uses a single one. This shows which
        // key the removal picks.
        wait(rig.store.write(account.secretKey(), QStringLiteral("parola")));
        wait(rig.store.write(account.oauthKey(), QStringLiteral("{\"access\":\"a\"}")));
        wait(rig.store.write(other.secretKey(), QStringLiteral("diger-parola")));
        rig.start();
        const ListSource shown = ListSource::ofFolder(rig.folder(rig.inboxOf(*other.id)));
        wait(rig.state->list().selectSource(shown));

        wait(rig.state->accounts().removeAccount(account));
        // The sign-in type decides: the password key goes for a password account, the token key
        // for OAuth. The other key stays where it is.
        const QString gone = AuthType(auth) == AuthType::password ? account.secretKey() : account.oauthKey();
        const QString kept = AuthType(auth) == AuthType::password ? account.oauthKey() : account.secretKey();
        QVERIFY(!rig.store.entries().contains(gone));
        QVERIFY(rig.store.entries().contains(kept));
        QVERIFY(rig.store.entries().contains(other.secretKey()));
        QVERIFY(!rig.db->account(*account.id));
        // The list showed the other account's inbox and stays there; the fallback to the important
        // view is for a source that was removed.
        QVERIFY(rig.state->list().source().isFolderOf(*other.id));
        QVERIFY(rig.service.requests().isEmpty());
    }

    // A local archive: its folder goes with its files; a missing folder is fine; a link in its
    // place goes as a link, and what it points to stays.
    void removingALocalArchive_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("folder with files") << QStringLiteral("folder");
        QTest::newRow("missing folder") << QStringLiteral("missing");
        QTest::newRow("link in its place") << QStringLiteral("link");
    }

    void removingALocalArchive()
    {
        QFETCH(QString, shape);
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::local, QStringLiteral("arsiv@ornek.test"));
        // The folder's path depends on the account's id, so the account must be stored first.
        const QString dir = LocalBackend::archiveDir(*account.id);
        const QString elsewhere = rig.dataDir.file(QStringLiteral("baska-klasor"));
        QVERIFY(QDir().mkpath(elsewhere));
        // Lies outside the archive. It would be lost if the removal followed the link and emptied
        // the folder behind it.
        QFile keep(elsewhere + QStringLiteral("/onemli.eml"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("korunacak");
        keep.close();
        // Makes the parent folder and not the archive itself, so the "missing" shape needs no step
        // of its own and the link has a place to stand.
        QVERIFY(QDir().mkpath(QFileInfo(dir).absolutePath()));
        if (shape == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(dir + QStringLiteral("/INBOX")));
            // The file object ends with this block, which closes the file before the removal has
            // to delete it.
            QFile file(dir + QStringLiteral("/INBOX/1.eml"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Subject: x\r\n\r\ny");
        } else if (shape == QStringLiteral("link")) {
            // The second argument is the new link, the first its target: the archive's path now
            // leads to the other folder.
            QVERIFY(QFile::link(elsewhere, dir));
        }
        rig.start();

        wait(rig.state->accounts().removeAccount(account));
        QVERIFY(!QFileInfo(dir).exists());
        // Needed beside the check above: exists() looks at a link's target, so a link left behind
        // with its target gone would pass as missing.
        QVERIFY(!QFileInfo(dir).isSymLink());
        QVERIFY(QFile::exists(elsewhere + QStringLiteral("/onemli.eml")));
        QVERIFY(!rig.db->account(*account.id));
        QVERIFY(rig.state->accounts().accounts().isEmpty());
    }

    // ---- relogin

    // A wrong password changes nothing and brings the service's own message; the right one
    // stores a new session, clears the error and the sign-in wait, marks the account synced
    // and starts a sync.
    void reloginOnTheService()
    {
        StateRig rig;
        rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("dogru-parola"));
        const Account account = rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"));
        const qint64 id = *account.id;
        rig.start();
        // Syncs are answered by the fake backend, while the sign-in goes to the fake service. The
        // expired session is therefore staged here and not on the service.
        rig.fake.failNext(Op::sync, FakeMailBackend::apiFailure(401, QStringLiteral("unauthorized"),
                                                                 QStringLiteral("Oturum süresi doldu.")));
        wait(rig.state->sync().syncAll());
        QVERIFY(rig.state->accounts().reloginNeeded().contains(id));
        QVERIFY(rig.state->bars().error());
        // Kept so that the text can be compared after the wrong password, which must leave it as
        // it is.
        const std::optional<QString> error = rig.state->bars().error();
        QVERIFY(rig.db->account(id)->lastError);
        const int syncs = rig.fake.syncCount(id);

        const std::optional<QString> failure =
            failureTextOf(rig.state->accounts().relogin(account, QStringLiteral("yanlis")));
        QCOMPARE(failure, std::optional<QString>(QStringLiteral("E-posta adresi veya parola hatalı.")));
        QVERIFY(rig.state->accounts().reloginNeeded().contains(id));
        QCOMPARE(rig.state->bars().error(), error);
        // A refused sign-in stores no token. The staged failure came from the backend, so there
        // was none before either.
        QVERIFY(!rig.store.entries().contains(account.tokenKey()));
        QVERIFY(rig.db->account(id)->lastError);

        // Moves the clock past the failed sync, so the time checked below can be told from the one
        // that sync left.
        rig.now += StateRig::kMinute;
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        wait(rig.state->accounts().relogin(account, QStringLiteral("dogru-parola")));
        QVERIFY(!rig.state->accounts().reloginNeeded().contains(id));
        QVERIFY(!rig.state->bars().error());
        // The stored token is one the service holds as live, so it comes from this sign-in.
        QVERIFY(rig.service.liveTokens().contains(rig.store.entries().value(account.tokenKey())));
        // Marked with the new time and without an error. The sync started by the sign-in follows
        // in the background and is polled below.
        QCOMPARE(lastSyncAt(*rig.db, id), std::optional<qint64>(rig.now));
        QVERIFY(!rig.db->account(id)->lastError);
        QVERIFY(!changed.isEmpty());
        QTRY_COMPARE(rig.fake.syncCount(id), syncs + 1);
        QTRY_VERIFY(!rig.state->sync().syncing());
    }

    // ---- reconnectOAuth

    // The provider's sign-in through a browser that comes straight back: another address is
    // refused with the old tokens kept; the same address (in any letter case) stores the new
    // tokens, clears the error, marks the account synced and syncs.
    void reconnectOAuth_data()
    {
        QTest::addColumn<QString>("signedIn");
        QTest::addColumn<QString>("failure"); // '' when it succeeds
        // The message names both addresses: the one signed in with, as the provider gives it, and
        // the stored one in its own spelling.
        QTest::newRow("other address") << QStringLiteral("baska@ornek.test")
                                       << QStringLiteral("Farklı bir hesapla oturum açıldı (baska@ornek.test). "
                                                         "Ayse@Ornek.test ile açın.");
        QTest::newRow("same address") << QStringLiteral("AYSE@ornek.test") << QString();
    }

    void reconnectOAuth()
    {
        QFETCH(QString, signedIn);
        QFETCH(QString, failure);
        StateRig rig;
        FakeHttpServer tokens;
        // The token answers stand for a sign-in as the row's address, whichever account the state
        // asks for.
        answerTokensAs(tokens, signedIn);
        ReturningBrowser browser;
        // The client id is read from the settings, so it is stored before the sign-in begins.
        rig.db->setSetting(QStringLiteral("oauth.microsoft.client_id"), QStringLiteral("ms-kimlik"));
        Account account = newImapAccount(QStringLiteral("Ayse@Ornek.test"), AuthType::microsoft);
        account.id = rig.db->insertAccount(account);
        rig.db->upsertFolder(*account.id, QStringLiteral("INBOX"), QStringLiteral("INBOX"), FolderRole::inbox);

        AppStateOptions options = rig.options();
        // Points the options at the fake token server and the returning browser. This must happen
        // before start(), which takes the options over.
        signInThrough(options, AuthType::microsoft, tokens, browser);
        rig.start(std::move(options));
        // Saved through the state's own OAuth service, so the old tokens have the form it reads;
        // that is why this comes after start().
        wait(rig.state->services().oauth().save(
            account, OAuthTokens{QStringLiteral("eski-erisim"), QStringLiteral("eski-yenileme"), 0}));
        // Leaves an error in the bar and on the account, which the sign-in has to clear or, when
        // refused, keep.
        rig.fake.failNext(Op::sync, FakeMailBackend::mailFailure(QStringLiteral("Sunucuya ulaşılamadı")));
        wait(rig.state->sync().syncAll());
        QVERIFY(rig.state->bars().error());
        const int syncs = rig.fake.syncCount(*account.id);
        rig.now += StateRig::kMinute;

        const std::optional<QString> result = failureTextOf(rig.state->accounts().reconnectOAuth(account));
        // One browser visit and one token request in both rows: the address can be compared only
        // after the provider has answered.
        QCOMPARE(browser.opened, 1);
        QCOMPARE(tokens.requests().size(), 1);
        const QString stored = rig.store.entries().value(account.oauthKey());
        if (!failure.isEmpty()) {
            QCOMPARE(result, std::optional<QString>(failure));
            QVERIFY(stored.contains(QStringLiteral("eski-erisim")));
            QVERIFY(rig.state->bars().error());
            // The failed sync had marked the account one minute earlier, before the clock was
            // moved. That time must still stand, so the refused sign-in marked nothing.
            QCOMPARE(lastSyncAt(*rig.db, *account.id), std::optional<qint64>(rig.now - StateRig::kMinute));
            QCOMPARE(rig.fake.syncCount(*account.id), syncs);
            // The refused row ends here; what follows belongs to the successful sign-in.
            return;
        }
        QVERIFY2(!result, qPrintable(result.value_or(QString())));
        QVERIFY(stored.contains(QStringLiteral("yeni-erisim")));
        QVERIFY(!rig.state->bars().error());
        QCOMPARE(lastSyncAt(*rig.db, *account.id), std::optional<qint64>(rig.now));
        QVERIFY(!rig.db->account(*account.id)->lastError);
        // The sign-in starts one further sync, which finds no staged failure any more and ends by
        // itself.
        QTRY_COMPARE(rig.fake.syncCount(*account.id), syncs + 1);
        QTRY_VERIFY(!rig.state->sync().syncing());
    }

    // ---- verifyConnection

    void verifyWithoutAMailServer_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("relogin"); // the account waits for a new sign-in afterwards
        QTest::newRow("local archive") << QStringLiteral("local")
                                       << QStringLiteral("Arşiv hesabı yalnız bu bilgisayarda; sunucu bağlantısı yok.")
                                       << false;
        QTest::newRow("service, session live") << QStringLiteral("token")
                                               << QStringLiteral("Bağlantı sağlıklı · ayse@tolvi.test") << false;
        QTest::newRow("service, no session") << QStringLiteral("none")
                                             << QStringLiteral("Oturum geçersiz: yeniden giriş yapın.") << true;
        QTest::newRow("service, session ended") << QStringLiteral("revoked")
                                                << QStringLiteral("Oturum geçersiz: yeniden giriş yapın.") << true;
    }

    void verifyWithoutAMailServer()
    {
        QFETCH(QString, shape);
        QFETCH(QString, text);
        QFETCH(bool, relogin);
        StateRig rig;
        rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
        const bool local = shape == QStringLiteral("local");
        // The stored address differs in case from the service's: the answer's address is shown.
        const Account account = rig.addAccount(local ? AccountKind::local : AccountKind::api,
                                               local ? QStringLiteral("arsiv@ornek.test") : QStringLiteral("Ayse@Tolvi.test"));
        const qint64 id = *account.id;
        // The "revoked" row also needs a stored token. It differs from "none" in that a token is
        // sent and the service turns it down.
        if (shape == QStringLiteral("token") || shape == QStringLiteral("revoked"))
            wait(rig.store.write(account.tokenKey(), rig.service.issueToken(QStringLiteral("ayse@tolvi.test"))));
        // Ends the sessions on the service and leaves the stored token in place.
        if (shape == QStringLiteral("revoked"))
            rig.service.revokeTokens();
        rig.start();

        QSignalSpy changed(rig.state.get(), &AppState::changed);
        QCOMPARE(wait(rig.state->accounts().verifyConnection(account)), text);
        QCOMPARE(rig.state->accounts().reloginNeeded().contains(id), relogin);
        // A check is announced only when it makes the account wait for a sign-in; a good result
        // and the local archive change nothing on screen.
        QCOMPARE(changed.size(), relogin ? 1 : 0);
        // An archive has no server, so its answer must come without a request to the service.
        if (local)
            QVERIFY(rig.service.requests().isEmpty());
    }

    // A successful check of a service account ends its wait for a new sign-in, without a
    // notification of its own.
    void verifyClearsTheSignInWait()
    {
        StateRig rig;
        rig.service.addAccount(QStringLiteral("ayse@tolvi.test"), QStringLiteral("parola"));
        const Account account = rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"));
        rig.start();
        // With no token stored the check fails, which puts the account in the waiting state the
        // second half needs.
        QCOMPARE(wait(rig.state->accounts().verifyConnection(account)),
                 QStringLiteral("Oturum geçersiz: yeniden giriş yapın."));
        QVERIFY(rig.state->accounts().reloginNeeded().contains(*account.id));

        wait(rig.store.write(account.tokenKey(), rig.service.issueToken(QStringLiteral("ayse@tolvi.test"))));
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        QCOMPARE(wait(rig.state->accounts().verifyConnection(account)),
                 QStringLiteral("Bağlantı sağlıklı · ayse@tolvi.test"));
        QVERIFY(!rig.state->accounts().reloginNeeded().contains(*account.id));
        // The spy was set after the first check, so it counts the successful one alone.
        QCOMPARE(changed.size(), 0);
    }

    // An IMAP account against a real Dovecot and a real SMTP server: both sign-ins with the
    // stored password, then a wrong password (refused by IMAP first).
    void verifyImapAndSmtp()
    {
        DovecotServer dovecot;
        QVERIFY2(dovecot.start(), "Dovecot did not start");
        SmtpPeer smtp;
        QVERIFY2(smtp.start(), "SMTP peer did not start");
        StateRig rig;
        // Taken from the server object, so host, port and user fit the running Dovecot. The SMTP
        // half is filled in from the other peer.
        Account account = dovecot.account(Security::ssl);
        account.smtpHost = smtp.host();
        account.smtpPort = smtp.plainPort();
        // The SMTP side starts on the plain port and changes to TLS there, while IMAP uses TLS
        // from the start, so one check covers both ways.
        account.smtpSecurity = Security::starttls;
        account.id = rig.db->insertAccount(account);
        wait(rig.store.write(account.secretKey(), dovecot.password()));
        rig.start();

        QCOMPARE(wait(rig.state->accounts().verifyConnection(account)), QStringLiteral("IMAP ve SMTP girişi başarılı"));

        // Overwrites the stored secret under the same key. The second answer depends on it, so the
        // password is read again for each check.
        wait(rig.store.write(account.secretKey(), QStringLiteral("Yanlis-Parola-7")));
        const QString text = wait(rig.state->accounts().verifyConnection(account));
        // Just the fixed beginning is compared; the rest is the server's own wording.
        QVERIFY2(text.startsWith(QStringLiteral("Bağlantı kurulamadı: IMAP girişi başarısız: ")), qPrintable(text));
        // The text is shown to the user, so the password must not appear in it.
        QVERIFY(!text.contains(QStringLiteral("Yanlis-Parola-7")));
        // Unlike a service account with a dead session, an IMAP account with a refused password is
        // not put on the list waiting for a sign-in.
        QVERIFY(rig.state->accounts().reloginNeeded().isEmpty());
    }

    // ---- default sender

    // Accounts, in order: a local archive, a disabled IMAP account, a service account, an
    // IMAP account. The setting names one of them by its index, or holds a raw text.
    void defaultSender_data()
    {
        QTest::addColumn<QString>("setting"); // "#n": the id of account n; "-": absent; else the text
        QTest::addColumn<bool>("onlyLocal");
        QTest::addColumn<int>("expected"); // index of the account; -1: none
        // With no setting the choice is the first account that is enabled and not a local archive:
        // 0 is the archive, 1 is disabled, so 2.
        QTest::newRow("absent") << QStringLiteral("-") << false << 2;
        QTest::newRow("names an enabled account") << QStringLiteral("#3") << false << 3;
        // A setting that names an account which cannot send, or none at all, falls back to the
        // same choice as no setting.
        QTest::newRow("names a disabled account") << QStringLiteral("#1") << false << 2;
        QTest::newRow("names the local archive") << QStringLiteral("#0") << false << 2;
        QTest::newRow("not a number") << QStringLiteral("3x") << false << 2;
        QTest::newRow("an unknown id") << QStringLiteral("987") << false << 2;
        // With the archive alone there is nothing to fall back to, and the result is empty.
        QTest::newRow("only local archives") << QStringLiteral("#0") << true << -1;
    }

    void defaultSender()
    {
        QFETCH(QString, setting);
        QFETCH(bool, onlyLocal);
        QFETCH(int, expected);
        StateRig rig;
        QList<Account> accounts;
        // The order of insertion gives the indexes used in the rows, so it must not change without
        // them.
        accounts << rig.addAccount(AccountKind::local, QStringLiteral("arsiv@ornek.test"));
        if (!onlyLocal) {
            accounts << rig.addAccount(AccountKind::imap, QStringLiteral("kapali@ornek.test"), false)
                     << rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"))
                     << rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@ornek.test"));
        }
        // The rows cannot know the ids, so "#3" is resolved here: the text after the mark gives 3,
        // and the id of the fourth account is stored as a decimal number.
        if (setting.startsWith(QLatin1Char('#')))
            rig.db->setSetting(QStringLiteral("default_sender"), QString::number(*accounts.at(setting.mid(1).toInt()).id));
        else if (setting != QStringLiteral("-"))
            rig.db->setSetting(QStringLiteral("default_sender"), setting);
        // The setting is in place before the state starts, as it would be on a normal launch.
        rig.start();

        const std::optional<Account> sender = rig.state->accounts().defaultSender();
        if (expected < 0) {
            QVERIFY(!sender);
            return;
        }
        QVERIFY(sender);
        QCOMPARE(sender->id, accounts.at(expected).id);
    }

    void setDefaultSenderStoresTheId()
    {
        StateRig rig;
        rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        const Account second = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@ornek.test"));
        rig.start();
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        // Returns no task, so the stored text and the single signal can be checked right after the
        // call.
        rig.state->accounts().setDefaultSender(second);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rig.db->setting(QStringLiteral("default_sender")), std::optional<QString>(QString::number(*second.id)));
        // Reads the choice back through defaultSender(). The first account would be the fallback,
        // so getting the second proves that the setting was used.
        QCOMPARE(rig.state->accounts().defaultSender()->id, second.id);
    }
};

// Creates the application object whose event loop the waits, timers and local network traffic of
// these tests run on.
QTEST_MAIN(TestStateAccounts)
#include "test_state_accounts.moc"
