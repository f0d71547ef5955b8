// The notifier over a real store: what new mail raises (enabled, quiet hours, the choice of
// mails), how it is presented (desktop alert, in-app cards when focused or when the alert
// window fails, sound only), the sound, the in-app cards with their timers on a fake clock,
// the test alert, and opening or marking the announced mail.
#include "notify/notify_sound.h"
#include "state/app_state.h"
#include "state/state_rig.h"
#include "store/app_db.h"
#include "support/fake_alert_timers.h"
#include "support/recording_sound_output.h"
#include "support/wait.h"
#include "ui/alerts/new_mail_notifier.h"

#include <QDateTime>
#include <QTest>

namespace {

// The notifier holds pointers into this struct, and its callbacks capture this, so a rig must not
// be copied or moved. Members are destroyed in reverse order: the notifier goes before the timers,
// the player and the state it uses.
struct NotifierRig {
    StateRig rig;
    RecordingSoundOutput sound;
    // The folder need not exist: the output just records what it is asked to play, as in
    // "file:/snd/kristal.wav".
    NotifySoundPlayer player{&sound, QStringLiteral("/snd")};
    std::shared_ptr<FakeAlertTimers> timers = std::make_shared<FakeAlertTimers>();
    QList<QList<NotifyItem>> desktop; // the batches the alert window was asked to show
    bool desktopWorks = true;
    int ready = 0;
    std::unique_ptr<NewMailNotifier> notifier;
    Account account;

    NotifierRig()
    {
        account = rig.addAccount(AccountKind::imap, QStringLiteral("ayse@ornek.test"));
        rig.start();
        NotifierParts parts;
        parts.sounds = &player;
        parts.desktop = [this](QList<NotifyItem> items, NotifySettings) -> QCoro::Task<bool> {
            // The batch is recorded before the result is given, so a window that fails still
            // counts as asked.
            desktop << items;
            co_return desktopWorks;
        };
        parts.markReady = [this] { ++ready; };
        // Read at every call, so the notifier sees the rig's current time. The card timers run on
        // a separate clock, which tests move with advance().
        parts.clock = [this] { return rig.now; };
        parts.timers = timers;
        notifier = std::make_unique<NewMailNotifier>(*rig.state, std::move(parts));
    }
    // Writes past the notifier, straight into the database. Tests call it between batches, so the
    // notifier has to read the setting afresh for each one.
    void store(const NotifySettings &settings) { rig.db->setSetting(QStringLiteral("notify"), settings.toJson()); }
    // n fresh unread mails in the inbox, stored and known to the state.
    QList<qint64> arrive(int n, qint64 accountId = 0)
    {
        QList<qint64> ids;
        // The uid numbers the subject and sets the age: "Konu 1" is one second old, "Konu 2" two.
        // The count runs on across calls, so a later batch holds mails with older dates. An
        // accountId of 0 means the rig's own account.
        for (int i = 0; i < n; ++i)
            ids << rig.addMail(accountId ? accountId : *account.id, QStringLiteral("Konu %1").arg(rig.nextUid),
                               {{QStringLiteral("date"), rig.now - rig.nextUid * 1000}}); // newest first
        // The state has to know the mails before they are announced, so the refresh is waited for.
        wait(rig.state->list().refresh());
        return ids;
    }
    void announce(const QList<qint64> &ids) { wait(notifier->onNewMails(ids)); }
    QStringList cardSubjects() const
    {
        QStringList out;
        for (const InAppCard &card : notifier->inApp())
            out << card.item.subject;
        return out;
    }
    QStringList batchSubjects(int batch) const
    {
        QStringList out;
        // value() gives an empty list for a batch that never came, so the comparison fails with a
        // readable message instead of an out-of-range access.
        for (const NotifyItem &item : desktop.value(batch))
            out << item.subject;
        return out;
    }
};

} // namespace

class TestNotifyNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void presentation_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("showWhenFocused");
        QTest::addColumn<bool>("desktopWorks");
        QTest::addColumn<int>("desktopBatches");
        QTest::addColumn<int>("cards");
        QTest::newRow("desktop, in the background") << "desktop" << false << false << true << 1 << 0;
        QTest::newRow("desktop, focused, shown while focused") << "desktop" << true << true << true << 1 << 0;
        // Focus alone does not suppress the alert: with showWhenFocused off, the two mails move to
        // cards in the window and the desktop is not asked at all.
        QTest::newRow("desktop, focused, not while focused") << "desktop" << true << false << true << 0 << 2;
        // The alert window is tried first, hence one batch, and the cards take over when it
        // reports failure.
        QTest::newRow("desktop window fails") << "desktop" << false << true << false << 1 << 2;
        QTest::newRow("in the window only") << "inApp" << false << true << true << 0 << 2;
        QTest::newRow("sound only") << "soundOnly" << false << true << true << 0 << 0;
    }
    void presentation()
    {
        QFETCH(QString, style);
        QFETCH(bool, focused);
        QFETCH(bool, showWhenFocused);
        QFETCH(bool, desktopWorks);
        QFETCH(int, desktopBatches);
        QFETCH(int, cards);
        NotifierRig r;
        // Goes through parse() with the stored JSON names, so the table also covers how the style
        // and the flag are read. The sound differs from the default to show that the setting
        // decides it.
        r.store(NotifySettings::parse(QStringLiteral("{\"style\":\"%1\",\"sound\":\"kristal\",\"showWhenFocused\":%2}")
                                          .arg(style, showWhenFocused ? QStringLiteral("true") : QStringLiteral("false"))));
        r.desktopWorks = desktopWorks;
        r.notifier->setFocused(focused);
        r.announce(r.arrive(2));
        QCOMPARE(r.desktop.size(), desktopBatches);
        if (desktopBatches)
            QCOMPARE(r.batchSubjects(0), (QStringList{"Konu 1", "Konu 2"})); // newest first
        QCOMPARE(r.notifier->inApp().size(), cards);
        // Every batch has its sound, whatever is shown.
        QCOMPARE(r.sound.played, QStringList{"file:/snd/kristal.wav"});
    }

    void nothingWhenOffOrQuiet()
    {
        NotifierRig r;
        r.notifier->setFocused(false);
        r.store(NotifySettings{}.copyWith({.enabled = false}));
        r.announce(r.arrive(1));
        // Quiet hours around the current local time.
        const QTime local = QDateTime::fromMSecsSinceEpoch(r.rig.now).time();
        // Starts a minute ago and ends in an hour. QTime wraps at midnight, so depending on the
        // time zone the range may cross it, and the test holds in both cases.
        r.store(NotifySettings{}.copyWith({.quietHours = true, .quietStart = local.addSecs(-60), .quietEnd = local.addSecs(3600)}));
        r.announce(r.arrive(1));
        // An empty batch raises nothing either, not even a sound.
        r.announce({});
        QVERIFY(r.desktop.isEmpty());
        QVERIFY(r.sound.played.isEmpty());
        // Outside them, the next mail is announced; what came during them never is.
        r.store(NotifySettings{}.copyWith({.quietHours = true, .quietStart = local.addSecs(3600), .quietEnd = local.addSecs(7200)}));
        r.announce(r.arrive(1));
        QCOMPARE(r.desktop.size(), 1);
        // "Konu 1" and "Konu 2" were used up while alerts were off or quiet. They are not caught
        // up on later.
        QCOMPARE(r.batchSubjects(0), QStringList{"Konu 3"});
    }

    // Per account and per category, through the state's accounts and folders.
    void choiceOfMails()
    {
        NotifierRig r;
        r.notifier->setFocused(false);
        const Account other = r.rig.addAccount(AccountKind::api, QStringLiteral("is@ornek.test"));
        const Account archive = r.rig.addAccount(AccountKind::local, QStringLiteral("arsiv@ornek.test"));
        const qint64 seen = r.rig.addMail(*r.account.id, QStringLiteral("Okunmuş"), {{QStringLiteral("is_seen"), 1}});
        const qint64 inTrash = r.rig.addMail(*r.account.id, QStringLiteral("Çöpte"), {}, r.rig.trashOf(*r.account.id));
        // Six minutes old, just past the five minutes before the notifier's start that still count
        // as new.
        const qint64 old = r.rig.addMail(*r.account.id, QStringLiteral("Eski"),
                                         {{QStringLiteral("date"), r.rig.now - 6 * StateRig::kMinute}});
        // Dated now, so it sorts ahead of the plain mail, which is six seconds old.
        const qint64 customer = r.rig.addMail(*other.id, QStringLiteral("Müşteri"), {{QStringLiteral("category"), QStringLiteral("customer")},
                                                                                    {QStringLiteral("date"), r.rig.now}});
        const qint64 local = r.rig.addMail(*archive.id, QStringLiteral("Arşiv"));
        // The sixth mail added to this rig, hence "Konu 6" in the expectations below.
        const QList<qint64> plain = r.arrive(1);
        const QList<qint64> all{seen, inTrash, old, customer, local, plain[0]};
        r.announce(all);
        QCOMPARE(r.batchSubjects(0), (QStringList{"Müşteri", "Konu 6"}));
        r.store(NotifySettings{}.copyWith({.filter = NotifyFilter::customers}));
        r.announce(all);
        QCOMPARE(r.batchSubjects(1), QStringList{"Müşteri"});
        // Each setting is built from the defaults, so the customers filter of the step before is
        // gone and just the muted account remains. The same ids are announced three times: the
        // notifier does not hold back a mail it has shown before.
        r.store(NotifySettings{}.copyWith({.mutedAccounts = std::set<qint64>{*other.id}}));
        r.announce(all);
        QCOMPARE(r.batchSubjects(2), QStringList{"Konu 6"});
    }

    // At most four cards, newest first; each batch leaves after its own time, which the clock
    // of the timers decides; 0 keeps the cards until closed.
    void inAppCardsAndTheirTimers()
    {
        NotifierRig r;
        r.store(NotifySettings{}.copyWith({.style = NotifyStyle::inApp, .seconds = 8}));
        int changes = 0;
        connect(r.notifier.get(), &MailNotifier::changed, [&changes] { ++changes; });
        // Five mails for four places: "Konu 5", the oldest, gets no card.
        r.announce(r.arrive(5));
        QCOMPARE(r.cardSubjects(), (QStringList{"Konu 1", "Konu 2", "Konu 3", "Konu 4"}));
        // One signal for the whole batch, not one per card.
        QCOMPARE(changes, 1);
        r.timers->advance(4000);
        r.store(NotifySettings{}.copyWith({.style = NotifyStyle::inApp, .seconds = 0}));
        r.announce(r.arrive(1));
        // A new batch goes on top even though its mail has the older date, and "Konu 4" falls off
        // the end.
        QCOMPARE(r.cardSubjects(), (QStringList{"Konu 6", "Konu 1", "Konu 2", "Konu 3"}));
        // 4000 and 3999 make 7999 ms, one short of the first batch's 8 seconds. That batch keeps
        // the time it was shown with, although the setting has been 0 since.
        r.timers->advance(3999);
        QCOMPARE(r.notifier->inApp().size(), 4);
        r.timers->advance(1); // the first batch's 8 seconds
        QCOMPARE(r.cardSubjects(), QStringList{"Konu 6"});
        r.timers->advance(600'000);
        QCOMPARE(r.cardSubjects(), QStringList{"Konu 6"});
        // A batch with 0 seconds starts no timer, so none is left once the first batch is gone.
        QCOMPARE(r.timers->pending(), 0);
    }

    // Two cards may carry equal alerts (two tests): closing one leaves the other.
    void cardsAreClosedOneByOne()
    {
        NotifierRig r;
        const NotifySettings inApp = NotifySettings{}.copyWith({.style = NotifyStyle::inApp, .sound = NotifySound::none, .seconds = 0});
        // The settings are passed in, not stored, so a choice can be tried out before it is saved.
        wait(r.notifier->test(inApp));
        wait(r.notifier->test(inApp));
        QCOMPARE(r.notifier->inApp().size(), 2);
        QCOMPARE(r.notifier->inApp()[0].item, r.notifier->inApp()[1].item);
        // The two items are equal, so a card can be told apart by its key alone.
        const quint64 first = r.notifier->inApp()[0].key;
        r.notifier->dismiss(first);
        QCOMPARE(r.notifier->inApp().size(), 1);
        QVERIFY(r.notifier->inApp()[0].key != first);
        // Closing a key twice is harmless, and must not take the remaining card instead.
        r.notifier->dismiss(first); // gone already
        QCOMPARE(r.notifier->inApp().size(), 1);
        QVERIFY(r.sound.played.isEmpty());
    }

    // The test alert ignores enabled, quiet hours, the filter and the content setting.
    void testAlert()
    {
        NotifierRig r;
        r.notifier->setFocused(false);
        r.store(NotifySettings{}.copyWith({.enabled = false, .filter = NotifyFilter::important, .content = NotifyContent::hidden}));
        // Without an argument the stored setting is used. It leaves style and sound at their
        // defaults, hence the desktop batch and the default sound below.
        wait(r.notifier->test());
        QCOMPARE(r.desktop.size(), 1);
        const NotifyItem &item = r.desktop[0][0];
        QVERIFY(item.test);
        QCOMPARE(item.subject, QStringLiteral("Bildirim denemesi"));
        QCOMPARE(item.account, QStringLiteral("ayse@ornek.test"));
        QCOMPARE(item.accountId, *r.account.id);
        QCOMPARE(r.sound.played, QStringList{"file:/snd/tolvi-zil.wav"});
        // The notifier passes the call on to the callback it was given.
        r.notifier->markReady();
        QCOMPARE(r.ready, 1);

        // Saving writes the whole setting and tells the screens.
        int changes = 0;
        connect(r.notifier.get(), &MailNotifier::changed, [&changes] { ++changes; });
        const NotifySettings quiet = NotifySettings{}.copyWith({.sound = NotifySound::none, .seconds = 30});
        r.notifier->save(quiet);
        QCOMPARE(changes, 1);
        // The stored text is compared as a whole, so the settings that were not changed have to be
        // written too.
        QCOMPARE(r.rig.db->setting(QStringLiteral("notify")), quiet.toJson());
        QVERIFY(r.notifier->settings() == quiet);
    }

    void openAndMarkRead()
    {
        NotifierRig r;
        // The second id is the older mail, so the selection below cannot come from simply taking
        // the top of the list.
        const qint64 id = r.arrive(2)[1];
        // Id 0 is what a test alert carries, and 99999 has no stored mail. Both calls have to
        // finish without selecting anything.
        wait(r.notifier->open(0));
        wait(r.notifier->open(99999));
        QVERIFY(!r.rig.state->list().selected());
        wait(r.notifier->open(id));
        QVERIFY(r.rig.state->list().selected());
        QCOMPARE(r.rig.state->list().selected()->id, id);
        QVERIFY(r.rig.state->list().source().folder());
        // Opening also moves the list to the mail's own folder, so the selected mail is among
        // those shown.
        QCOMPARE(r.rig.state->list().source().folder()->id, r.rig.inboxOf(*r.account.id));
        // The seen flag may reach the store after open() has finished, so the check is repeated
        // until it holds or times out.
        QTRY_VERIFY(r.rig.mail(id).seen);

        const qint64 other = r.arrive(1)[0];
        // As with open(), the id of a test alert is accepted and does nothing.
        wait(r.notifier->markRead(0));
        wait(r.notifier->markRead(other));
        QTRY_VERIFY(r.rig.mail(other).seen);
        QCOMPARE(r.rig.state->list().selected()->id, id); // marking opens nothing
    }
};

// Sets up an application with GUI support where that module is linked, unlike the other tests
// here, which run on a core application.
QTEST_MAIN(TestNotifyNotifier)
#include "test_notify_notifier.moc"
