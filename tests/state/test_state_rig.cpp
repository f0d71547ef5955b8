// The state's test rig: accounts and mails it stores reach the state, accounts that are not
// local archives go to the scriptable backend, and a scripted sync stores what it produces.
#include "state_rig.h"

// Checks the rig from both ends: through the state, whose accounts, list and backends must match
// what was stored, and through the fake backend called directly. Accounts stored before the start
// are listed at once, while one added later needs a refresh. Each test has its own rig, so their
// order does not matter.
class TestStateRig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stateSeesTheRig()
    {
        StateRig rig;
        const Account api = rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"));
        // Stored disabled and with capitals in its address; the owner address comes back in lower
        // case.
        const Account local = rig.addAccount(AccountKind::local, QStringLiteral("Arsiv@Ornek.test"), false);
        QCOMPARE(local.ownerEmail, QStringLiteral("arsiv@ornek.test"));
        QVERIFY(!local.enabled);
        const qint64 first = rig.addMail(*api.id, QStringLiteral("Toplantı"));
        rig.start();
        QCOMPARE(rig.state->accounts().accounts().size(), 2);

        QSignalSpy changed(rig.state.get(), &AppState::changed);
        // Not waited for: the single notification and the new list must be there when the call
        // returns.
        rig.state->list().selectSource(ListSource::ofFolder(rig.folder(rig.inboxOf(*api.id))));
        QCOMPARE(changed.size(), 1);
        QVERIFY(qvariant_cast<AppState::Aspects>(changed.at(0).at(0)).testFlag(AppState::Aspect::list));
        QCOMPARE(rig.state->list().mails().size(), 1);
        QCOMPARE(rig.state->list().mails().at(0).id, first);

        // Addresses are compared, so it must be the rig's own backend object.
        QCOMPARE(&rig.state->accounts().backendFor(api), static_cast<MailBackend *>(&rig.fake));
        QVERIFY(&rig.state->accounts().backendFor(local) != static_cast<MailBackend *>(&rig.fake));

        // Added after start: the state sees it once refreshed.
        const Account imap = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@ornek.test"));
        rig.state->list().refresh();
        QCOMPARE(rig.state->accounts().accounts().size(), 3);
        QVERIFY(rig.trashOf(*imap.id) != rig.inboxOf(*imap.id));
    }

    void scriptedSyncProduces()
    {
        StateRig rig;
        const Account api = rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"));
        rig.start();
        FakeMailBackend::SyncScript script;
        script.progress = {QStringLiteral("Gelen Kutusu")};
        // Runs during the sync; the ids it returns become the result of syncAccount.
        script.produce = [&rig](AppDb &, const Account &account) {
            return QList<qint64>{rig.addMail(*account.id, QStringLiteral("Yeni"))};
        };
        rig.fake.script(*api.id, script);

        QStringList reported;
        const QList<qint64> ids = wait(rig.fake.syncAccount(api, [&reported](QString text) { reported << text; }));
        QCOMPARE(ids.size(), 1);
        QCOMPARE(rig.mail(ids.at(0)).subject, QStringLiteral("Yeni"));
        QCOMPARE(reported, QStringList{QStringLiteral("Gelen Kutusu")});

        // Through the state: the next (default) script runs, for this account.
        wait(rig.state->sync().syncAccountNow(api));
        // One entry for the direct call and one for the call through the state.
        const QList<FakeMailBackend::SyncCall> expected{{*api.id, false}, {*api.id, false}};
        QCOMPARE(rig.fake.syncCalls(), expected);
        // The second sync began only after the first had ended.
        QCOMPARE(rig.fake.maxConcurrentSyncs(), 1);
        QCOMPARE(rig.fake.runningSyncs(), 0);
    }
};

QTEST_MAIN(TestStateRig)
#include "test_state_rig.moc"
