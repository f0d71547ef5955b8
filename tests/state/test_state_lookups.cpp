// The reads screens show beside the state, on the store's reader: they give what the window's
// connection would give without a statement run on it, and of a stream of requests only the
// newest answer is applied.
#include "state/latest_read.h"
#include "state/mail_lookups.h"
#include "state_rig.h"
#include "store/thread_query.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>

namespace {

QList<qint64> idsOf(const QList<MailItem> &mails)
{
    QList<qint64> out;
    for (const MailItem &m : mails)
        out << m.id;
    return out;
}

QCoro::Task<int> readyValue(int value)
{
    co_return value;
}

// A read whose answer the test gives by hand, to hold it while newer requests come.
struct HeldRead {
    std::shared_ptr<QPromise<int>> promise = std::make_shared<QPromise<int>>();
    bool started = false;
    LatestRead::Ticket ticket;

    std::function<QCoro::Task<int>(LatestRead::Ticket)> read()
    {
        return [this](LatestRead::Ticket t) -> QCoro::Task<int> {
            started = true;
            ticket = t;
            return answer(promise->future());
        };
    }
    static QCoro::Task<int> answer(QFuture<int> future)
    {
        const int value = co_await future;
        co_return value;
    }
    void give(int value)
    {
        promise->start();
        promise->addResult(value);
        promise->finish();
    }
};

} // namespace

class TestStateLookups : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsOnTheReaderAsTheWindowWould()
    {
        StateRig rig;
        const Account account = rig.addAccount(AccountKind::imap, QStringLiteral("ben@ornek.test"));
        const qint64 first = rig.addMail(*account.id, QStringLiteral("Teklif"),
                                         {{QStringLiteral("message_id"), QStringLiteral("<1@ornek.test>")}});
        const qint64 reply = rig.addMail(*account.id, QStringLiteral("Re: Teklif"),
                                         {{QStringLiteral("message_id"), QStringLiteral("<2@ornek.test>")},
                                          {QStringLiteral("in_reply_to"), QStringLiteral("<1@ornek.test>")},
                                          {QStringLiteral("body_html"), QStringLiteral("<p>Teklif ekte</p>")}});
        rig.addMail(*account.id, QStringLiteral("Toplantı"));
        Contact sender;
        sender.accountId = *account.id;
        sender.email = QStringLiteral("gonderen@ornek.test");
        rig.db->upsertContact(sender);
        rig.start();
        const MailItem replyMail = rig.mail(reply);
        MailLookups &lookups = rig.state->lookups();

        std::optional<MailReadsOn> windowReads(std::in_place, *rig.db);
        const MailConversation conversation = wait(lookups.conversation(replyMail));
        const QHash<qint64, MailItem> cited = wait(lookups.mailsById({reply, 999, reply}));
        const QList<MailItem> found = wait(lookups.searchMails(QStringLiteral("teklif"), 6));
        QCOMPARE(windowReads->statements(), QStringList());
        windowReads.reset();

        QCOMPARE(conversation.mailId, reply);
        QCOMPARE(conversation.thread.size(), 2);
        QVERIFY(idsOf(conversation.thread).contains(first));
        QCOMPARE(idsOf(conversation.thread), idsOf(ThreadQuery::thread(*rig.db, replyMail)));
        QVERIFY(conversation.senderKnown);
        QCOMPARE(cited.keys(), QList<qint64>{reply}); // a mail not stored is left out
        QCOMPARE(cited.value(reply).subject, QStringLiteral("Re: Teklif"));
        QVERIFY(cited.value(reply).bodyHtml.isEmpty()); // no body crosses for a chip
        ListMailsOptions options;
        options.limit = 6;
        QCOMPARE(idsOf(found), idsOf(rig.db->listMails(QStringLiteral("teklif"), options)));

        // A stale ticket reads nothing; a disposed state answers empty instead of failing.
        LatestRead latest(std::chrono::milliseconds(0));
        std::optional<LatestRead::Ticket> old;
        latest.request<int>(
            [&](LatestRead::Ticket t) -> QCoro::Task<int> {
                old = t;
                return readyValue(0);
            },
            [](int) {});
        QSignalSpy arrived(&latest, &LatestRead::arrived);
        QVERIFY(arrived.wait());
        latest.cancel();
        QVERIFY(old && old->stale());
        QVERIFY(wait(lookups.searchMails(QStringLiteral("teklif"), 6, *old)).isEmpty());
        rig.state->dispose();
        QVERIFY(wait(lookups.conversation(replyMail)).thread.isEmpty());
    }

    void onlyTheNewestAnswerIsApplied()
    {
        LatestRead latest(std::chrono::milliseconds(0));
        QSignalSpy arrived(&latest, &LatestRead::arrived);
        QList<int> applied;
        const auto apply = [&applied](int value) { applied << value; };

        // Requests in a row before the pause ends: only the last one's read starts.
        HeldRead skipped, first, second;
        latest.request<int>(skipped.read(), apply);
        latest.request<int>(first.read(), apply);
        QVERIFY(latest.waiting());
        QTRY_VERIFY(first.started);
        QVERIFY(!skipped.started);

        // A newer request while the first read runs: the first's answer is dropped even though
        // it comes first, and its ticket tells the reader to skip its work.
        latest.request<int>(second.read(), apply);
        QVERIFY(first.ticket.stale());
        first.give(1);
        QTRY_VERIFY(second.started);
        QVERIFY(!second.ticket.stale());
        second.give(2);
        QVERIFY(arrived.wait());
        QCOMPARE(applied, QList<int>{2});
        QVERIFY(!latest.waiting());

        // Cancelled: the running read's answer never lands.
        HeldRead third;
        latest.request<int>(third.read(), apply);
        QTRY_VERIFY(third.started);
        latest.cancel();
        QVERIFY(!latest.waiting() && third.ticket.stale());
        third.give(3);
        deliverQueued();
        deliverQueued();
        QCOMPARE(applied, QList<int>{2});
        QCOMPARE(arrived.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStateLookups)
#include "test_state_lookups.moc"
