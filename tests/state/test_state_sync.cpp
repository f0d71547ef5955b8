// Sync passes of the application state against the scriptable mail backend: the workers, back-off,
// the error and status texts they leave, and what follows the workers (classification, attachment
// indexing, the new-mail hand-over).
#include "model/attachment_info.h"
#include "state/state_failure.h"
#include "state/sync_health.h"
#include "store/db.h"
#include "sync_test_helpers.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

// QTest passes table values through QVariant, so the exception pointer has to be a known meta type
// before isTransient_data can declare its "failure" column and isTransient can fetch it.
Q_DECLARE_METATYPE(std::exception_ptr)

using namespace sync_test;

// A test that needs the state builds its own StateRig, so no accounts, mails or scripted failures
// carry over between tests. The usual order is: add accounts and mails, start the state, script
// the fake backend, run a pass and wait for it, then compare the bars, the failure counts and the
// store. Time is the rig's "now", moved by hand, so back-off is checked without sleeping.
// syncAll() stands for a pass the user started and syncAll(quietPass()) for a background one; many
// tests turn on how the two differ.
class TestStateSync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // QtTest runs this slot once before the first test. tzset() makes the C library take up
        // the new TZ value, so local times come out the same on any machine.
        qputenv("TZ", "UTC");
        tzset();
    }

    // ---- Construction and passes that have nothing to sync

    void constructionLoadsTheLists()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        // This mail is stored without is_seen and the next one with it, which is where the counts
        // further down come from: 1 unread out of 2. Only this one carries the important flag, so
        // the important view holds a single mail.
        const qint64 important = rig.addMail(*a.id, QStringLiteral("Sözleşme"), {{QStringLiteral("important"), 1}});
        rig.addMail(*a.id, QStringLiteral("Bülten"), {{QStringLiteral("is_seen"), 1}});
        startWithAiOff(rig);

        QCOMPARE(rig.state->accounts().accounts().size(), 1);
        const QList<MailFolder> folders = rig.state->list().foldersByAccount().value(*a.id);
        QCOMPARE(folders.size(), 2);
        QCOMPARE(folders.at(0).role, FolderRole::inbox);
        QCOMPARE(folders.at(0).unread, 1);
        QCOMPARE(folders.at(0).total, 2);
        QCOMPARE(rig.state->list().viewCounts().value(SmartView::important), 1);
        // The default source is the important view.
        QCOMPARE(rig.state->list().mails().size(), 1);
        QCOMPARE(rig.state->list().mails().at(0).id, important);
        QVERIFY(rig.state->bars().status().isEmpty());
        QCOMPARE(rig.state->sync().tick(), 0);

        // A folder as the source: one notification, carrying exactly what changed.
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        // The spy is created after the state has started, so the loading at start does not count
        // towards the single notification expected here.
        wait(rig.state->list().selectSource(ListSource::ofFolder(rig.folder(rig.inboxOf(*a.id)))));
        QCOMPARE(changed.size(), 1);
        QVERIFY(qvariant_cast<AppState::Aspects>(changed.at(0).at(0)).testFlag(AppState::Aspect::list));
        // The whole set is compared, not just the list flag: an aspect added to or dropped from a
        // change of source fails here, even if the list itself is right.
        QCOMPARE(qvariant_cast<AppState::Aspects>(changed.at(0).at(0)),
                 AppState::Aspect::list | AppState::Aspect::selection | AppState::Aspect::search |
                     AppState::Aspect::checks);
        QCOMPARE(rig.state->list().mails().size(), 2);
        QCOMPARE(rig.state->list().mails().at(0).id, important);

        // An account stored later is listed once the lists are read again, with both its folders.
        const Account later = rig.addAccount(AccountKind::api, QStringLiteral("mehmet@firma.test"));
        QVERIFY(rig.trashOf(*later.id) != rig.inboxOf(*later.id));
        wait(rig.state->list().refresh());
        QCOMPARE(rig.state->accounts().accounts().size(), 2);
        QCOMPARE(rig.state->list().foldersByAccount().value(*later.id).size(), 2);
    }

    // The spy spans both kinds of pass. Zero signals means that neither put up a passing text and
    // removed it again, which the empty status at the end could not show by itself.
    void noAccountsNothingHappens()
    {
        StateRig rig;
        startWithAiOff(rig);
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        wait(rig.state->sync().syncAll());
        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(changed.size(), 0);
        QVERIFY(rig.state->bars().status().isEmpty());
        QVERIFY(!rig.state->sync().syncing());
        QVERIFY(!rig.state->indexer().indexing());
    }

    // Neither account gets a sync: the local one has nothing to fetch through the fake and the
    // other is disabled. The pass must still go on to classification, because mail already in the
    // store may be waiting for it.
    void onlyLocalAndDisabledAccountsStillClassify()
    {
        StateRig rig;
        const Account archive = rig.addAccount(AccountKind::local, QStringLiteral("Arsiv@Firma.test"));
        // The address is given with capitals and comes back in lower case, so the stored owner
        // address can be compared without regard to how it was typed.
        QCOMPARE(archive.ownerEmail, QStringLiteral("arsiv@firma.test"));
        const Account disabled = rig.addAccount(AccountKind::imap, QStringLiteral("kapali@firma.test"), false);
        QVERIFY(!disabled.enabled);
        const qint64 waiting = rig.addMail(*archive.id, QStringLiteral("Eski teklif"));
        startWithAiOff(rig);
        // The archive keeps its own backend; the rig's fake serves every other account.
        QVERIFY(&rig.state->accounts().backendFor(archive) != static_cast<MailBackend *>(&rig.fake));
        // The cast to the base class gives both sides the same pointer type, so that the
        // comparison is between addresses of one MailBackend.
        QCOMPARE(&rig.state->accounts().backendFor(disabled), static_cast<MailBackend *>(&rig.fake));

        StatusLog log(*rig.state);
        wait(rig.state->sync().syncAll());
        QVERIFY(rig.fake.syncCalls().isEmpty());
        QVERIFY(!rig.mail(waiting).classifiedBy.isEmpty());
        // The number in brackets is the count of mails to classify, here the single mail waiting
        // in the archive.
        QVERIFY2(inOrder(log.texts, {kSyncing, QString(), kClassifying + QStringLiteral(" (1)"), kUpToDate}),
                 qPrintable(shown(log.texts)));
        QCOMPARE(rig.state->bars().status(), kUpToDate);
        QVERIFY(!rig.state->bars().error());
    }

    // ---- Workers

    void atMostFourWorkers()
    {
        StateRig rig;
        QList<qint64> ids;
        for (int i = 1; i <= 5; ++i) {
            ids << *rig.addAccount(AccountKind::imap, QStringLiteral("kisi%1@firma.test").arg(i)).id;
            // Holding an account before the pass starts keeps its worker inside the sync until
            // release(), so the number running at once can be looked at while nothing moves.
            rig.fake.hold(ids.last());
        }
        startWithAiOff(rig);

        // The task is kept instead of awaited, because with all accounts held it could not end
        // yet. QTRY_COMPARE below runs the event loop, which lets the workers get going.
        QCoro::Task<> pass = rig.state->sync().syncAll();
        QTRY_COMPARE(rig.fake.runningSyncs(), 4);
        QCOMPARE(rig.fake.syncCount(ids.at(4)), 0);
        QVERIFY(rig.state->sync().syncing());

        // The worker whose account ends first takes the fifth; the other three still wait.
        rig.fake.release(ids.at(2));
        QTRY_COMPARE(rig.fake.syncCount(ids.at(4)), 1);
        // Still 4 and not 3: the freed worker went on with the fifth account instead of ending,
        // while the other three stayed where they were.
        QCOMPARE(rig.fake.runningSyncs(), 4);
        for (qint64 id : ids)
            rig.fake.release(id);
        wait(std::move(pass));

        // runningSyncs() is only a snapshot, while this is the highest number seen over the whole
        // pass, so a fifth sync that overlapped briefly between two checks would show up here.
        QCOMPARE(rig.fake.maxConcurrentSyncs(), 4);
        for (qint64 id : ids)
            QCOMPARE(rig.fake.syncCount(id), 1);
        QVERIFY(!rig.state->sync().syncing());
        QCOMPARE(rig.state->bars().status(), kUpToDate);
    }

    // The lists are read again soon after the first account of a pass is done, then at most
    // once per passReload, and once more when the pass ends.
    void reloadsDuringAPassAreCoalesced()
    {
        StateRig rig;
        QList<qint64> ids;
        for (int i = 1; i <= 3; ++i) {
            ids << *rig.addAccount(AccountKind::imap, QStringLiteral("kisi%1@firma.test").arg(i)).id;
            rig.fake.script(ids.last(), bringing(rig, 2));
            rig.fake.hold(ids.last());
        }
        // The AI is switched off by hand because this test starts the rig with its own options,
        // which have to be complete before start() takes them over.
        rig.db->setSetting(AiConfig::kModeKey, aiModeName(AiMode::off));
        AppStateOptions options = rig.options();
        // An hour is far longer than the test runs, so after the first reload no timed one can
        // follow. What appears later can only come from the reload at the end of the pass.
        options.timings.passReload = std::chrono::hours(1);
        rig.start(std::move(options));
        // Adds up the folder totals the state currently shows, not what the database holds. The
        // difference between the two is what this test measures.
        const auto shownTotal = [&rig](qint64 account) {
            int total = 0;
            for (const MailFolder &f : rig.state->list().foldersByAccount().value(account))
                total += f.total;
            return total;
        };

        QCoro::Task<> pass = rig.state->sync().syncAll();
        QTRY_COMPARE(rig.fake.runningSyncs(), 3);
        rig.fake.release(ids.at(0));
        QTRY_COMPARE(shownTotal(ids.at(0)), 2);
        QVERIFY(rig.state->sync().syncing());

        rig.fake.release(ids.at(1));
        QTRY_COMPARE(rig.fake.runningSyncs(), 1);
        // Queued events are delivered before the check, so a reload that was already due would
        // have run by now. Without this the 0 below might only mean that the test looked too
        // early.
        deliverQueued();
        QCOMPARE(shownTotal(ids.at(1)), 0); // stored, shown with the next reload

        rig.fake.release(ids.at(2));
        wait(std::move(pass));
        for (qint64 id : ids)
            QCOMPARE(shownTotal(id), 2);
    }

    void secondPassReturnsAtOnce()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        startWithAiOff(rig);
        rig.fake.hold(*a.id);

        QCoro::Task<> first = rig.state->sync().syncAll();
        // True straight after the call, without running the event loop: the pass marks itself as
        // running before it first suspends. That is what lets a second call see it.
        QVERIFY(rig.state->sync().syncing());
        QSignalSpy changed(rig.state.get(), &AppState::changed);
        // The account is still held, so if this call joined the first pass or queued behind it,
        // wait() would not get its result here. Zero signals then show that the refused pass left
        // the bars alone, and the count of 1 at the end that it was not made up for later.
        wait(rig.state->sync().syncAll()); // returns while the first is still held
        QCOMPARE(changed.size(), 0);
        QVERIFY(rig.state->sync().syncing());

        rig.fake.release(*a.id);
        wait(std::move(first));
        QCOMPARE(rig.fake.syncCount(*a.id), 1);
        QVERIFY(!rig.state->sync().syncing());
    }

    // ---- Failures, back-off and the texts they leave

    void isTransient_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<bool>("expected");
        const auto api = [](qint64 status) { return FakeMailBackend::apiFailure(status); };
        QTest::newRow("api 0, no answer") << api(0) << true;
        QTest::newRow("api 429") << api(429) << true;
        QTest::newRow("api 500") << api(500) << true;
        QTest::newRow("api 503") << api(503) << true;
        QTest::newRow("api 400") << api(400) << false;
        QTest::newRow("api 401") << api(401) << false;
        QTest::newRow("api 404") << api(404) << false;
        // The status decides for our service, whatever its message says.
        QTest::newRow("api 400 with a network text")
            << FakeMailBackend::apiFailure(400, QStringLiteral("x"), QStringLiteral("Sunucuya ulaşılamadı")) << false;
        QTest::newRow("unreachable") << unreachable() << true;
        QTest::newRow("no answer")
            << FakeMailBackend::mailFailure(QStringLiteral("Sunucu 30 sn içinde yanıt vermedi")) << true;
        QTest::newRow("socket, any case") << FakeMailBackend::mailFailure(QStringLiteral("SOCKET kapandı")) << true;
        QTest::newRow("timed out") << FakeMailBackend::mailFailure(QStringLiteral("Connection Timed Out")) << true;
        QTest::newRow("platform failure")
            << std::make_exception_ptr(std::runtime_error("socket closed by peer")) << true;
        // A lock held past the busy time-out (SQLITE_BUSY and its extended codes) lets go.
        QTest::newRow("database locked") << std::make_exception_ptr(SqliteError(5, QStringLiteral("database is locked"))) << true;
        // SQLite keeps the primary code in the low byte of an extended one: 517 is 2 * 256 + 5, so
        // its low byte is 5, SQLITE_BUSY. A plain comparison with 5 would miss it.
        QTest::newRow("database locked, snapshot")
            << std::make_exception_ptr(SqliteError(517, QStringLiteral("database is locked"))) << true;
        QTest::newRow("other database error") << std::make_exception_ptr(SqliteError(1, QStringLiteral("no such table: x"))) << false;
        QTest::newRow("wrong password") << refused() << false;
        QTest::newRow("unknown folder") << FakeMailBackend::mailFailure(QStringLiteral("Klasör bulunamadı")) << false;
    }

    // An exception_ptr cannot be looked into directly, so it is thrown again to get at the object.
    // Catching by reference keeps the real type, which isTransient needs to tell an API failure or
    // a SqliteError from a plain exception.
    void isTransient()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(bool, expected);
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            QCOMPARE(SyncEngine::isTransient(e), expected);
        }
    }

    void backOffDoublesUpToFifteenMinutes()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        const qint64 id = *a.id;
        startWithAiOff(rig);
        rig.fake.failAlways(Op::sync, unreachable());

        // Delay after the n-th failure in a row, in minutes. Doubling gives 1, 2, 4, 8 and then
        // 16, which is cut to 15; the second 15 shows that it stays there.
        const QList<int> minutes{1, 2, 4, 8, 15, 15};
        for (int n = 1; n <= minutes.size(); ++n) {
            wait(rig.state->sync().syncAll(quietPass()));
            QCOMPARE(rig.fake.syncCount(id), n);
            QCOMPARE(rig.state->sync().failCounts().value(id), n);
            const qint64 delay = minutes.at(n - 1) * StateRig::kMinute;
            QCOMPARE(rig.state->sync().retryAfter().value(id), rig.now + delay);
            // A quiet pass skips the account until its time has come, and tries it from then on.
            rig.now += delay - 1;
            wait(rig.state->sync().syncAll(quietPass(true)));
            QCOMPARE(rig.fake.syncCount(id), n);
            QCOMPARE(rig.state->bars().status(), kRetrying); // never "Güncel" while it waits after a failure
            rig.now += 1;
        }

        // One more failure, then a pass the user started: it tries the account at once.
        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(rig.fake.syncCount(id), 7);
        wait(rig.state->sync().syncAll());
        QCOMPARE(rig.fake.syncCount(id), 8);
        QCOMPARE(rig.state->sync().failCounts().value(id), 8);
        QCOMPARE(errorOf(rig), QStringLiteral("ayse@firma.test: Sunucuya ulaşılamadı"));

        // The first success forgets the failures and the back-off.
        rig.fake.clearFailures();
        // The eighth failure set the retry 15 minutes ahead of the unmoved clock. Without this
        // step the quiet pass would skip the account and the success could not happen.
        rig.now += 15 * StateRig::kMinute;
        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(rig.fake.syncCount(id), 9);
        QVERIFY(rig.state->sync().failCounts().isEmpty());
        QVERIFY(rig.state->sync().retryAfter().isEmpty());
        QVERIFY(!rig.state->bars().error());
        QVERIFY(rig.state->bars().status().startsWith(QStringLiteral("Güncel · ")));
    }

    void firstQuietTransientFailureIsSilent()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        const Account b = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@firma.test"));
        startWithAiOff(rig);
        rig.fake.failFor(Op::sync, *a.id, unreachable());

        // A single passing failure in the background only changes the status text, since the next
        // try may well succeed. It must not hold up the other account, which is synced in the same
        // pass.
        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(rig.state->bars().status(), kRetrying);
        QVERIFY(!rig.state->bars().error());
        QVERIFY(!rig.state->sync().syncError());
        QCOMPARE(rig.fake.syncCount(*b.id), 1);

        // Moves the clock to the end of the one-minute back-off. Now the account is tried again,
        // and the second failure in a row is the one that reaches the error bar and takes the
        // place of the status text.
        rig.now += StateRig::kMinute;
        wait(rig.state->sync().syncAll(quietPass()));
        const QString line = QStringLiteral("ayse@firma.test: Sunucuya ulaşılamadı");
        QCOMPARE(errorOf(rig), line);
        QCOMPARE(rig.state->sync().syncError().value_or(QString()), line);
        QVERIFY(rig.state->bars().status().isEmpty());
    }

    void lastingFailureShowsOnEveryPass()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        startWithAiOff(rig);
        // Failures scripted for the same account are used up in order, each as many times as its
        // last argument says. The two texts therefore show which pass the error bar speaks of.
        rig.fake.failFor(Op::sync, *a.id, refused(QStringLiteral("Parola yanlış")), 1);
        rig.fake.failFor(Op::sync, *a.id, refused(QStringLiteral("Hesap kilitlendi")), 1);

        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(errorOf(rig), QStringLiteral("ayse@firma.test: Parola yanlış"));
        QVERIFY(rig.state->bars().status().isEmpty());
        // No back-off: the next quiet pass, at the same moment, tries again and shows its own text.
        QVERIFY(rig.state->sync().retryAfter().isEmpty());
        QVERIFY(rig.state->sync().failCounts().isEmpty());
        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(rig.fake.syncCount(*a.id), 2);
        QCOMPARE(errorOf(rig), QStringLiteral("ayse@firma.test: Hesap kilitlendi"));
    }

    void refusedSessionNeedsSignIn()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::api, QStringLiteral("ayse@tolvi.test"));
        const Account b = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@firma.test"));
        startWithAiOff(rig);
        rig.fake.failFor(Op::sync, *a.id,
                         FakeMailBackend::apiFailure(401, QStringLiteral("unauthorized"), QStringLiteral("Oturum sona erdi")));

        wait(rig.state->sync().syncAll(quietPass()));
        // A 401 from the service marks the account as needing a sign-in instead of counting as a
        // failure. Trying again cannot help until the user signs in, so there is no back-off
        // either.
        QVERIFY(rig.state->accounts().reloginNeeded().contains(*a.id));
        QCOMPARE(errorOf(rig), QStringLiteral("ayse@tolvi.test: Oturum sona erdi"));
        QVERIFY(rig.state->sync().failCounts().isEmpty());

        // Neither kind of pass touches it again; the others go on.
        wait(rig.state->sync().syncAll(quietPass()));
        wait(rig.state->sync().syncAll());
        QCOMPARE(rig.fake.syncCount(*a.id), 1);
        // Three passes ran: the one that failed and the two after it. The second account was
        // synced in all of them, the first only in the one that found its session refused.
        QCOMPARE(rig.fake.syncCount(*b.id), 3);
    }

    void quietPassWithNewMailKeepsTheErrorBar()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        const Account b = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@firma.test"));
        startWithAiOff(rig);
        QList<qint64> announced;
        rig.state->sync().setOnNewMails([&announced](QList<qint64> ids) {
            announced += ids;
            return done();
        });
        rig.fake.failFor(Op::sync, *a.id, refused(QStringLiteral("Parola yanlış")), 1);
        // Used up over three passes: the user's pass gets the first text, and both quiet passes
        // get the second. The first quiet pass brings new mail, so its text is held back and the
        // old one stays; the last brings none, so its text is shown.
        rig.fake.failFor(Op::sync, *a.id, refused(QStringLiteral("Hesap kilitlendi")), 2);

        wait(rig.state->sync().syncAll());
        const QString first = QStringLiteral("ayse@firma.test: Parola yanlış");
        QCOMPARE(errorOf(rig), first);

        // Scripted only after the first pass, so that the new mail arrives in the quiet pass,
        // together with the other account's failure.
        rig.fake.script(*b.id, bringing(rig, 1));
        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(errorOf(rig), first);
        QCOMPARE(rig.state->sync().syncError().value_or(QString()), first);
        QVERIFY(rig.state->bars().status().isEmpty());
        QCOMPARE(announced.size(), 1);

        // Without new mail the same failure is shown again.
        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(errorOf(rig), QStringLiteral("ayse@firma.test: Hesap kilitlendi"));
    }

    void cleanPassClearsOnlyItsOwnError()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        const Account b = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@firma.test"));
        const qint64 mail = rig.addMail(*b.id, QStringLiteral("Fatura"));
        startWithAiOff(rig);

        // The sync's own text goes with the next clean pass.
        rig.fake.failFor(Op::sync, *a.id, refused(), 1);
        wait(rig.state->sync().syncAll(quietPass()));
        QVERIFY(rig.state->bars().error());
        wait(rig.state->sync().syncAll(quietPass()));
        QVERIFY(!rig.state->bars().error());
        QVERIFY(!rig.state->sync().syncError());
        QCOMPARE(rig.state->bars().status(), kUpToDate);

        // Not while an account still counts failures (here: skipped in its back-off).
        rig.fake.failFor(Op::sync, *a.id, unreachable(), 1);
        wait(rig.state->sync().syncAll());
        const QString line = QStringLiteral("ayse@firma.test: Sunucuya ulaşılamadı");
        QCOMPARE(errorOf(rig), line);
        // The clock has not moved since the failure, so the account is skipped and nothing fails
        // in this pass. The error has to stay all the same, because the account has not been seen
        // to work again.
        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(rig.fake.syncCount(*a.id), 3);
        QCOMPARE(errorOf(rig), line);
        rig.now += StateRig::kMinute;
        wait(rig.state->sync().syncAll(quietPass()));
        // The fourth sync: one failed, one succeeded, one was unreachable, the skipped pass added
        // none, and this one succeeds after the back-off and clears the bar.
        QCOMPARE(rig.fake.syncCount(*a.id), 4);
        QVERIFY(!rig.state->bars().error());

        // A mail action's error is not the sync's to clear; a pass the user starts clears the bar.
        rig.fake.failNext(Op::flag, FakeMailBackend::mailFailure(QStringLiteral("Bayrak değişmedi")));
        wait(rig.state->actions().toggleFlag(rig.mail(mail)));
        const QString actionError = errorOf(rig);
        QVERIFY2(actionError.contains(QStringLiteral("Bayrak değişmedi")), qPrintable(actionError));
        // This pass is clean, yet it must leave the text of the failed flag change, which did not
        // come from a sync. Only the user's pass below starts with an empty bar.
        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(errorOf(rig), actionError);
        wait(rig.state->sync().syncAll());
        QVERIFY(!rig.state->bars().error());
    }

    // "Güncel" only while no enabled account's last sync failed, whichever way the sync ran.
    void upToDateOnlyWhenItIs_data()
    {
        QTest::addColumn<int>("step");
        // The health travels as a plain int, which QtTest can store and print without declaring
        // the enum as a meta type. The step column picks the case of the switch in the test.
        QTest::addColumn<int>("health");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        const int failed = int(SyncHealth::failed), retrying = int(SyncHealth::retrying);
        const QString none;
        QTest::newRow("first failure in a quiet pass") << 0 << retrying << kRetrying << none;
        // With new mail in a quiet pass the failure's text is held back, and as no earlier error
        // stands in the bar, it stays empty. The health must still say failed, or nothing would
        // tell the user about it.
        QTest::newRow("failure beside new mail in a quiet pass") << 1 << failed << none << none;
        QTest::newRow("another account synced now") << 2 << failed << none << QStringLiteral("ayse@firma.test: Parola yanlış");
        QTest::newRow("sync now fails") << 3 << failed << none << QStringLiteral("ayse@firma.test: Parola yanlış");
        // A passing cause in the error bar: the retry's icon and text in the status bar.
        QTest::newRow("store locked, twice") << 4 << retrying << none
                                             << QStringLiteral("ayse@firma.test: ") + state_failure::lockRetriedText();
        QTest::newRow("failing account disabled") << 5 << int(SyncHealth::upToDate) << kUpToDate << none;
    }

    void upToDateOnlyWhenItIs()
    {
        QFETCH(int, step);
        QFETCH(int, health);
        QFETCH(QString, status);
        QFETCH(QString, error);
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        const Account b = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@firma.test"));
        startWithAiOff(rig);
        SyncEngine &sync = rig.state->sync();
        switch (step) {
        case 0:
            rig.fake.failFor(Op::sync, *a.id, unreachable(), 1);
            wait(sync.syncAll(quietPass()));
            break;
        case 1:
            rig.fake.failFor(Op::sync, *a.id, refused(QStringLiteral("Parola yanlış")), 1);
            rig.fake.script(*b.id, bringing(rig, 1));
            wait(sync.syncAll(quietPass()));
            break;
        case 2:
            rig.fake.failFor(Op::sync, *a.id, refused(QStringLiteral("Parola yanlış")), 1);
            wait(sync.syncAll());
            // The second account succeeds on its own here. That must not clear the first one's
            // error or bring back the up-to-date text.
            wait(sync.syncAccountNow(b));
            break;
        case 3:
            rig.fake.failFor(Op::sync, *a.id, refused(QStringLiteral("Parola yanlış")), 1);
            // A sync of one account hands its failure to the caller as well as leaving it in the
            // error bar, so the failure has to be taken from the task here; a plain wait() is
            // meant for tasks that succeed.
            QVERIFY(failureTextOf(sync.syncAccountNow(a)));
            break;
        case 4:
            // Scripted for two syncs. The first only shows the retry text; after the one-minute
            // back-off the second puts the lock's own text into the error bar, while the health
            // stays at retrying because the cause is a passing one.
            rig.fake.failFor(Op::sync, *a.id, std::make_exception_ptr(SqliteError(5, QStringLiteral("database is locked"))), 2);
            wait(sync.syncAll(quietPass()));
            QCOMPARE(rig.state->bars().status(), kRetrying);
            rig.now += StateRig::kMinute;
            wait(sync.syncAll(quietPass()));
            break;
        case 5:
            rig.fake.failFor(Op::sync, *a.id, refused(QStringLiteral("Parola yanlış")), 1);
            wait(sync.syncAll());
            // Once disabled, the account no longer counts towards the health, although its last
            // sync failed. The user's pass that follows removes the error it left behind.
            wait(rig.state->accounts().setAccountEnabled(a, false));
            wait(sync.syncAll());
            break;
        }
        QCOMPARE(int(syncHealth(sync, rig.state->accounts().accounts())), health);
        QCOMPARE(rig.state->bars().status(), status);
        QCOMPARE(rig.state->bars().error().value_or(QString()), error);
    }

    // ---- After the workers: classification, indexing, the new-mail hand-over

    void newMailIsClassified()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        startWithAiOff(rig);
        FakeMailBackend::SyncScript script = bringing(rig, 3);
        script.progress = {QStringLiteral("Gelen Kutusu eşitleniyor")};
        rig.fake.script(*a.id, script);

        // The log has to exist before the pass begins, as the texts in between are gone from the
        // status bar by the time the pass ends.
        StatusLog log(*rig.state);
        wait(rig.state->sync().syncAll(quietPass()));
        QVERIFY2(inOrder(log.texts, {kSyncing, QStringLiteral("Gelen Kutusu eşitleniyor"), kClassifying,
                                     kClassifying + QStringLiteral(" (3)"), kUpToDate}),
                 qPrintable(shown(log.texts)));
        ListMailsOptions inbox;
        inbox.folderId = rig.inboxOf(*a.id);
        const QList<MailItem> stored = rig.db->listMails({}, inbox);
        QCOMPARE(stored.size(), 3);
        QStringList subjects;
        for (const MailItem &mail : stored) {
            QVERIFY2(!mail.classifiedBy.isEmpty(), qPrintable(mail.subject));
            subjects << mail.subject;
        }
        // Sorted because the test is about which mails arrived, not about the order in which the
        // store lists them.
        subjects.sort();
        QCOMPARE(subjects, QStringList({QStringLiteral("Yeni 1"), QStringLiteral("Yeni 2"), QStringLiteral("Yeni 3")}));
        QVERIFY(!rig.state->bars().error());
    }

    void failingAiIsOneLineAfterTheAccounts()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@firma.test"));
        const qint64 mail = rig.addMail(*a.id, QStringLiteral("Teklif hakkında"));
        AiConfig config;
        config.mode = AiMode::direct;
        // Points the AI at the rig's local chat server, where a single answer with status 500 is
        // queued. The settings are stored before start(), and the AI is left on in this test.
        config.directUrl = rig.chat.baseUrl().toString();
        config.save(*rig.db);
        rig.chat.queue(FakeResponse::text("çöktü", 500));
        rig.start();
        rig.fake.failFor(Op::sync, *a.id, refused(QStringLiteral("Parola yanlış")), 1);

        wait(rig.state->sync().syncAll());
        // One request only: the server's error is not tried again within the pass, and the mail
        // falls back to the word lists at once.
        QCOMPARE(rig.chat.requests().size(), 1);
        // The error bar joins its messages with line breaks, the failing account first and the AI
        // after it, so that neither failure hides the other.
        const QStringList lines = rig.state->bars().error().value_or(QString()).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), QStringLiteral("ayse@firma.test: Parola yanlış"));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("Tolvi AI: Tolvi AI hatası (500)")), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(1).endsWith(QStringLiteral(" (kural tahmini kullanıldı)")), qPrintable(lines.at(1)));
        // The word lists stood in for the AI.
        QCOMPARE(rig.mail(mail).classifiedBy, QStringLiteral("heuristic"));
    }

    void passStartsAttachmentIndexing()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        AttachmentInfo info;
        info.part = QStringLiteral("2");
        info.filename = QStringLiteral("notlar.txt");
        info.mime = QStringLiteral("text/plain");
        info.size = 30;
        const QList<AttachmentInfo> files{info};
        const qint64 mail = rig.addMail(*a.id, QStringLiteral("Ekli"),
                                        {{QStringLiteral("attachments"), AttachmentInfo::encodeList(files)},
                                         {QStringLiteral("has_attachments"), 1}});
        // The bytes are filed under the same mail id and part "2" as in the attachment record
        // above; the two have to agree for the indexer to get this content.
        rig.fake.setAttachmentBytes(mail, QStringLiteral("2"), QByteArray("Zeytinyağı fiyat listesi"));
        startWithAiOff(rig);
        QCOMPARE(attState(rig, mail), 0);

        wait(rig.state->sync().syncAll(quietPass(true)));
        // Indexing goes on in the background after the pass has returned, so the state is polled.
        // The second check waits until the indexer is done before its text is read.
        QTRY_COMPARE(attState(rig, mail), 1);
        QTRY_VERIFY(!rig.state->indexer().indexing());
        const QString text =
            rig.db->db().scalar(QStringLiteral("SELECT att_text FROM mails WHERE id = ?"), {mail}).toString();
        QVERIFY2(text.contains(QStringLiteral("Zeytinyağı")), qPrintable(text));
    }

    void newMailIdsReachTheCallback()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        const Account b = rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@firma.test"));
        startWithAiOff(rig);
        QList<qint64> returned;
        FakeMailBackend::SyncScript two = bringing(rig, 2);
        FakeMailBackend::SyncScript oneOfThree = bringing(rig, 3, 1);
        // Recorded as the fake returns them.
        const auto record = [&returned](FakeMailBackend::SyncScript script) {
            const auto produce = script.produce;
            // The original function was copied before this assignment, and the wrapper calls the
            // copy. Calling script.produce from inside would make it call itself without end.
            script.produce = [&returned, produce](AppDb &db, const Account &account) {
                const QList<qint64> ids = produce(db, account);
                returned += ids;
                return ids;
            };
            return script;
        };
        rig.fake.script(*a.id, record(two));
        rig.fake.script(*b.id, record(oneOfThree));
        QList<qint64> announced;
        int calls = 0;
        rig.state->sync().setOnNewMails([&announced, &calls](QList<qint64> ids) {
            // Assigned and not appended: together with the call count this shows that one call
            // carries the ids of all accounts, not one call per account.
            announced = ids;
            ++calls;
            return done();
        });

        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(calls, 1);
        // The two accounts are synced side by side, so the order of the ids is not fixed and both
        // lists are sorted before they are compared. The expected size is 2 from the first account
        // plus 1 from the second.
        std::sort(announced.begin(), announced.end());
        std::sort(returned.begin(), returned.end());
        QCOMPARE(returned.size(), 3);
        QCOMPARE(announced, returned);

        // No new mail: no call.
        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(calls, 1);
    }

    void failingCallbackStaysOutOfTheBars()
    {
        StateRig rig;
        const Account a = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@firma.test"));
        startWithAiOff(rig);
        rig.fake.script(*a.id, bringing(rig, 1));
        rig.state->sync().setOnNewMails(
            [](QList<qint64>) { return failing(QStringLiteral("Bildirim gösterilemedi")); });

        // Has to be set up before the pass. It keeps the message out of the test output and also
        // fails the test if the message does not come, which proves that the callback's failure is
        // logged and not lost.
        QTest::ignoreMessage(QtDebugMsg, "bildirim: Bildirim gösterilemedi");
        wait(rig.state->sync().syncAll(quietPass()));
        QCOMPARE(rig.state->bars().status(), kUpToDate);
        QVERIFY(!rig.state->bars().error());
    }
};

// Creates the application object that the event loop, and with it wait() and the QTRY macros,
// depends on. The moc output is included below because a Q_OBJECT class declared in a .cpp file
// has no header to generate it from.
QTEST_MAIN(TestStateSync)
#include "test_state_sync.moc"
