// The window's state with its store writer, on the real service backend and the fake service:
// a failure of the writer as the user reads it, disposing during a sync, the window's small writes
// on the writer, and two windows (two states, two writers) syncing on one file.
#include "state_rig.h"

#include "ai/ai_config.h"
#include "state/list_source.h"
#include "state/people_state.h"
#include "state/window_settings.h"
#include "state/state_failure.h"
#include "store/db.h"
#include "store/store_writer.h"
#include "support/fake_tolvi_records.h"

#include <QTest>

namespace {

// A service account of the rig, signed in, with `count` messages in its inbox.
Account serviceAccount(StateRig &rig, const QString &email, int count)
{
    rig.service.addAccount(email, QStringLiteral("parola"));
    rig.service.addFolder(email, QStringLiteral("INBOX"), QStringLiteral("Gelen Kutusu"));
    for (int i = 1; i <= count; ++i)
        rig.service.addMessage(email, QStringLiteral("INBOX"),
                               FakeTolviService::Message::simple(QStringLiteral("İleti %1").arg(i),
                                                                 QStringLiteral("ali@musteri.com"),
                                                                 QStringLiteral("Metin %1").arg(i)));
    Account account = Account::api(0xFF2563EB, QStringLiteral("Hesap"), email);
    account.id = rig.db->insertAccount(account);
    wait(rig.store.write(account.tokenKey(), rig.service.issueToken(email)));
    return account;
}

qint64 countOf(AppDb &db, const QString &sql, const QVariantList &params = {})
{
    return db.db().scalar(sql, params).toLongLong();
}

const QString kRefusal = QStringLiteral("veritabanı dolu (deneme)");

// A window over a service account (signed in, with its password on the service) and a local
// archive whose inbox holds one read mail, a contact and a signature, with one sender rule, on
// the service's real backend and the store's real file; a second connection reads what was
// committed.
struct WriteRig {
    StateRig rig;
    Account service;
    Account archive;
    qint64 archived = 0;
    Contact contact;
    SignatureItem signature;
    SenderRule rule;
    std::unique_ptr<AppDb> committed;

    WriteRig()
    {
        rig.useFake = false;
        service = serviceAccount(rig, QStringLiteral("ayse@tolvi.test"), 0);
        archive = rig.addAccount(AccountKind::local, QStringLiteral("arsiv@ornek.test"));
        archived = rig.addMail(*archive.id, QStringLiteral("Arşivdeki teklif"), {{QStringLiteral("is_seen"), 1}});
        contact.accountId = *archive.id;
        contact.name = QStringLiteral("Eski Müşteri");
        contact.email = QStringLiteral("eski@musteri.test");
        contact.id = rig.db->upsertContact(contact);
        signature.accountId = *archive.id;
        signature.name = QStringLiteral("Eski imza");
        rig.db->saveSignature(signature);
        rig.db->upsertRule(QStringLiteral("@eski.test"), RuleKind::newsletter);
        rule = rig.db->rules().value(0);
        committed = AppDb::openAt(rig.db->path());
    }

    bool hasContact(const QString &email)
    {
        for (const Contact &c : rig.state->db().contacts())
            if (c.email == email)
                return true;
        return false;
    }
    bool hasSignature(const QString &name)
    {
        for (const SignatureItem &s : rig.state->db().signatures(*archive.id))
            if (s.name == name)
                return true;
        return false;
    }
    std::optional<RuleKind> ruleOf(const QString &pattern)
    {
        for (const SenderRule &r : rig.state->people().rules())
            if (r.pattern == pattern)
                return r.kind;
        return std::nullopt;
    }

    std::optional<Account> listed(const QString &email) const
    {
        for (const Account &account : rig.state->accounts().accounts())
            if (account.email == email)
                return account;
        return std::nullopt;
    }
    std::optional<MailItem> stored(qint64 id) { return rig.state->db().mail(id); }
};

// One small write of the window: what it does, the write of the store it needs (refused by a
// trigger of that shape in the failing run), whether its failure is thrown to the caller or
// shown in the error bar (behind the text of its action), and what the window reads once it
// landed.
struct WindowWrite {
    const char *name;
    const char *refusedBy;
    bool throws;
    const char *prefix;
    QCoro::Task<> (*act)(WriteRig &);
    bool (*landed)(WriteRig &);
};

const QString kNewAddress = QStringLiteral("yeni@tolvi.test");

const WindowWrite kWindowWrites[] = {
    {"account switch", "BEFORE UPDATE ON accounts", true, "",
     [](WriteRig &f) { return f.rig.state->accounts().setAccountEnabled(f.service, false); },
     [](WriteRig &f) {
         return !f.rig.state->db().account(*f.service.id)->enabled && !f.listed(f.service.email)->enabled;
     }},
    {"sign-in again", "BEFORE UPDATE ON accounts", true, "",
     [](WriteRig &f) { return f.rig.state->accounts().relogin(f.service, QStringLiteral("parola")); },
     [](WriteRig &f) {
         return countOf(f.rig.state->db(), QStringLiteral("SELECT last_sync_at FROM accounts WHERE id = ?"),
                        {*f.service.id}) == f.rig.now;
     }},
    {"new account", "BEFORE INSERT ON accounts", true, "",
     [](WriteRig &f) -> QCoro::Task<> {
         co_await f.rig.state->accounts().connectNewAccount(Account::api(0xFF2563EB, QStringLiteral("Yeni"), kNewAddress),
                                                            {});
     },
     [](WriteRig &f) {
         bool stored = false;
         for (const Account &account : f.rig.state->db().accounts())
             stored = stored || account.email == kNewAddress;
         return stored && f.listed(kNewAddress).has_value();
     }},
    {"archive flag", "BEFORE UPDATE ON mails", false, "Bayrak sunucuya yazılamadı: ",
     [](WriteRig &f) { return f.rig.state->actions().toggleFlag(f.rig.mail(f.archived)); },
     [](WriteRig &f) { return f.stored(f.archived)->flagged; }},
    {"archive unread", "BEFORE UPDATE ON mails", false, "",
     [](WriteRig &f) { return f.rig.state->actions().markUnread(f.rig.mail(f.archived)); },
     [](WriteRig &f) { return !f.stored(f.archived)->seen; }},
    {"archive move", "BEFORE UPDATE ON mails", false, "Taşınamadı: ",
     [](WriteRig &f) {
         return f.rig.state->actions().moveTo(f.rig.mail(f.archived), f.rig.folder(f.rig.trashOf(*f.archive.id)));
     },
     [](WriteRig &f) { return f.stored(f.archived)->folderId == f.rig.trashOf(*f.archive.id); }},
    {"archive trash", "BEFORE UPDATE ON mails", false, "Silinemedi: ",
     [](WriteRig &f) { return f.rig.state->actions().trash(f.rig.mail(f.archived)); },
     [](WriteRig &f) { return f.stored(f.archived)->folderId == f.rig.trashOf(*f.archive.id); }},
    {"archive trash for good", "BEFORE DELETE ON mails", false, "Silinemedi: ",
     [](WriteRig &f) -> QCoro::Task<> {
         MailItem inTrash = f.rig.mail(f.archived);
         inTrash.folderId = f.rig.trashOf(*f.archive.id);
         co_await f.rig.state->actions().trash(inTrash);
     },
     [](WriteRig &f) { return !f.stored(f.archived); }},
    {"correction by hand", "BEFORE UPDATE ON mails", false, "",
     [](WriteRig &f) {
         return f.rig.state->people().setManualClassification(f.rig.mail(f.archived),
                                                              {MailCategory::customer, true, std::nullopt});
     },
     [](WriteRig &f) {
         const MailItem mail = *f.stored(f.archived);
         return mail.classifiedBy == QStringLiteral("user") && mail.category == MailCategory::customer &&
                mail.important && f.rig.state->list().mails().size() == 1;
     }},
    {"contact saved", "BEFORE INSERT ON contacts", true, "",
     [](WriteRig &f) -> QCoro::Task<> {
         Contact added;
         added.accountId = *f.archive.id;
         added.email = QStringLiteral("yeni@musteri.test");
         QCoro::Task<Contact> saving = f.rig.state->people().saveContact(added);
         co_await std::move(saving);
     },
     [](WriteRig &f) { return f.hasContact(QStringLiteral("yeni@musteri.test")); }},
    {"contact deleted", "BEFORE DELETE ON contacts", true, "",
     [](WriteRig &f) { return f.rig.state->people().deleteContact(f.contact); },
     [](WriteRig &f) { return !f.hasContact(f.contact.email); }},
    {"signature saved", "BEFORE INSERT ON signatures", true, "",
     [](WriteRig &f) -> QCoro::Task<> {
         SignatureItem added;
         added.accountId = *f.archive.id;
         added.name = QStringLiteral("Yeni imza");
         QCoro::Task<SignatureItem> saving = f.rig.state->people().saveSignature(added);
         co_await std::move(saving);
     },
     [](WriteRig &f) { return f.hasSignature(QStringLiteral("Yeni imza")); }},
    {"signature deleted", "BEFORE DELETE ON signatures", true, "",
     [](WriteRig &f) { return f.rig.state->people().deleteSignature(f.signature); },
     [](WriteRig &f) { return !f.hasSignature(f.signature.name); }},
    {"sender rule added", "BEFORE INSERT ON rules", false, "",
     [](WriteRig &f) -> QCoro::Task<> {
         f.rig.state->people().addRule(QStringLiteral("@Musteri.test"), RuleKind::vip);
         co_return;
     },
     [](WriteRig &f) { return f.ruleOf(QStringLiteral("@musteri.test")) == RuleKind::vip; }},
    {"sender rule deleted", "BEFORE DELETE ON rules", false, "",
     [](WriteRig &f) { return f.rig.state->people().deleteRule(f.rule); },
     [](WriteRig &f) { return !f.ruleOf(f.rule.pattern); }},
    {"AI settings", "BEFORE INSERT ON settings WHEN NEW.key = 'ai.mode'", false, "",
     [](WriteRig &f) -> QCoro::Task<> {
         f.rig.state->settings().saveAiConfig(AiConfig{});
         co_return;
     },
     [](WriteRig &f) {
         return AiConfig::load(f.rig.state->db()).mode == AiMode::off &&
                f.committed->setting(AiConfig::kModeKey) == QStringLiteral("off");
     }},
};

// The service knows kNewAddress and its session is stored, as after the wizard's sign-in.
void rigNewServiceAddress(StateRig &rig)
{
    rig.service.addAccount(kNewAddress, QStringLiteral("parola"));
    rig.service.addFolder(kNewAddress, QStringLiteral("INBOX"), QStringLiteral("Gelen Kutusu"));
    const Account account = Account::api(0xFF2563EB, QStringLiteral("Yeni"), kNewAddress);
    wait(rig.store.write(account.tokenKey(), rig.service.issueToken(kNewAddress)));
}

} // namespace

class TestStateWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writerFailureReadsAsOnTheWindowsConnection()
    {
        StateRig rig;
        rig.useFake = false;
        const Account account = serviceAccount(rig, QStringLiteral("ayse@tolvi.test"), 3);
        // The same refusal on the window's own connection gives the text the user must read.
        const QString trigger = QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON mails "
                                               "BEGIN SELECT RAISE(ABORT, 'veritabanı dolu (deneme)'); END;");
        rig.db->db().exec(trigger);
        rig.start();

        wait(rig.state->sync().syncAll());
        QCOMPARE(rig.state->bars().error(), QStringLiteral("ayse@tolvi.test: veritabanı dolu (deneme)"));
        QCOMPARE(rig.state->db().account(*account.id)->lastError, QStringLiteral("veritabanı dolu (deneme)"));
        QCOMPARE(countOf(rig.state->db(), QStringLiteral("SELECT COUNT(*) FROM mails")), 0);

        // The page's cursor was not advanced: once the store takes mail again, all of it comes.
        rig.state->db().db().exec(QStringLiteral("DROP TRIGGER refuse"));
        wait(rig.state->sync().syncAll());
        QCOMPARE(countOf(rig.state->db(), QStringLiteral("SELECT COUNT(*) FROM mails")), 3);
        QCOMPARE(rig.state->bars().error(), std::nullopt);
    }

    void disposeDuringASyncKeepsWhatWasCommitted()
    {
        StateRig rig;
        rig.useFake = false;
        const QString email = QStringLiteral("ayse@tolvi.test");
        serviceAccount(rig, email, 1000);
        rig.service.setMaxPageSize(50);
        // Pages come slowly, so the dispose falls in the middle of the sync.
        rig.service.stallNext(QStringLiteral("/sync"), 100, 1000);
        const QString file = rig.db->path();
        rig.start();

        // A second connection watches the file; the state is disposed once some pages are in.
        auto watcher = AppDb::openAt(file);
        QCoro::Task<> pass = rig.state->sync().syncAll();
        QTRY_VERIFY_WITH_TIMEOUT(countOf(*watcher, QStringLiteral("SELECT COUNT(*) FROM mails")) >= 50, 20000);
        rig.state->dispose();
        wait(std::move(pass)); // ends quietly
        rig.state.reset();

        // Every committed page is whole with its cursor: the rows are exactly the UIDs up to it.
        const qint64 stored = countOf(*watcher, QStringLiteral("SELECT COUNT(*) FROM mails"));
        const qint64 cursor = countOf(*watcher, QStringLiteral("SELECT last_uid FROM folders WHERE path = 'INBOX'"));
        QVERIFY(stored >= 50);
        QVERIFY2(stored < 1000, "the sync ended before the dispose");
        QCOMPARE(stored % 50, 0);
        QCOMPARE(countOf(*watcher, QStringLiteral("SELECT COUNT(*) FROM mails WHERE uid <= ?"), {cursor}), stored);

        // A new window goes on from there: nothing lost, nothing twice.
        const std::unique_ptr<AppState> next = rig.openAnother();
        wait(next->sync().syncAll());
        QCOMPARE(countOf(*watcher, QStringLiteral("SELECT COUNT(*) FROM mails")), 1000);
        QCOMPARE(countOf(*watcher, QStringLiteral("SELECT COUNT(DISTINCT uid) FROM mails")), 1000);
    }

    // The window's small writes (settings, a mail opened and read, its flag) go through the
    // writer, never its own connection; the window reads each at once, and a dispose right
    // after a write keeps it.
    void windowWritesGoThroughTheWriter()
    {
        StateRig rig;
        rig.useFake = false;
        const Account account = serviceAccount(rig, QStringLiteral("ayse@tolvi.test"), 1);
        const QString file = rig.db->path();
        rig.start();
        wait(rig.state->sync().syncAll());
        const qint64 id = rig.db->db().scalar(QStringLiteral("SELECT id FROM mails")).toLongLong();
        auto watcher = AppDb::openAt(file);

        std::optional<WindowWritesOn> windowWrites(std::in_place, *rig.db);

        WindowSettings &settings = rig.state->settings();
        settings.setCompactList(true);
        settings.setPaneWidth(QStringLiteral("liste"), 333);
        QVERIFY(settings.compactList());
        QCOMPARE(settings.paneWidth(QStringLiteral("liste"), 300), 333);
        QTRY_COMPARE(watcher->setting(QStringLiteral("ui.w_liste")), QStringLiteral("333"));
        QCOMPARE(watcher->setting(QStringLiteral("ui.density")), QStringLiteral("compact"));

        // Opening an unread mail reads it as seen before the list is read again.
        wait(rig.state->list().selectSource(ListSource::ofFolder(rig.folder(rig.inboxOf(*account.id)))));
        QCOMPARE(rig.state->list().mails().size(), 1);
        const MailItem mail = rig.mail(id);
        QVERIFY(!mail.seen);
        wait(rig.state->actions().open(mail));
        QVERIFY(rig.state->list().mails().first().seen);
        QVERIFY(watcher->mail(id)->seen);
        wait(rig.state->actions().toggleFlag(rig.mail(id)));
        QVERIFY(rig.state->list().mails().first().flagged);
        QCOMPARE(rig.state->bars().error(), std::nullopt);

        settings.toggleSidebar();
        settings.setCompactList(false);
        QVERIFY(!settings.compactList());
        QCOMPARE(windowWrites->statements(), QStringList());
        windowWrites.reset();
        rig.state->dispose();
        rig.state.reset();
        QCOMPARE(watcher->setting(QStringLiteral("ui.sidebar_hidden")), QStringLiteral("1"));
        QVERIFY(!watcher->setting(QStringLiteral("ui.density")));
        QVERIFY(watcher->mail(id)->flagged);
    }

    // A settings write refused by another connection's lock is not dropped: the error bar says
    // so once, the write goes in when the lock ends, and the bar clears. A write that is not
    // tried again (a sender rule) promises nothing: its text says what to do.
    void settingsWriteWaitsOutALock()
    {
        StateRig rig;
        AppStateOptions options = rig.options();
        options.timings.settingsRetry = std::chrono::milliseconds(50);
        rig.start(std::move(options));
        Db holder(rig.db->path());
        holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
        holder.run(QStringLiteral("INSERT INTO settings (key, value) VALUES ('kilit', '1')"));
        QVERIFY(rig.state->people().addRule(QStringLiteral("@musteri.test"), RuleKind::vip));
        QTRY_COMPARE_WITH_TIMEOUT(rig.state->bars().error().value_or(QString()), SqliteError::busyText(), 30000);
        QVERIFY(!SqliteError::busyText().contains(QStringLiteral("denenecek")));
        rig.state->settings().setValue(QStringLiteral("send.undo_seconds"), QStringLiteral("20"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.state->bars().error().value_or(QString()), state_failure::lockRetriedText(), 30000);
        holder.exec(QStringLiteral("COMMIT"));
        auto watcher = AppDb::openAt(rig.db->path());
        QTRY_COMPARE_WITH_TIMEOUT(watcher->setting(QStringLiteral("send.undo_seconds")).value_or(QString()), QStringLiteral("20"), 30000);
        QTRY_COMPARE(rig.state->bars().error(), std::nullopt);
        QCOMPARE(rig.state->settings().value(QStringLiteral("send.undo_seconds")), std::optional<QString>(QStringLiteral("20")));
    }

    // Every small write of the window runs on the writer: none on the window's connection, the
    // window's own reads see it once the call is done, and a refused write reads as a failure
    // (thrown, or in the error bar) with nothing changed.
    void windowWritesLandThroughTheWriter_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("refused");
        for (int i = 0; i < int(std::size(kWindowWrites)); ++i) {
            QTest::addRow("%s", kWindowWrites[i].name) << i << false;
            QTest::addRow("%s refused", kWindowWrites[i].name) << i << true;
        }
    }

    void windowWritesLandThroughTheWriter()
    {
        QFETCH(int, index);
        QFETCH(bool, refused);
        const WindowWrite &write = kWindowWrites[index];
        WriteRig f;
        rigNewServiceAddress(f.rig);
        if (refused)
            f.rig.db->db().exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, '%2'); END;")
                                    .arg(QLatin1String(write.refusedBy), kRefusal));
        f.rig.start();
        wait(f.rig.state->list().selectSource(ListSource::ofFolder(f.rig.folder(f.rig.inboxOf(*f.archive.id)))));
        f.rig.now += StateRig::kMinute;

        std::optional<WindowWritesOn> windowWrites(std::in_place, *f.rig.db);
        const std::optional<QString> thrown = failureTextOf(write.act(f));
        // A write the call only queued has landed, or failed into the error bar, a little later.
        if (!write.throws)
            QTRY_VERIFY(write.landed(f) || f.rig.state->bars().error());
        QTRY_VERIFY(!f.rig.state->sync().syncing());
        QCOMPARE(windowWrites->statements(), QStringList());
        windowWrites.reset();

        const std::optional<QString> shown = f.rig.state->bars().error();
        if (!refused) {
            QCOMPARE(thrown, std::nullopt);
            QCOMPARE(shown, std::nullopt);
            QVERIFY(write.landed(f));
            return;
        }
        const QString expected = QString::fromUtf8(write.prefix) + kRefusal;
        QCOMPARE(write.throws ? thrown : shown, std::optional<QString>(expected));
        if (write.throws)
            QCOMPARE(shown, std::nullopt);
        else
            QCOMPARE(thrown, std::nullopt);
        QVERIFY(!write.landed(f));
    }

    void twoWindowsOnOneFile()
    {
        StateRig rig;
        rig.useFake = false;
        serviceAccount(rig, QStringLiteral("ayse@tolvi.test"), 120);
        serviceAccount(rig, QStringLiteral("mehmet@tolvi.test"), 80);
        rig.service.setMaxPageSize(20);
        rig.start();
        const std::unique_ptr<AppState> second = rig.openAnother();

        // Both windows sync every account at once, each through its own writer.
        QCoro::Task<> first = rig.state->sync().syncAll();
        QCoro::Task<> other = second->sync().syncAll();
        wait(std::move(first));
        wait(std::move(other));
        QCOMPARE(rig.state->bars().error(), std::nullopt);
        QCOMPARE(second->bars().error(), std::nullopt);
        // A message stored twice only refreshes its flags: every message is there once.
        QCOMPARE(countOf(rig.state->db(), QStringLiteral("SELECT COUNT(*) FROM mails")), 200);
        QCOMPARE(countOf(second->db(), QStringLiteral("SELECT COUNT(*) FROM mails")), 200);
    }
};

QTEST_MAIN(TestStateWriter)
#include "test_state_writer.moc"
