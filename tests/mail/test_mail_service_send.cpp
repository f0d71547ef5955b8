// Sending through the IMAP backend: submission to a real SMTP peer, the copy in the Sent folder
// of a real Dovecot, reply headers and the answered flag.
#include "test_mail_service_fixture.h"

#include "mail/mime_message.h"
#include "model/outgoing.h"
#include "support/smtp_peer.h"

#include <QTest>

using namespace mailtest;

// Sends mail through the service and checks the result in three places: what the SMTP peer
// received, what the mail server's folders hold, and what the local store says. initTestCase
// starts both servers and points the account at the peer, and the tests then share that one
// fixture and peer. Each test starts from the message built by outgoing(), changes what it needs
// and clears the peer before sending, so message counts are its own. Mail folders are not emptied
// between tests, so checks there use differences or the last UIDs.
class TestMailServiceSend : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    std::unique_ptr<SmtpPeer> smtp;

    // Reads the account from the database on each call, so the message carries the SMTP settings
    // that initTestCase saved.
    Outgoing outgoing(const QString &subject)
    {
        Outgoing o;
        o.account = *f->db->account(*f->account.id);
        // The quoted name holds a comma that must not split the address, and the empty piece
        // between the semicolons must be dropped: two recipients come out of this, not three or
        // four.
        o.to = QStringLiteral("\"Kaya, Mehmet\" <mehmet@example.com>; ; zeynep@example.com");
        o.bcc = QStringLiteral("gizli@example.com");
        o.subject = subject;
        // A line that begins with a dot is special in SMTP: the sender doubles the dot and the
        // receiver takes one off again.
        o.text = QStringLiteral("Merhaba,\n.nokta ile başlayan satır\nSelamlar");
        return o;
    }

    // The newest message of the Sent folder as the server holds it.
    QByteArray newestSent()
    {
        const QList<qint64> uids = f->server.mailboxUids(QStringLiteral("Sent"));
        // An empty folder gives an empty result; last() below needs at least one element.
        if (uids.isEmpty())
            return {};
        // Fetches header and body together, so callers can look for header lines such as Bcc in
        // the stored copy.
        return f->server
            .doveadm({QStringLiteral("fetch"), QStringLiteral("-u"), f->server.user(), QStringLiteral("text"),
                      QStringLiteral("mailbox"), QStringLiteral("Sent"), QStringLiteral("uid"),
                      QString::number(uids.last())})
            .output;
    }

private Q_SLOTS:
    void initTestCase()
    {
        f = std::make_unique<Fixture>();
        QVERIFY(f->start());
        smtp = std::make_unique<SmtpPeer>();
        QVERIFY(smtp->start());
        Account a = *f->db->account(*f->account.id);
        a.displayName = QStringLiteral("Ayşe Yılmaz");
        a.smtpHost = smtp->host();
        a.smtpPort = smtp->plainPort();
        // The session opens on the plain port and is upgraded to TLS with STARTTLS.
        a.smtpSecurity = Security::starttls;
        // The database and the fixture's own copy both get the new settings, so they agree.
        f->db->updateAccount(a);
        f->account = a;
        f->sync(); // registers the Sent folder
        // failingSentCopyStillSends dereferences this folder id without a check of its own, so its
        // presence is settled here.
        QVERIFY(f->folderId(QStringLiteral("Sent")));
    }
    void cleanupTestCase()
    {
        smtp.reset();
        f.reset();
    }

    void submitsWithBccHiddenAndKeepsSentCopy()
    {
        smtp->clear();
        const int sentBefore = f->server.mailboxUids(QStringLiteral("Sent")).size();
        must(f->service->send(outgoing(QStringLiteral("Teklif: çalışma planı"))));

        const QList<SmtpPeer::Message> received = smtp->messages();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].from, QStringLiteral("ayse@example.com"));
        QStringList recipients = received[0].recipients;
        // The order of the recipients is not part of the check. The three are the two from To plus
        // the Bcc address, which appears in the envelope alone.
        recipients.sort();
        QCOMPARE(recipients, (QStringList{QStringLiteral("gizli@example.com"), QStringLiteral("mehmet@example.com"),
                                          QStringLiteral("zeynep@example.com")}));
        const QByteArray data = received[0].data;
        QVERIFY(!data.contains("Bcc:"));
        QVERIFY(!data.contains("gizli@example.com"));
        // Either form is right: the body may carry the dot as it is, or encoded as =2E in
        // quoted-printable.
        QVERIFY(data.contains("\r\n.nokta") || data.contains("=2Enokta")); // the dot line arrives intact
        QVERIFY(!data.contains("\r\n..nokta"));

        const std::optional<MimeMessage> parsed = MimeMessage::parse(data);
        QVERIFY(parsed);
        QCOMPARE(parsed->subject(), QStringLiteral("Teklif: çalışma planı"));
        // value(0) yields a default entry for an empty list, so a missing sender fails the
        // comparison instead of reading out of range.
        QCOMPARE(parsed->from().value(0).name, QStringLiteral("Ayşe Yılmaz"));
        QCOMPARE(parsed->to().size(), 2);
        QCOMPARE(parsed->to().value(0).name, QStringLiteral("Kaya, Mehmet"));
        QVERIFY(parsed->textBody().contains(QStringLiteral(".nokta ile başlayan satır")));

        QCOMPARE(f->server.mailboxUids(QStringLiteral("Sent")).size(), sentBefore + 1);
        const QByteArray copy = newestSent();
        // Unlike the submitted mail, the sender's own copy keeps the Bcc line.
        QVERIFY(copy.contains("Bcc: gizli@example.com"));
        const QStringList flags = f->server.messageFlags(QStringLiteral("Sent"), f->server.mailboxUids(QStringLiteral("Sent")).last());
        QVERIFY(flags.contains(QStringLiteral("\\Seen")));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("En az bir alıcı girin");
        // Separators with nothing between them count as no recipient, so the message is the same
        // as for an empty field.
        QTest::newRow("separators only") << QStringLiteral(" ,; ") << QStringLiteral("En az bir alıcı girin");
        // One valid address does not save the send: the whole mail is refused and the text names
        // just the bad piece.
        QTest::newRow("invalid piece") << QStringLiteral("a@example.com, kimse")
                                       << QStringLiteral("Geçersiz adres: kimse");
    }
    void refusals()
    {
        QFETCH(QString, to);
        QFETCH(QString, message);
        smtp->clear();
        Outgoing o = outgoing(QStringLiteral("Gitmeyecek"));
        // Only To is replaced. The Bcc address from outgoing() stays, so the first two rows also
        // show that a Bcc alone is not enough.
        o.to = to;
        QCOMPARE(failureTextOf(f->service->send(o)), std::optional<QString>(message));
        QVERIFY(smtp->messages().isEmpty());
    }

    // A refusal names the address and says whether trying later may help; a silence after the
    // final dot says the mail may have gone.
    void sendingFailuresNameWhatFailed_data()
    {
        // An address, optionally followed by the reply code the peer should give. Without a code
        // the expected reply is 550; a 4xx code such as 450 means a temporary refusal, 5xx a
        // permanent one.
        QTest::addColumn<QString>("refused");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<QStringList>("parts");
        const QString later = QStringLiteral("Sunucu şimdilik kabul etmedi; bir süre sonra yeniden deneyin.");
        const QString never = QStringLiteral("Sunucu kabul etmedi; yeniden denemek sonucu değiştirmez.");
        // The expected text stops after the code, which leaves the peer's own wording open.
        QTest::newRow("permanent") << QStringLiteral("zeynep@example.com") << false
                                   << QStringList{QStringLiteral("Gönderilemedi: alıcı kabul edilmedi: zeynep@example.com (550 "), never};
        QTest::newRow("temporary") << QStringLiteral("zeynep@example.com 450") << false
                                   << QStringList{QStringLiteral("Gönderilemedi: alıcı kabul edilmedi: zeynep@example.com (450 "), later};
        QTest::newRow("silence after the final dot")
            << QString() << true
            << QStringList{QStringLiteral("Sunucu mailin sonunda yanıt vermedi; mail gönderilmiş olabilir. "
                                          "Yeniden göndermeden önce Gönderilmiş klasörünü kontrol edin.")};
    }
    void sendingFailuresNameWhatFailed()
    {
        QFETCH(QString, refused);
        QFETCH(bool, hold);
        QFETCH(QStringList, parts);
        smtp->clear();
        smtp->setRefusedRecipients(refused.isEmpty() ? QStringList{} : QStringList{refused});
        smtp->setHoldAfterData(hold);
        MailServiceOptions quick = shortTimeouts();
        // The row with the held reply ends by running into this timeout, so one second keeps the
        // test short. A separate service on the same store carries it, and the shared one keeps
        // its options.
        quick.timeouts.idle = std::chrono::seconds(1);
        MailService service(*f->db, *f->writer, f->store, quick);
        Outgoing o = outgoing(QStringLiteral("Ret"));
        bool mayHaveGone = false;
        o.mayHaveGone = [&mayHaveGone] { mayHaveGone = true; };
        const std::optional<QString> failure = failureTextOf(service.send(o));
        // The peer is set back before the checks, because a failing QVERIFY leaves the function at
        // once and later tests would inherit the refusal or the hold.
        smtp->setRefusedRecipients({});
        smtp->setHoldAfterData(false);
        QVERIFY(failure);
        QVERIFY2(failure->startsWith(parts[0]), qPrintable(*failure));
        for (const QString &part : parts)
            QVERIFY2(failure->contains(part), qPrintable(*failure));
        // The callback must fire just in the held row, where the message data was handed over in
        // full but not acknowledged.
        QCOMPARE(mayHaveGone, hold);
        // One refused recipient stops the mail for the other two as well, hence 0. In the held row
        // the peer has the message although the sender sees a failure, hence 1.
        QCOMPARE(smtp->messages().size(), hold ? 1 : 0);
    }

    void replyMarksAnsweredForwardDoesNot()
    {
        QVERIFY(f->server.deliver(QStringLiteral("INBOX"),
                                  message(QStringLiteral("Soru"), "Yan\xc4\xb1t bekliyorum.\r\n",
                                          "References: <ilk@example.com>\r\n")));
        QVERIFY(f->server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("İletilecek"))));
        f->sync();
        const QList<qint64> uids = f->server.mailboxUids(QStringLiteral("INBOX"));
        // The two mails delivered above are the last two UIDs, the question first: with five
        // mails, index 3 is the question and index 4 the one to forward.
        MailItem question = *f->mailByUid(QStringLiteral("INBOX"), uids[uids.size() - 2]);
        question.refs = QStringLiteral("<ilk@example.com>"); // the store does not fill References for IMAP rows
        const MailItem forwarded = *f->mailByUid(QStringLiteral("INBOX"), uids.last());

        smtp->clear();
        Outgoing reply = outgoing(QStringLiteral("Re: Soru"));
        reply.source = question;
        QCOMPARE(windowWritesOf(*f->db, f->service->send(reply)), QStringList());
        const std::optional<MimeMessage> sent = MimeMessage::parse(smtp->messages().value(0).data);
        QVERIFY(sent);
        QCOMPARE(sent->inReplyTo(), question.messageId);
        // The new References value is the source's own list followed by the source's Message-ID.
        // simplified() evens out white space left by header folding.
        QCOMPARE(sent->references().simplified(), QStringLiteral("<ilk@example.com> ") + question.messageId);
        // The local mark must be there as soon as the send has finished, with no waiting.
        QVERIFY(f->db->mail(question.id)->answered);
        // The server's flag is set in the background.
        QTRY_VERIFY_WITH_TIMEOUT(f->server.messageFlags(QStringLiteral("INBOX"), question.uid).contains(QStringLiteral("\\Answered")), 10000);

        smtp->clear();
        Outgoing forward = outgoing(QStringLiteral("Fwd: İletilecek"));
        forward.source = forwarded;
        forward.forward = true;
        must(f->service->send(forward));
        const std::optional<MimeMessage> fwd = MimeMessage::parse(smtp->messages().value(0).data);
        QVERIFY(fwd);
        // A forward still points to its source through In-Reply-To, but the source does not become
        // answered.
        QCOMPARE(fwd->inReplyTo(), forwarded.messageId);
        QVERIFY(!f->db->mail(forwarded.id)->answered);
    }

    // A reply whose source the store refuses to mark: the reply went out, and the failure says
    // so with the store's text; the server's flag is set all the same, and the next sync brings
    // the mark into the store.
    void refusedAnsweredMarkStillSends()
    {
        QVERIFY(f->server.deliver(QStringLiteral("INBOX"), message(QStringLiteral("Yanıtlanacak"))));
        f->sync();
        const QList<qint64> uids = f->server.mailboxUids(QStringLiteral("INBOX"));
        const MailItem question = *f->mailByUid(QStringLiteral("INBOX"), uids.last());
        const QString refusal = QStringLiteral("veritabanı dolu (deneme)");
        // The trigger aborts just those updates that name is_answered, and its text becomes the
        // database error. The text stands between single quotes in the SQL, so it must not contain
        // one.
        f->db->db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF is_answered ON mails "
                                        "BEGIN SELECT RAISE(ABORT, '%1'); END;")
                             .arg(refusal));
        smtp->clear();
        Outgoing reply = outgoing(QStringLiteral("Re: Yanıtlanacak"));
        reply.source = question;
        std::optional<QString> unmarked;
        try {
            // Waits directly because the exception type matters here: another type is not caught,
            // and with no exception unmarked stays empty and the comparison below fails.
            wait(f->service->send(reply));
        } catch (const SentButNotMarkedException &e) {
            unmarked = e.message();
        }
        // Dropped before the checks, so a failing one cannot leave it behind, and because the sync
        // below has to write is_answered.
        f->db->db().exec(QStringLiteral("DROP TRIGGER refuse"));
        QCOMPARE(unmarked, std::optional<QString>(refusal));
        QCOMPARE(smtp->messages().size(), 1);
        QVERIFY(!f->db->mail(question.id)->answered);
        // The flag must have reached the server before the sync, or the sync would have nothing to
        // bring back.
        QTRY_VERIFY_WITH_TIMEOUT(f->server.messageFlags(QStringLiteral("INBOX"), question.uid).contains(QStringLiteral("\\Answered")), 10000);
        f->sync();
        QVERIFY(f->db->mail(question.id)->answered);
    }

    void failingSentCopyStillSends()
    {
        // A Sent folder the server no longer has: the APPEND fails, the send does not; the
        // failure says the mail went and why its copy is missing.
        const std::optional<qint64> sent = f->folderId(QStringLiteral("Sent"));
        // Only the stored path changes; the folder on the server stays as it is.
        f->db->db().run(QStringLiteral("UPDATE folders SET path = 'Yok/Olmayan' WHERE id = ?"), {*sent});
        smtp->clear();
        const std::optional<QString> told = failureTextOf(f->service->send(outgoing(QStringLiteral("Kopyasız"))));
        QVERIFY(told);
        // Just the opening is compared, as the reason that follows comes from the failed copy.
        QVERIFY2(told->startsWith(QStringLiteral("Mail gönderildi, ancak Gönderilmiş klasörüne kopyası kaydedilemedi: ")), qPrintable(*told));
        QCOMPARE(smtp->messages().size(), 1);
        // Restores the path so that the stored folder matches the server's again.
        f->db->db().run(QStringLiteral("UPDATE folders SET path = 'Sent' WHERE id = ?"), {*sent});
    }
};

// Runs the tests with a QCoreApplication, which gives the event loop that the polling checks need
// without a display.
QTEST_GUILESS_MAIN(TestMailServiceSend)
#include "test_mail_service_send.moc"
