// The sync engine over time: one account synced on demand beside a pass (one sync of an account at
// a time), the start-up task and the tick, and the end of the state while syncs are still out.
#include "api/api_exception.h"
#include "mail/mail_service_exception.h"
#include "sync_test_helpers.h"

#include <algorithm>
#include <ctime>

using namespace sync_test;

class TestStateSyncLife : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
    }

    // ---- One account now

    void syncAccountNowStatusTexts()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        startWithAiOff(rig);
        rig.fake.failFor(Op::sync, *a.id, unreachable(), 1);
        wait(rig.state->sync().syncAll(quietPass()));
        QVERIFY(rig.state->sync().retryAfter().contains(*a.id));

        FakeMailBackend::SyncScript script;
        script.progress = {QStringLiteral("Gelen Kutusu eşitleniyor")};
        rig.fake.script(*a.id, script);
        StatusLog log(*rig.state);
        wait(rig.state->sync().syncAccountNow(a));
        QCOMPARE(log.texts, QStringList({QStringLiteral("ayse@firma.test senkronize ediliyor…"),
                                         QStringLiteral("Gelen Kutusu eşitleniyor"), kUpToDate}));
        QCOMPARE(rig.fake.syncCalls().last(), (FakeMailBackend::SyncCall{*a.id, false}));
        QVERIFY(rig.state->sync().retryAfter().isEmpty());
        QVERIFY(rig.state->sync().failCounts().isEmpty());

        // A local archive is not synced this way.
        const Account archive = rig.addAccount(AccountKind::local, QStringLiteral("arsiv@firma.test"));
        wait(rig.state->list().refresh());
        const qsizetype before = rig.fake.syncCalls().size();
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        wait(rig.state->sync().syncAccountNow(archive));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(rig.fake.syncCalls().size(), before);
    }

    void syncAccountNowFailure_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("secret");
        QTest::newRow("password") << QStringLiteral("Giriş reddedildi: password=hunter2") << QStringLiteral("hunter2");
        QTest::newRow("bearer token") << QStringLiteral("Giriş reddedildi (Authorization: Bearer sk-gizli-7788)")
                                      << QStringLiteral("sk-gizli-7788");
    }

    void syncAccountNowFailure()
    {
        QFETCH(QString, message);
        QFETCH(QString, secret);
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        startWithAiOff(rig);
        rig.fake.failFor(Op::sync, *a.id, unreachable(), 1);
        wait(rig.state->sync().syncAll(quietPass()));
        QVERIFY(rig.state->sync().retryAfter().contains(*a.id));
        rig.fake.failFor(Op::sync, *a.id, FakeMailBackend::mailFailure(message), 1);

        QString caught = QStringLiteral("(yok)");
        try {
            wait(rig.state->sync().syncAccountNow(a));
        } catch (const MailServiceException &e) {
            caught = e.message();
        }
        // The caller gets the failure itself and shows it in its own place.
        QCOMPARE(caught, message);
        const QString error = rig.state->bars().error().value_or(QString());
        QVERIFY2(error.startsWith(QStringLiteral("ayse@firma.test: Giriş reddedildi")), qPrintable(error));
        QVERIFY2(!error.contains(secret), qPrintable(error));
        QVERIFY(error.contains(QStringLiteral("***")));
        QVERIFY(rig.state->bars().status().isEmpty());
        // The back-off was dropped when it began and the failure sets none.
        QVERIFY(rig.state->sync().retryAfter().isEmpty());
    }

    void syncAccountNowRefusedSession()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"));
        startWithAiOff(rig);
        rig.fake.failFor(Op::sync, *a.id,
                         FakeMailBackend::apiFailure(401, QStringLiteral("unauthorized"), QStringLiteral("Oturum sona erdi")));
        QVERIFY_THROWS_EXCEPTION(ApiException, wait(rig.state->sync().syncAccountNow(a)));
        QVERIFY(rig.state->accounts().reloginNeeded().contains(*a.id));
        QCOMPARE(errorOf(rig), QStringLiteral("ayse@tolvi.test: Oturum sona erdi"));
    }

    // One sync of an account at a time, whoever started it.

    void passSkipsAnAccountBeingSyncedNow()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        const Account b = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@firma.test"));
        startWithAiOff(rig);
        rig.fake.hold(*a.id);

        QCoro::Task<> single = rig.state->sync().syncAccountNow(a);
        QCOMPARE(rig.fake.runningSyncs(*a.id), 1);
        QCoro::Task<> pass = rig.state->sync().syncAll(quietPass());
        QTRY_VERIFY(!rig.state->sync().syncing()); // it does not wait for the held sync
        wait(std::move(pass));
        QCOMPARE(rig.fake.syncCount(*a.id), 1);
        QCOMPARE(rig.fake.syncCount(*b.id), 1);

        rig.fake.release(*a.id);
        wait(std::move(single));
        QCOMPARE(rig.fake.syncCount(*a.id), 1);
        QCOMPARE(rig.fake.maxConcurrentSyncs(*a.id), 1);
    }

    void syncAccountNowWaitsForThePass()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        startWithAiOff(rig);
        rig.fake.hold(*a.id);

        QCoro::Task<> pass = rig.state->sync().syncAll();
        QCOMPARE(rig.fake.runningSyncs(*a.id), 1);
        QCoro::Task<> single = rig.state->sync().syncAccountNow(a);
        deliverQueued();
        QCOMPARE(rig.fake.syncCount(*a.id), 1);

        rig.fake.release(*a.id);
        QTRY_COMPARE(rig.fake.syncCount(*a.id), 2);
        wait(std::move(pass));
        wait(std::move(single));
        QCOMPARE(rig.fake.maxConcurrentSyncs(*a.id), 1);
        QCOMPARE(rig.fake.runningSyncs(), 0);
    }

    // ---- The tick and the start-up task

    void startUpEndsTemporarySessionsThenSyncs()
    {
        StateRig rig;
        // The translator asks its status with the first service account, which keeps its session.
        const QString keptEmail = QStringLiteral("kalici@tolvi.test");
        const Account keptApi = rig.addAccount(AccountKind::api, keptEmail);
        const QString withToken = QStringLiteral("gecici@tolvi.test");
        Account temporary = rig.addAccount(AccountKind::api, withToken);
        temporary.keepSession = false;
        rig.db->updateAccount(temporary);
        Account tokenless = rig.addAccount(AccountKind::api, QStringLiteral("tokensiz@tolvi.test"));
        tokenless.keepSession = false;
        rig.db->updateAccount(tokenless);
        const Account imap = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        for (const QString &email : {keptEmail, withToken})
            rig.service.addAccount(email, QStringLiteral("parola"));
        wait(rig.store.write(keptApi.tokenKey(), rig.service.issueToken(keptEmail)));
        const QString token = rig.service.issueToken(withToken);
        wait(rig.store.write(temporary.tokenKey(), token));
        rig.service.stallNext(QStringLiteral("/translate/status"), 1000);
        rig.fake.failFor(Op::sync, *imap.id, unreachable(), 1);

        rig.db->setSetting(AiConfig::kModeKey, aiModeName(AiMode::off));
        AppStateOptions options = rig.options();
        options.autoSync = true;
        options.timings.tick = std::chrono::hours(1); // only the start-up task runs here
        rig.start(std::move(options));

        // What the first notification saw: the sessions ended, no pass begun yet.
        struct Seen {
            qsizetype relogin = 0;
            qsizetype syncs = 0;
            bool syncing = false;
        };
        std::optional<Seen> first;
        bool servicesNotified = false;
        QObject context;
        QObject::connect(rig.state.get(), &AppState::changed, &context, [&](AppState::Aspects aspects) {
            if (!first)
                first = Seen{rig.state->accounts().reloginNeeded().size(), rig.fake.syncCalls().size(),
                             rig.state->sync().syncing()};
            servicesNotified = servicesNotified || aspects.testFlag(AppState::Aspect::services);
        });

        // A quiet pass: the first transient failure stays silent.
        QTRY_COMPARE(rig.state->bars().status(), kRetrying);
        QVERIFY(!rig.state->bars().error());
        QVERIFY(first);
        QCOMPARE(first->relogin, 2); // both temporary sessions marked
        QCOMPARE(first->syncs, 0);
        QVERIFY(!first->syncing);
        QCOMPARE(rig.state->accounts().reloginNeeded(), (QSet<qint64>{*temporary.id, *tokenless.id}));
        QCOMPARE(rig.service.count(QStringLiteral("/auth/logout")), 1);
        QCOMPARE(rig.service.lastRequest(QStringLiteral("/auth/logout"))->headers.value("authorization"),
                 QByteArray("Bearer ") + token.toUtf8());
        QVERIFY(!rig.store.entries().contains(temporary.tokenKey()));
        QVERIFY(rig.store.entries().contains(keptApi.tokenKey()));
        QVERIFY(!rig.service.liveTokens().contains(token));
        // A full pass over the accounts that may still sync, not waiting for the translator.
        const QList<FakeMailBackend::SyncCall> expected{{*keptApi.id, false}, {*imap.id, false}};
        QCOMPARE(rig.fake.syncCalls(), expected);
        QVERIFY(!servicesNotified);
        QTRY_VERIFY(servicesNotified);
        QCOMPARE(rig.service.count(QStringLiteral("/translate/status")), 1);
        QCOMPARE(rig.state->sync().tick(), 0);
    }

    void ticksAreQuickButEveryFifth()
    {
        StateRig rig;
        const QString email = QStringLiteral("ayse@tolvi.test");
        const Account a = rig.addAccount(AccountKind::api, email);
        rig.service.addAccount(email, QStringLiteral("parola"));
        wait(rig.store.write(a.tokenKey(), rig.service.issueToken(email)));
        // AI through our service (the default with a service account); its status may be asked every time.
        AppStateOptions options = rig.options();
        options.autoSync = true;
        options.agent.statusInterval = std::chrono::milliseconds(0);
        // Room for the start-up's request to our service before the first tick.
        options.timings.tick = std::chrono::milliseconds(500);
        rig.start(std::move(options));

        // For each pass as it begins: the tick, and how often the AI status was asked so far.
        QList<QPair<int, int>> passes;
        bool wasSyncing = false;
        QObject context;
        QObject::connect(rig.state.get(), &AppState::changed, &context, [&](AppState::Aspects) {
            if (rig.state->sync().syncing() && !wasSyncing)
                passes << qMakePair(rig.state->sync().tick(), rig.service.count(QStringLiteral("/ai/status")));
            wasSyncing = rig.state->sync().syncing();
        });
        const auto fullTickSeen = [&passes] {
            return std::any_of(passes.cbegin(), passes.cend(),
                               [](const QPair<int, int> &p) { return p.first > 0 && p.first % 5 == 0; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(fullTickSeen(), 15000);
        QTRY_VERIFY(!rig.state->sync().syncing());
        rig.state->dispose();

        const QList<FakeMailBackend::SyncCall> calls = rig.fake.syncCalls();
        QCOMPARE(calls.size(), passes.size());
        // The start-up asked once. (On a slow machine the first tick may start its pass while the
        // start-up task still waits for that answer; the start-up's pass then returns at once.)
        const int base = passes.at(0).second - passes.at(0).first / 5;
        QVERIFY(base >= 1);
        for (qsizetype i = 0; i < passes.size(); ++i) {
            const int tick = passes.at(i).first;
            QVERIFY2(calls.at(i).quick == (tick % 5 != 0), qPrintable(QStringLiteral("tick %1").arg(tick)));
            // Then once on every fifth tick, before its pass.
            QCOMPARE(passes.at(i).second, base + tick / 5);
        }
        QVERIFY(rig.service.count(QStringLiteral("/translate/status")) >= 1);
    }

    // ---- The end of the state

    void disposeStopsEverything()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        startWithAiOff(rig, true);
        QTRY_VERIFY(rig.state->sync().tick() >= 1);
        QTRY_VERIFY(!rig.state->sync().syncing());
        QVERIFY(rig.state->sync().ticking());
        rig.state->dispose();
        QVERIFY(rig.state->disposed());
        QVERIFY(!rig.state->sync().ticking());

        const int tick = rig.state->sync().tick();
        const int syncs = rig.fake.syncCount(*a.id);
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        wait(rig.state->sync().syncAll());
        wait(rig.state->sync().syncAccountNow(a));
        deliverQueued();
        QCOMPARE(rig.state->sync().tick(), tick);
        QCOMPARE(rig.fake.syncCount(*a.id), syncs);
        QCOMPARE(changed.size(), 0);
    }

    void disposeDuringAHeldSync()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        startWithAiOff(rig);
        rig.fake.hold(*a.id);
        QCoro::Task<> pass = rig.state->sync().syncAll();
        rig.state->dispose();
        QSignalSpy changed(rig.state.get(), &AppState::changed);

        rig.fake.release(*a.id);
        wait(std::move(pass));
        QCOMPARE(changed.size(), 0);
        QVERIFY(!rig.db->isOpen());
    }

    void destroyedDuringHeldSyncs()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        const Account b = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@firma.test"));
        rig.fake.hold(*a.id);
        rig.fake.hold(*b.id);
        // The start-up pass runs on its own (nobody awaits it), as in the main window.
        startWithAiOff(rig, true);
        QTRY_COMPARE(rig.fake.runningSyncs(), 2);
        // One waits for the pass's sync of the same account, one runs its own.
        QCoro::Task<> waiting = rig.state->sync().syncAccountNow(a);
        rig.fake.release(*b.id);
        QTRY_COMPARE(rig.fake.runningSyncs(), 1);
        rig.fake.hold(*b.id);
        QCoro::Task<> own = rig.state->sync().syncAccountNow(b);
        QTRY_COMPARE(rig.fake.runningSyncs(), 2);

        rig.fake.detach(); // the store goes with the state: the fake's calls must not reach it
        rig.state.reset();
        rig.fake.release(*a.id);
        rig.fake.release(*b.id);
        // The detached fake ends its calls with a failure; only surviving them counts here.
        for (QCoro::Task<> *task : {&waiting, &own}) {
            try {
                wait(std::move(*task));
            } catch (const MailServiceException &) {
            }
        }
    }
};

QTEST_MAIN(TestStateSyncLife)
#include "test_state_sync_life.moc"
