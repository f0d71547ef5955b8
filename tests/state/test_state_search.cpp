// Search in the application state: the local full-text search on every change and the search
// on our service (the real service backend against the fake service) after a pause in typing,
// with answers for an older text dropped and a change of list source cancelling it.
#include "state_rig.h"
#include "support/fake_tolvi_records.h"

#include <QRegularExpression>

namespace {

const QString kAyse = QStringLiteral("ayse@tolvi.test");

// A started state with one service account signed in on the fake service. Local mails take
// UIDs far above the service's, so a server hit never lands on a local mail by accident.
struct SearchRig {
    StateRig rig;
    Account ayse;
    QList<bool> searchingSeen; // serverSearching at every notification

    explicit SearchRig(bool withAccount = true)
    {
        rig.nextUid = 1000;
        if (withAccount)
            ayse = signedIn(kAyse);
    }

    Account signedIn(const QString &email, bool enabled = true)
    {
        const Account account = rig.addAccount(AccountKind::api, email, enabled);
        rig.service.addAccount(email, QStringLiteral("parola"));
        wait(rig.store.write(account.tokenKey(), rig.service.issueToken(email)));
        return account;
    }

    // No pause before the server search: a search that is to start is queued at once, and one
    // that starts shows serverSearching in its first notification, so after deliverQueued()
    // searchingSeen tells whether one began.
    void begin()
    {
        AppStateOptions options = rig.options();
        options.timings.searchPause = std::chrono::milliseconds(0);
        rig.start(std::move(options));
        QObject::connect(rig.state.get(), &AppState::changed, rig.state.get(),
                         [this] { searchingSeen << rig.state->list().serverSearching(); });
    }

    AppState &state() { return *rig.state; }
    // How many server searches began: the times serverSearching turned on. (Other notifications
    // while one runs, such as the local answer coming on a loaded machine, repeat its true.)
    int searchesBegun() const
    {
        int begun = 0;
        for (qsizetype i = 0; i < searchingSeen.size(); ++i)
            begun += searchingSeen[i] && (i == 0 || !searchingSeen[i - 1]);
        return begun;
    }

    // A message on the service's inbox; its UID.
    qint64 onServer(const QString &subject, const QString &text = QStringLiteral("Merhaba"),
                    const QString &email = kAyse)
    {
        return rig.service.addMessage(email, QStringLiteral("INBOX"),
                                      FakeTolviService::Message::simple(subject, QStringLiteral("ali@ornek.com"), text));
    }

    // The local id of a service message once a search answer has stored it.
    std::optional<qint64> stored(qint64 uid, const Account &account)
    {
        return rig.db->mailIdByUid(rig.inboxOf(*account.id), uid);
    }

    QStringList queries()
    {
        QStringList out;
        for (const FakeRequest &request : rig.service.requests(QStringLiteral("/search")))
            out << request.queryValue(QStringLiteral("q"));
        return out;
    }

    // The search list as the store's reader answered it.
    QList<qint64> listedAfterRead()
    {
        [&] { QTRY_VERIFY(!state().list().listReading()); }();
        return listed();
    }

    QList<qint64> listed()
    {
        QList<qint64> ids;
        for (const MailItem &m : state().list().mails())
            ids << m.id;
        return ids;
    }
};

} // namespace

class TestStateSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneCharacterSearchesLocallyOnly()
    {
        SearchRig s;
        s.rig.addMail(*s.ayse.id, QStringLiteral("Ankara toplantısı"));
        const qint64 other = s.rig.addMail(*s.ayse.id, QStringLiteral("Bütçe"));
        s.onServer(QStringLiteral("Ajanda"));
        s.begin();
        wait(s.state().list().selectSource(ListSource::ofView(SmartView::inbox)));
        wait(s.state().actions().open(s.rig.mail(other)));
        s.state().list().toggleCheck(s.rig.mail(other));

        s.state().list().setSearch(QStringLiteral(" a"));
        QCOMPARE(s.state().list().search(), QStringLiteral(" a")); // kept as typed
        QVERIFY(!s.state().list().selected());
        QVERIFY(s.state().list().checked().isEmpty());
        // The store's local search (which needs two letters for a word) and nothing else.
        QList<qint64> local;
        for (const MailItem &m : s.rig.db->listMails(QStringLiteral(" a")))
            local << m.id;
        QCOMPARE(s.listedAfterRead(), local);
        QCOMPARE(s.state().list().shownSearch(), QStringLiteral(" a"));
        deliverQueued();
        QVERIFY(s.queries().isEmpty());
        QVERIFY(!s.searchingSeen.contains(true));
    }

    void searchListIsReadOnTheStoreReader()
    {
        SearchRig s(false);
        const Account owner = s.rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@ornek.test"));
        s.rig.addMail(*owner.id, QStringLiteral("abc teklif"));
        const qint64 longer = s.rig.addMail(*owner.id, QStringLiteral("abcd sipariş"));
        s.begin();
        wait(s.state().list().selectSource(ListSource::ofView(SmartView::inbox)));
        const QList<qint64> plain = s.listed();
        QStringList shownAtChange;
        QObject::connect(s.rig.state.get(), &AppState::changed, s.rig.state.get(),
                         [&] { shownAtChange << s.state().list().shownSearch(); });

        // Keys typed in one go: the list of the last text alone is read, and not on the
        // window's connection; until it comes the list stays as it was.
        std::optional<MailReadsOn> windowReads(std::in_place, *s.rig.db);
        for (const QString &text : {QStringLiteral("ab"), QStringLiteral("abc"), QStringLiteral("abcd")})
            s.state().list().setSearch(text);
        QVERIFY(s.state().list().listReading());
        QCOMPARE(s.listed(), plain);
        QCOMPARE(s.listedAfterRead(), QList<qint64>{longer});
        QCOMPARE(windowReads->statements(), QStringList());
        windowReads.reset();
        QCOMPARE(shownAtChange, (QStringList{QString(), QString(), QString(), QStringLiteral("abcd")}));

        // An emptied field's plain list is read on the reader too, and the read asked before it
        // never lands: the rows of the older text stay until the plain list comes.
        shownAtChange.clear();
        s.state().list().setSearch(QStringLiteral("abc"));
        windowReads.emplace(*s.rig.db);
        s.state().list().setSearch(QString());
        QVERIFY(s.state().list().listReading());
        QCOMPARE(s.listed(), QList<qint64>{longer});
        QCOMPARE(s.listedAfterRead(), plain);
        QCOMPARE(windowReads->statements(), QStringList());
        windowReads.reset();
        deliverQueued();
        QCOMPARE(shownAtChange, (QStringList{QStringLiteral("abcd"), QStringLiteral("abcd"), QString()}));
        QCOMPARE(s.listed(), plain);
    }

    // "Tümünü seç" while the list still shows the rows of an older text checks the answer's
    // mails, never the rows on their way out; checks of rows the answer drops go with them.
    void checkAllWaitsForTheNewestTextsAnswer()
    {
        SearchRig s(false);
        const Account owner = s.rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@ornek.test"));
        s.rig.addMail(*owner.id, QStringLiteral("abc teklif"));
        const qint64 longer = s.rig.addMail(*owner.id, QStringLiteral("abcd sipariş"));
        const qint64 other = s.rig.addMail(*owner.id, QStringLiteral("Bütçe"));
        s.begin();
        wait(s.state().list().selectSource(ListSource::ofView(SmartView::inbox)));
        QCOMPARE(s.listed().size(), 3);
        MailListState &list = s.state().list();
        const auto search = [&](const QString &text) {
            list.setSearch(text);
            QVERIFY(list.listReading());
        };

        // Checked before the answer: nothing yet, then exactly the answer's mails.
        search(QStringLiteral("abcd"));
        list.checkAll();
        QVERIFY(list.checked().isEmpty());
        QCOMPARE(s.listedAfterRead(), QList<qint64>{longer});
        QCOMPARE(list.checked(), QSet<qint64>{longer});

        // A row of the older list checked by hand goes when the answer no longer lists it.
        list.setSearch(QString());
        QCOMPARE(s.listedAfterRead().size(), 3);
        search(QStringLiteral("abcd"));
        list.toggleCheck(s.rig.mail(other));
        QCOMPARE(list.checked(), QSet<qint64>{other});
        QCOMPARE(s.listedAfterRead(), QList<qint64>{longer});
        QVERIFY(list.checked().isEmpty());

        // Emptied checks, a newer text or an emptied field drop a check-all still waiting.
        for (const QString &after : {QStringLiteral("clear"), QStringLiteral("text"), QString()}) {
            list.setSearch(QString());
            search(QStringLiteral("abcd"));
            list.checkAll();
            if (after == QLatin1String("clear"))
                list.clearChecks();
            else
                list.setSearch(after == QLatin1String("text") ? QStringLiteral("sipariş") : QString());
            s.listedAfterRead();
            deliverQueued();
            QVERIFY2(list.checked().isEmpty(), qPrintable(after));
        }

        // With the answer shown, the list's own rows are checked at once.
        search(QStringLiteral("abcd"));
        s.listedAfterRead();
        list.checkAll();
        QCOMPARE(list.checked(), QSet<qint64>{longer});
    }

    void typingWithinThePauseSearchesOnceForTheLastText()
    {
        SearchRig s;
        s.begin();
        s.state().list().setSearch(QStringLiteral("ab"));
        s.state().list().setSearch(QStringLiteral("abc"));
        // A search of "ab" would have begun first.
        deliverQueued();
        QCOMPARE(s.searchesBegun(), 1);
        QTRY_COMPARE(s.queries(), QStringList{QStringLiteral("abc")});
        QTRY_VERIFY(!s.state().list().serverSearching());
        QCOMPARE(s.queries(), QStringList{QStringLiteral("abc")});
        QVERIFY(s.searchingSeen.contains(true));
    }

    void listJoinsLocalAndServerHits()
    {
        SearchRig s;
        const qint64 local = s.rig.addMail(*s.ayse.id, QStringLiteral("xyz raporu"));
        const qint64 unrelated = s.rig.addMail(*s.ayse.id, QStringLiteral("Bütçe"));
        // Found by the service inside a word, which the local index cannot find.
        const qint64 uid = s.onServer(QStringLiteral("Aylık özet"), QStringLiteral("kod qxyzq"));
        s.begin();

        // The local result alone, unless the service's answer already joined it while the local
        // read was out (a slow machine): then the list is checked with the hit below.
        const auto localFirst = [&s, local, unrelated] {
            const QList<qint64> ids = s.listedAfterRead();
            QVERIFY(ids.contains(local));
            QVERIFY(!ids.contains(unrelated));
            if (s.state().list().serverHits().isEmpty())
                QCOMPARE(ids, QList<qint64>{local});
        };
        s.state().list().setSearch(QStringLiteral("xyz "));
        QVERIFY(!s.state().list().serverSearching());
        localFirst();
        QTRY_VERIFY(!s.state().list().serverHits().isEmpty());
        QVERIFY(!s.state().list().serverSearching());
        QVERIFY(s.searchingSeen.contains(true));
        QCOMPARE(s.queries(), QStringList{QStringLiteral("xyz")}); // trimmed for the service

        const std::optional<qint64> hit = s.stored(uid, s.ayse);
        QVERIFY(hit);
        QCOMPARE(s.state().list().serverHits(), QSet<qint64>{*hit});
        QList<qint64> ids = s.listedAfterRead();
        std::sort(ids.begin(), ids.end());
        QList<qint64> expected{local, *hit};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(ids, expected);
        QVERIFY(!ids.contains(unrelated));

        // A new text starts again from the local result alone.
        s.state().list().setSearch(QStringLiteral("xyz r"));
        QVERIFY(s.state().list().serverHits().isEmpty());
        localFirst();
    }

    void failingAccountContributesNothing()
    {
        SearchRig s;
        // Signed in as far as the state knows, but its token is gone from the secure store.
        const Account veli = s.rig.addAccount(AccountKind::api, QStringLiteral("veli@tolvi.test"));
        const qint64 uid = s.onServer(QStringLiteral("Sipariş abc"));
        s.begin();
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^sunucu araması \\(veli@tolvi\\.test\\): ")));

        s.state().list().setSearch(QStringLiteral("abc"));
        QTRY_VERIFY(s.state().list().serverHits().size() == 1);
        QCOMPARE(s.state().list().serverHits(), QSet<qint64>{s.stored(uid, s.ayse).value()});
        QVERIFY(!s.state().list().serverSearching());
        QVERIFY(!s.state().bars().error()); // never shown to the user
        QVERIFY(!s.state().accounts().reloginNeeded().contains(*veli.id));
    }

    void staleAnswerIsDropped_data()
    {
        QTest::addColumn<QString>("newer");
        QTest::addColumn<bool>("newerSearchesServer");
        QTest::newRow("newer server search still running") << QStringLiteral("abc") << true;
        QTest::newRow("newer text too short") << QStringLiteral("a") << false;
    }

    void staleAnswerIsDropped()
    {
        QFETCH(QString, newer);
        QFETCH(bool, newerSearchesServer);
        SearchRig s;
        const qint64 onlyOld = s.onServer(QStringLiteral("abx teklif"));
        const qint64 both = s.onServer(QStringLiteral("abcd sipariş"));
        s.rig.service.stallNext(QStringLiteral("/search"), 400);
        s.rig.service.stallNext(QStringLiteral("/search"), 1200);
        s.begin();

        s.state().list().setSearch(QStringLiteral("ab"));
        QTRY_VERIFY(s.state().list().serverSearching());
        QTRY_COMPARE(s.queries().size(), 1);
        s.state().list().setSearch(newer);
        QVERIFY(!s.state().list().serverSearching());
        if (newerSearchesServer)
            QTRY_VERIFY(s.state().list().serverSearching());
        const QList<qint64> shown = s.listedAfterRead();

        // Only the older answer holds this message; once stored, that answer has come in.
        QTRY_VERIFY(s.stored(onlyOld, s.ayse));
        QCOMPARE(s.state().list().serverSearching(), newerSearchesServer);
        QVERIFY(s.state().list().serverHits().isEmpty());
        QCOMPARE(s.listed(), shown);

        if (newerSearchesServer) {
            QTRY_VERIFY_WITH_TIMEOUT(!s.state().list().serverSearching(), 5000);
            QCOMPARE(s.state().list().serverHits(), QSet<qint64>{s.stored(both, s.ayse).value()});
            QVERIFY(!s.listedAfterRead().contains(*s.stored(onlyOld, s.ayse)));
        }
    }

    void noEligibleAccountNeverSearches_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("no service account") << QStringLiteral("none");
        QTest::newRow("disabled") << QStringLiteral("disabled");
        QTest::newRow("needs sign-in") << QStringLiteral("relogin");
    }

    void noEligibleAccountNeverSearches()
    {
        QFETCH(QString, kind);
        SearchRig s(false);
        Account owner = s.rig.addAccount(AccountKind::imap, QStringLiteral("mehmet@ornek.test"));
        if (kind != QStringLiteral("none"))
            owner = s.signedIn(kAyse, kind != QStringLiteral("disabled"));
        s.onServer(QStringLiteral("abc"), QStringLiteral("Merhaba"), kAyse);
        const qint64 local = s.rig.addMail(*owner.id, QStringLiteral("abc notu"));
        s.begin();
        if (kind == QStringLiteral("relogin")) {
            // An expired session reported by a mail action (through the scriptable backend).
            s.rig.fake.failNext(FakeMailBackend::Op::flag, FakeMailBackend::apiFailure(401));
            wait(s.state().actions().toggleFlag(s.rig.mail(local)));
            QVERIFY(s.state().accounts().reloginNeeded().contains(*owner.id));
        }
        s.searchingSeen.clear();

        s.state().list().setSearch(QStringLiteral("abc"));
        deliverQueued();
        QVERIFY(s.queries().isEmpty());
        QVERIFY(!s.state().list().serverSearching());
        QVERIFY(!s.searchingSeen.contains(true));
        QCOMPARE(s.listedAfterRead(), QList<qint64>{local});
    }

    void choosingAnotherSourceCancelsPendingSearch()
    {
        SearchRig s;
        s.onServer(QStringLiteral("abc"));
        s.begin();
        s.state().list().setSearch(QStringLiteral("abc"));
        wait(s.state().list().selectSource(ListSource::ofView(SmartView::inbox)));
        QVERIFY(s.state().list().search().isEmpty());
        QVERIFY(!s.state().list().serverSearching());
        deliverQueued();
        QVERIFY(s.queries().isEmpty());
        QVERIFY(!s.searchingSeen.contains(true));
    }

    void choosingAnotherSourceDropsRunningSearch()
    {
        SearchRig s;
        const qint64 uid = s.onServer(QStringLiteral("abc"));
        s.rig.service.stallNext(QStringLiteral("/search"), 400);
        s.begin();
        s.state().list().setSearch(QStringLiteral("abc"));
        QTRY_VERIFY(s.state().list().serverSearching());
        QTRY_COMPARE(s.queries().size(), 1);

        wait(s.state().list().selectSource(ListSource::ofFolder(s.rig.folder(s.rig.trashOf(*s.ayse.id)))));
        QVERIFY(!s.state().list().serverSearching());
        QTRY_VERIFY(s.stored(uid, s.ayse)); // the answer came in
        QVERIFY(!s.state().list().serverSearching());
        QVERIFY(s.state().list().serverHits().isEmpty());
        QVERIFY(s.state().list().search().isEmpty());
        QVERIFY(s.listed().isEmpty());
    }
};

QTEST_MAIN(TestStateSearch)
#include "test_state_search.moc"
