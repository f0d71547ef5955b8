// Sending from the composer against a real SMTP server and a real Dovecot: the undo countdown,
// undo, send now and Ctrl+Enter, the checks before a send, the message as it arrives (headers,
// parts, encodings) and its copy in the Sent folder, a mail at the 25 MB attachment limit, and
// quitting during a countdown.
#include "compose_view_rig.h"

#include "core/async.h"
#include "mail/mime_message.h"
#include "mail/recipient.h"
#include "support/dovecot_server.h"
#include "support/smtp_peer.h"
#include "ui/compose/compose_view.h"
#include "ui/compose/pending_sends.h"
#include "ui/compose/rich_body.h"
#include "ui/shell/main_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <tuple>

// Drives the composer's model, and in a few tests its view and the main window, through real sends
// and checks what the servers hold afterwards. A test sets the undo delay, fills a model and calls
// send(); the mail then leaves at once, after the countdown or through sendNow(), and is read back
// from the SMTP peer, parsed, or looked up in Dovecot's Sent mailbox. Both servers live for the
// whole class, while each test function and data row gets its own StateRig and account. Dovecot's
// mailboxes and the recorded window services therefore carry over between tests, and so does the
// process-wide PendingSends, so a test that starts a countdown has to finish, undo or close it.
class TestUiComposeSend : public QObject {
    Q_OBJECT

    std::unique_ptr<DovecotServer> dovecot;
    std::unique_ptr<SmtpPeer> smtp;
    std::unique_ptr<StateRig> rig;
    Account account;

    // Stores the raw text of the setting, so tests can also write values such as "-3" or "on". It
    // takes effect at the next send(), which reads the setting again; a countdown already running
    // keeps its length.
    void setDelay(const QString &value) { rig->db->setSetting(QStringLiteral("send.undo_seconds"), value); }

    // Asks Dovecot itself rather than the local database. The mailbox keeps the copies of earlier
    // tests, so a caller compares with a count taken before its own send.
    int sentCount() { return int(dovecot->mailboxUids(QStringLiteral("Sent")).size()); }

    QByteArray newestSent()
    {
        // The last UID is taken as the newest, which relies on the list being in ascending order,
        // the order in which IMAP hands out UIDs.
        const QList<qint64> uids = dovecot->mailboxUids(QStringLiteral("Sent"));
        if (uids.isEmpty())
            return {};
        // The output holds the whole message, headers and body, as doveadm prints it, so it suits
        // substring checks and not an exact comparison.
        return dovecot
            ->doveadm({QStringLiteral("fetch"), QStringLiteral("-u"), dovecot->user(), QStringLiteral("text"), QStringLiteral("mailbox"),
                       QStringLiteral("Sent"), QStringLiteral("uid"), QString::number(uids.last())})
            .output;
    }

    // Shared by all tests and not reset in init(): an answer set by one test stays for the next
    // ones, and the list of asked questions keeps growing.
    RecordingWindowServices services;

    // The mail delivered to the inbox, synced and opened as the reading pane opens it.
    MailItem synced(const QByteArray &raw, const QString &subject)
    {
        // On failure the caller gets an empty MailItem without an id, which it has to check before
        // using it as the question of a reply.
        if (!dovecot->deliver(QStringLiteral("INBOX"), raw))
            return {};
        // The delivery goes straight into the mailbox, so the database learns of the mail only
        // through this sync.
        wait(rig->state->sync().syncAll());
        // Mails of earlier tests are still in the INBOX and are synced too. The subject must
        // therefore be unique among all tests, or more than one row is found and the lookup gives
        // up.
        const QList<MailItem> found = rig->db->rawMailsBySubjectLike(subject);
        if (found.size() != 1) {
            qWarning() << "found" << found.size() << "mails for" << subject;
            return {};
        }
        // The reply quotes the body, so the mail is passed on only once ensureBody() has returned
        // it with its content.
        std::optional<MailItem> opened = wait(rig->state->accounts().backendFor(account).ensureBody(*rig->db->mail(found[0].id)));
        return opened.value_or(MailItem{});
    }

    // The one message the SMTP server received after a send without delay.
    std::optional<MimeMessage> sentMessage(ComposeViewModel &model, QStringList *recipients = nullptr)
    {
        // Without a delay, send() finishes only when the SMTP exchange is over, so the messages
        // can be read right after the wait, with no polling. The peer is cleared first, which ties
        // the single message to this send.
        setDelay(QStringLiteral("0"));
        smtp->clear();
        wait(model.send());
        const QList<SmtpPeer::Message> received = smtp->messages();
        if (received.size() != 1) {
            qWarning() << "received" << received.size() << "messages; composer says" << model.error();
            return std::nullopt;
        }
        // These are the envelope's recipients, the addresses the server was told to deliver to.
        // They are kept apart from the To and Cc headers, and the tests check both.
        if (recipients)
            *recipients = received[0].recipients;
        return MimeMessage::parse(received[0].data);
    }

    static QStringList named(const QList<MimeAddress> &list)
    {
        QStringList out;
        for (const MimeAddress &a : list)
            out << a.name + QLatin1Char('|') + a.email;
        return out;
    }

    // Gives a mail that is ready to send; tests overwrite single fields to get their case. The
    // blanks around the recipient and the subject stay in the model and are gone in the sent
    // message, which undoAndSendNow() checks on both sides.
    std::unique_ptr<ComposeViewModel> newMail(ComposeOpening opening = {})
    {
        auto model = std::make_unique<ComposeViewModel>(*rig->state, services, std::move(opening));
        model->setTo(QStringLiteral(" Mehmet Kaya <mehmet@example.com> "));
        model->setSubject(QStringLiteral("  Teklif: çalışma planı  "));
        typeBody(model.get(), QStringLiteral("Merhaba,\nfiyatlar ektedir."));
        return model;
    }

private Q_SLOTS:
    // Qt Test runs this once before everything else, and a failure here keeps the test functions
    // from running, so they can rely on both servers being up.
    void initTestCase()
    {
        dovecot = std::make_unique<DovecotServer>();
        QVERIFY2(dovecot->start(), "Dovecot did not start");
        smtp = std::make_unique<SmtpPeer>();
        QVERIFY2(smtp->start(), "SMTP peer did not start");
    }
    // Runs after the last cleanup(), so no rig is connected any more when the servers go down.
    void cleanupTestCase()
    {
        smtp.reset();
        dovecot.reset();
    }

    // Runs before each test function and each data row. The account and its password have to be
    // stored before rig->start(), and the sync after it brings in the folders that sending and
    // filing need.
    void init()
    {
        rig = std::make_unique<StateRig>();
        rig->useFake = false;
        account = dovecot->account(Security::ssl);
        account.displayName = QStringLiteral("Ayşe Yılmaz");
        account.smtpHost = smtp->host();
        // The connection starts unencrypted on the plain port and is upgraded by STARTTLS, unlike
        // the IMAP side, which uses TLS from the first byte.
        account.smtpPort = smtp->plainPort();
        account.smtpSecurity = Security::starttls;
        // The new id is written back into the fixture's copy, because the tests pass this copy to
        // backendFor() and the folder check below dereferences its id.
        account.id = rig->db->insertAccount(account);
        wait(rig->store.write(account.secretKey(), dovecot->password()));
        rig->start();
        wait(rig->state->sync().syncAll()); // the folders, Sent among them
        QVERIFY(rig->db->folderIdByRole(*account.id, FolderRole::sent));
        // The peer is shared, so it is emptied here to let each test count its messages from zero.
        smtp->clear();
    }
    // Models and hosts are locals of the test functions and refer to *rig->state; they are already
    // destroyed when the rig goes.
    void cleanup() { rig.reset(); }

    // A reply with an attachment, sent after a countdown of 2: what arrives and what is kept.
    void countdownThenTheMessage()
    {
        // The script and the remote image are in the question so that the last HTML check can show
        // that neither is carried into the quote.
        QVERIFY(dovecot->deliver(QStringLiteral("INBOX"),
                                 "From: Mehmet Kaya <mehmet@example.com>\r\nTo: ayse@example.com\r\nSubject: Fiyat\r\n"
                                 "Message-ID: <soru@example.com>\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                                 "<p>Fiyat nedir?</p><script>x()</script><img src=\"https://iz.example.com/p.gif\">\r\n"));
        wait(rig->state->sync().syncAll());
        wait(rig->state->list().refresh());
        const QList<MailItem> found = rig->db->rawMailsBySubjectLike(QStringLiteral("Fiyat"));
        QCOMPARE(found.size(), 1);
        std::optional<MailItem> question = wait(rig->state->accounts().backendFor(account).ensureBody(*rig->db->mail(found[0].id)));
        QVERIFY(question && question->hasBody);
        smtp->clear();
        // Earlier tests left copies in Sent, so the check at the end expects one more than this
        // number.
        const int keptBefore = sentCount();

        ComposeOpening opening;
        opening.replyTo = question;
        ComposeViewModel model(*rig->state, services, opening);
        typeBody(&model, QStringLiteral("Fiyat 100 ₺, ayrıntılar ekte."));
        QVERIFY(model.addAttachment(QStringLiteral("teklif özeti.pdf"), QByteArray("%PDF-1.4\n") + QByteArray(3000, '\x01')));
        QSignalSpy sent(&model, &ComposeViewModel::sent);
        setDelay(QStringLiteral("2"));
        // With a delay, send() finishes as soon as the countdown has begun, not when the mail is
        // out. That is why the undo bar can be examined next, still at its full 2 seconds and with
        // nothing at the server.
        wait(model.send());
        QVERIFY(model.undoing());
        QCOMPARE(model.undoBar().secondsLeft, 2);
        QCOMPARE(model.undoBar().secondsAtStart, 2);
        QCOMPARE(PendingSends::instance().counting(), 1);
        QVERIFY(smtp->messages().isEmpty());
        // The first tick; on a slow turn of a loaded machine the second one may have come too.
        QTRY_VERIFY(model.undoBar().secondsLeft < 2);
        if (model.undoing())
            QVERIFY(smtp->messages().isEmpty());
        // The limit covers what is left of the countdown and the delivery itself; the sent signal
        // marks the point from which the message can be read.
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 20000);
        QVERIFY(!PendingSends::instance().any());

        const QList<SmtpPeer::Message> received = smtp->messages();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].recipients, QStringList{QStringLiteral("mehmet@example.com")});
        const QByteArray data = received[0].data;
        const std::optional<MimeMessage> mime = MimeMessage::parse(data);
        QVERIFY(mime);
        QCOMPARE(mime->subject(), QStringLiteral("Re: Fiyat"));
        QCOMPARE(mime->from().value(0).name, QStringLiteral("Ayşe Yılmaz"));
        QCOMPARE(mime->to().value(0).email, QStringLiteral("mehmet@example.com"));
        QCOMPARE(mime->inReplyTo(), QStringLiteral("<soru@example.com>"));
        QVERIFY(mime->header(QStringLiteral("Content-Type"))->startsWith(QStringLiteral("multipart/mixed")));
        const QList<MimePart> parts = mime->parts();
        // Only the leaves are listed: the plain text and the HTML of the alternative, then the
        // PDF. The multipart containers themselves do not count.
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0].mime, QStringLiteral("text/plain"));
        QVERIFY(parts[0].inAlternative);
        QCOMPARE(parts[1].mime, QStringLiteral("text/html"));
        QCOMPARE(parts[2].mime, QStringLiteral("application/pdf"));
        QCOMPARE(parts[2].filename, QStringLiteral("teklif özeti.pdf"));
        QCOMPARE(parts[2].disposition, QStringLiteral("attachment"));
        // 9 bytes of "%PDF-1.4\n" and 3000 bytes of filler make 3009, the size after decoding, so
        // the base64 round trip neither added nor lost a byte.
        QCOMPARE(mime->partContent(parts[2].section)->size(), 3009);
        QVERIFY(data.contains("Content-Transfer-Encoding: quoted-printable")); // the Turkish text
        QVERIFY(data.contains("Content-Transfer-Encoding: base64"));
        // Lines end in CRLF in a mail, so they are reduced to \n before being compared with the
        // text as it was typed.
        const QString text = mime->textBody().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QVERIFY2(text.startsWith(QStringLiteral("Fiyat 100 ₺, ayrıntılar ekte.\n\n")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("\n> Fiyat nedir?")));
        const QString html = mime->htmlBody();
        QVERIFY2(html.contains(QStringLiteral("<blockquote")) && html.contains(QStringLiteral("<p>Fiyat nedir?</p>")), qPrintable(html));
        // The quoted paragraph above survives the cleaning of the HTML, while the script element
        // and the image with its remote address do not.
        QVERIFY(!html.contains(QStringLiteral("script")) && !html.contains(QStringLiteral("iz.example.com")));

        // Polled, because the mailbox is read from outside the program and the copy need not be
        // there at the moment the mail counts as sent.
        QTRY_COMPARE(sentCount(), keptBefore + 1);
        QVERIFY(newestSent().contains("Subject: Re: Fiyat"));
    }

    // One model is sent twice: the first countdown is undone, the second is cut short by
    // sendNow(). Exactly one message at the end shows that the undone send left nothing behind.
    void undoAndSendNow()
    {
        setDelay(QStringLiteral("30"));
        auto model = newMail();
        wait(model->send());
        QVERIFY(model->undoing());
        model->undo();
        QVERIFY(!model->undoing());
        QVERIFY(!PendingSends::instance().any());
        QCOMPARE(model->subject(), QStringLiteral("  Teklif: çalışma planı  ")); // as it was
        // A different value from before: 5 in the undo bar shows that the second send neither
        // resumes the old countdown of 30 nor reuses its length.
        setDelay(QStringLiteral("5"));
        wait(model->send()); // the delay read again, the countdown from its start
        QCOMPARE(model->undoBar().secondsLeft, 5);
        QSignalSpy sent(model.get(), &ComposeViewModel::sent);
        model->sendNow();
        QVERIFY(!model->undoing());
        // sendNow() ends the countdown at once, but the delivery goes on in the background, so the
        // test waits for the signal.
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 20000);
        const QList<SmtpPeer::Message> received = smtp->messages();
        QCOMPARE(received.size(), 1);
        const std::optional<MimeMessage> mime = MimeMessage::parse(received[0].data);
        QCOMPARE(mime->subject(), QStringLiteral("Teklif: çalışma planı")); // trimmed
        QCOMPARE(mime->to().value(0).name, QStringLiteral("Mehmet Kaya"));
        // Without attachments or a quote: text and HTML as alternatives.
        QCOMPARE(mime->parts().size(), 2);
        QCOMPARE(mime->textBody(), QStringLiteral("Merhaba,\r\nfiyatlar ektedir.")); // CRLF on the wire
    }

    // The same shortcut does two things: the first press starts the countdown, and a press while
    // it runs sends at once.
    void ctrlEnterDuringTheCountdownSendsNow()
    {
        setDelay(QStringLiteral("30"));
        ComposerHost host(*rig->state, {});
        QVERIFY(host.show());
        host.model->setTo(QStringLiteral("zeynep@example.com"));
        host.model->setSubject(QStringLiteral("Kısa"));
        QSignalSpy sent(host.model, &ComposeViewModel::sent);
        host.view->body()->setFocus();
        QTest::keyClick(host.view->body(), Qt::Key_Return, Qt::ControlModifier);
        // The key press only sets the send going; the countdown appears once the event loop has
        // run.
        QTRY_VERIFY(host.model->undoing());
        QVERIFY(host.view->findChild<QWidget *>(QStringLiteral("undo-bar"))->isVisible());
        QCOMPARE(host.view->findChild<QLabel *>(QStringLiteral("compose-undo-text"))->text(),
                 QStringLiteral("Mail 30 sn içinde gönderilecek"));
        // The close button is disabled while the countdown runs, although the model's own close()
        // still works then, as quittingDuringTheCountdownSends() shows.
        QVERIFY(!host.view->findChild<QWidget *>(QStringLiteral("compose-close"))->isEnabled());
        host.screenshot(QStringLiteral("composer-countdown-light"));
        // The focus may have left the body when the countdown took over, so the key goes to
        // whichever widget holds it now, or to the view itself if none does.
        QTest::keyClick(host.view->focusWidget() ? host.view->focusWidget() : host.view, Qt::Key_Return, Qt::ControlModifier);
        // The countdown alone would need 30 seconds. A signal within 20 can therefore only come
        // from the second key press.
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, 20000);
        QCOMPARE(smtp->messages().size(), 1);
    }

    // The screen's regions apply on their own: a keystroke of the subject touches the title bar
    // alone, a tick of the countdown the undo bar alone.
    void keystrokesAndTicksTouchTheirRegionAlone()
    {
        setDelay(QStringLiteral("30"));
        ComposerHost host(*rig->state, {});
        QVERIFY(host.show());
        host.model->setTo(QStringLiteral("zeynep@example.com"));
        const ComposeView &view = *host.view;
        // The counters are read after the recipient is set, so only what the typing causes is
        // measured. "others" is the sum of the remaining regions: all applied snapshots less those
        // of the title bar.
        const int titles = view.titleBarShown().applied();
        int others = view.snapshotsApplied() - titles;
        QTest::keyClicks(host.view->subjectField(), QStringLiteral("Plan"));
        // "Plan" is four keystrokes, hence four applications of the title bar, one for each
        // letter.
        QCOMPARE(view.titleBarShown().applied(), titles + 4);
        QCOMPARE(view.snapshotsApplied() - view.titleBarShown().applied(), others);
        QCOMPARE(view.titleBarShown().last()->title, QStringLiteral("Plan — Yeni mail"));

        wait(host.model->send());
        QVERIFY(host.model->undoing());
        // Read anew after the countdown has started, because showing the undo bar at 30 was itself
        // an application and must not count as a tick.
        const int ticks = view.undoBarShown().applied();
        others = view.snapshotsApplied() - ticks;
        // One application of the undo bar a tick (a loaded machine may have ticked more than once).
        const auto left = [&] { return host.model->undoBar().secondsLeft; };
        // With 27 seconds left, three ticks have passed and the bar must stand at ticks + 30 - 27,
        // three more than before. The first condition is needed because at 30 the equation already
        // holds without any tick.
        QTRY_VERIFY(left() < 30 && view.undoBarShown().applied() == ticks + 30 - left());
        QCOMPARE(view.snapshotsApplied() - view.undoBarShown().applied(), others);
        QCOMPARE(host.view->findChild<QLabel *>(QStringLiteral("compose-undo-text"))->text(),
                 QStringLiteral("Mail %1 sn içinde gönderilecek").arg(left()));
        // Ends the countdown before the host goes away, so that no mail stays registered in
        // PendingSends for the tests that follow.
        host.model->undo();
    }

    // Names with commas, quotes and encoded words, from a mail synced from the server: the reply
    // goes to the sender, the reply to all also to the others, each name whole in the headers.
    void replyAndReplyAllToNamesWithCommas_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("recipients");
        QTest::addColumn<QStringList>("cc");
        QTest::newRow("reply") << false << QStringList{"mehmet@example.com"} << QStringList{};
        QTest::newRow("reply to all")
            << true << QStringList{"mehmet@example.com", "zeynep@example.com", "ali@example.com", "can@example.com"}
            << QStringList{"Demir, Zeynep|zeynep@example.com", "Öztürk, Ali|ali@example.com", "Can \"Cano\" Er|can@example.com"};
    }
    void replyAndReplyAllToNamesWithCommas()
    {
        QFETCH(bool, all);
        QFETCH(QStringList, recipients);
        QFETCH(QStringList, cc);
        // The row's tag makes the subject differ from row to row, since the mail of the first row
        // is still in the INBOX when the second one runs.
        const QString subject = QStringLiteral("Toplanti ") + QString::fromLatin1(QTest::currentDataTag());
        // The Message-ID is built from the tag too, with its blanks replaced: "reply to all"
        // becomes "reply-to-all", as a message id may not contain blanks.
        const MailItem question = synced(
            "From: \"Kaya, Mehmet\" <mehmet@example.com>\r\n"
            "To: \"Yılmaz, Ayşe\" <ayse@example.com>, \"Demir, Zeynep\" <zeynep@example.com>\r\n"
            "Cc: =?utf-8?B?w5Z6dMO8cmssIEFsaQ==?= <ali@example.com>, \"Can \\\"Cano\\\" Er\" <can@example.com>\r\n"
            "Subject: " + subject.toUtf8() + "\r\nMessage-ID: <" + QByteArray(QTest::currentDataTag()).replace(' ', '-') +
                "@example.com>\r\n\r\nSaat kaçta?\r\n",
            subject);
        QVERIFY(question.id);
        ComposeOpening opening;
        opening.replyTo = question;
        opening.replyAll = all;
        ComposeViewModel model(*rig->state, services, opening);
        QCOMPARE(model.to(), QStringLiteral("\"Kaya, Mehmet\" <mehmet@example.com>"));
        typeBody(&model, QStringLiteral("Saat onda."));
        QStringList got;
        const std::optional<MimeMessage> sent = sentMessage(model, &got);
        QVERIFY(sent);
        QCOMPARE(got, recipients);
        QCOMPARE(named(sent->to()), QStringList{QStringLiteral("Kaya, Mehmet|mehmet@example.com")});
        QCOMPARE(named(sent->cc()), cc);
    }

    // A reply to a mail with Reply-To goes there, and its References hold the whole chain.
    void replyFollowsReplyToAndTheChain()
    {
        const MailItem question = synced(
            "From: \"Kaya, Mehmet\" <mehmet@example.com>\r\nTo: ayse@example.com\r\n"
            "Reply-To: \"Destek, Ekibi\" <destek@example.com>\r\nSubject: Re: Ariza kaydi\r\n"
            "Message-ID: <c@example.com>\r\nIn-Reply-To: <b@example.com>\r\nReferences: <a@example.com>\r\n <b@example.com>\r\n\r\n"
            "Kaydınız açıldı.\r\n",
            QStringLiteral("Re: Ariza kaydi"));
        QVERIFY(question.id);
        ComposeOpening opening;
        opening.replyTo = question;
        ComposeViewModel model(*rig->state, services, opening);
        typeBody(&model, QStringLiteral("Teşekkürler."));
        QStringList got;
        const std::optional<MimeMessage> sent = sentMessage(model, &got);
        QVERIFY(sent);
        // The sender from the From header is absent here: Reply-To replaces that address and is
        // not added to it.
        QCOMPARE(got, QStringList{QStringLiteral("destek@example.com")});
        QCOMPARE(named(sent->to()), QStringList{QStringLiteral("Destek, Ekibi|destek@example.com")});
        QCOMPARE(sent->inReplyTo(), QStringLiteral("<c@example.com>"));
        QCOMPARE(sent->references().simplified(), QStringLiteral("<a@example.com> <b@example.com> <c@example.com>"));
    }

    // The same person picked twice in the address book is one address in the header.
    void pickedTwiceIsSentOnce()
    {
        // What the address book returns each time it is opened, in the quoted form that keeps the
        // comma inside the name.
        services.recipientsAnswer = QStringList{Recipient{QStringLiteral("Kaya, Mehmet"), QStringLiteral("mehmet@example.com")}.address()};
        ComposeViewModel model(*rig->state, services, {});
        model.setSubject(QStringLiteral("Davet"));
        // The first pick fills the empty row; the second returns the same address and must leave
        // the row as it is.
        wait(model.pickFor(ComposeViewModel::AddressRow::to));
        wait(model.pickFor(ComposeViewModel::AddressRow::to));
        QCOMPARE(model.to(), QStringLiteral("\"Kaya, Mehmet\" <mehmet@example.com>"));
        const std::optional<MimeMessage> sent = sentMessage(model);
        QVERIFY(sent);
        QCOMPARE(named(sent->to()), QStringList{QStringLiteral("Kaya, Mehmet|mehmet@example.com")});
    }

    // What the writer sees is what arrives: blanks and tabs in the HTML, list marks, quote marks
    // and link addresses in the text part, and a text file that says its charset.
    void spacingAndTextPartArrive()
    {
        ComposeViewModel model(*rig->state, services, {});
        model.setTo(QStringLiteral("mehmet@example.com"));
        model.setSubject(QStringLiteral("Biçim"));
        // In a delta, the format of a line sits on the newline that ends it, so "madde" carries no
        // attributes and the "\n" after it makes it a list item. Links, in contrast, are
        // attributes of the text itself.
        model.controller()->restore(Delta{
            {QStringLiteral("  başta iki, ara   üç\tsekme\n"), {}},
            {QStringLiteral("madde"), {}}, {QStringLiteral("\n"), {{delta::list(), QStringLiteral("bullet")}}},
            {QStringLiteral("bir"), {}}, {QStringLiteral("\n"), {{delta::list(), QStringLiteral("ordered")}}},
            {QStringLiteral("iki"), {}}, {QStringLiteral("\n"), {{delta::list(), QStringLiteral("ordered")}}},
            {QStringLiteral("alıntı"), {}}, {QStringLiteral("\n"), {{delta::blockquote(), true}}},
            {QStringLiteral("sitemiz"), {{delta::link(), QStringLiteral("https://ornek.example.com/")}}},
            {QStringLiteral(" ve "), {}},
            {QStringLiteral("https://b.example.com/"), {{delta::link(), QStringLiteral("https://b.example.com/")}}},
            {QStringLiteral("\n"), {}}});
        QVERIFY(model.addAttachment(QStringLiteral("notlar.txt"), QStringLiteral("çay\n").toUtf8()));
        smtp->clear();
        const std::optional<MimeMessage> sent = sentMessage(model);
        QVERIFY(sent);
        const QString text = sent->textBody().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Consecutive ordered lines are numbered 1 and 2. A link whose text differs from its
        // target gets the address in angle brackets, while one whose text is the address is
        // written only once.
        QVERIFY2(text.startsWith(QStringLiteral("  başta iki, ara   üç\tsekme\n- madde\n1. bir\n2. iki\n> alıntı\n"
                                                "sitemiz <https://ornek.example.com/> ve https://b.example.com/")),
                 qPrintable(text));
        const QString html = sent->htmlBody();
        // HTML collapses runs of blanks. The two leading ones become two &nbsp;, the three before
        // "üç" one plain blank and two &nbsp;, and the tab is kept by a span with white-space:
        // pre.
        QVERIFY2(html.contains(QStringLiteral("&nbsp;&nbsp;başta iki, ara &nbsp;&nbsp;üç<span style=\"white-space: pre\">\t</span>sekme")),
                 qPrintable(html));
        // Looks at the raw bytes, because the check is about the header as written, including its
        // folding into three lines.
        QVERIFY(smtp->messages().value(0).data.contains("Content-Type: text/plain;\r\n charset=\"utf-8\";\r\n name=\"notlar.txt\""));
    }

    // Goes through the checks one after another: a recipient must exist, each address must be
    // valid, an empty subject is confirmed, and only then does the delay decide between a
    // countdown and sending at once.
    void checksBeforeSending()
    {
        setDelay(QStringLiteral("0"));
        auto model = newMail();
        // A To row of blanks counts as empty, and the address in Cc does not make up for it.
        model->setTo(QStringLiteral("   "));
        model->setCc(QStringLiteral("cc@example.com"));
        wait(model->send());
        QCOMPARE(model->error(), QStringLiteral("En az bir alıcı girin"));

        // An address the server would refuse stops the send before any countdown.
        setDelay(QStringLiteral("5"));
        // The unquoted comma in the first row splits the entry, so the error names "Kaya", the
        // piece without an address. The second row holds only a separator and counts as empty; the
        // third shows that Cc is checked as well.
        for (const auto &[to, cc, error] : {std::tuple{"Kaya, Mehmet <mehmet@example.com>", "", "Geçersiz adres: Kaya"},
                                             std::tuple{" ; ", "", "En az bir alıcı girin"},
                                             std::tuple{"mehmet@example.com", "ali", "Geçersiz adres: ali"}}) {
            model->setTo(QString::fromUtf8(to));
            model->setCc(QString::fromUtf8(cc));
            wait(model->send());
            QCOMPARE(model->error(), QString::fromUtf8(error));
            QVERIFY(!model->undoing());
        }
        model->setCc(QString());
        setDelay(QStringLiteral("0"));

        // Refusing the question must end the send quietly, with neither a countdown nor a
        // delivery; accepting it further down lets the same model go out.
        services.confirmAnswer = false;
        auto blank = newMail({});
        blank->setSubject(QStringLiteral("  "));
        wait(blank->send());
        // The list is never emptied, so a count of one also requires that no test before this one
        // led to a question.
        QCOMPARE(services.questions.size(), 1);
        QCOMPARE(services.questions[0].key, QStringLiteral("compose-empty-subject"));
        QCOMPARE(services.questions[0].acceptText, QStringLiteral("Gönder"));
        QVERIFY(!blank->undoing() && !blank->sending());
        QVERIFY(smtp->messages().isEmpty());
        services.confirmAnswer = true;
        setDelay(QStringLiteral("-3")); // below 1: at once, without a countdown
        wait(blank->send());
        QCOMPARE(smtp->messages().size(), 1);

        setDelay(QStringLiteral("on"));
        auto later = newMail();
        wait(later->send());
        QCOMPARE(later->undoBar().secondsAtStart, 10); // not a number: 10
        // Stops the countdown of 10, so that it does not run on after the test.
        later->undo();
    }

    void failedSendKeepsTheComposer()
    {
        setDelay(QStringLiteral("0"));
        // The server turns this recipient down during the SMTP dialogue, so the composer's own
        // checks pass and the failure arises only in the delivery.
        smtp->setRefusedRecipients({QStringLiteral("mehmet@example.com")});
        auto model = newMail();
        QVERIFY(model->addAttachment(QStringLiteral("a.txt"), "a"));
        wait(model->send());
        // The peer outlives the test and init() does not lift the refusal, so it is withdrawn
        // here, right after the send that needed it.
        smtp->setRefusedRecipients({});
        QVERIFY2(model->error().startsWith(QStringLiteral("Gönderilemedi: ")), qPrintable(model->error()));
        QCOMPARE(model->attachments().size(), 1);
        QVERIFY(!model->sending());
        wait(model->send()); // a second send works
        // The refused attempt left no message at the peer, so the one counted here is from the
        // second send.
        QCOMPARE(smtp->messages().size(), 1);
    }

    // SMTP took the mail and the Sent folder refused its copy: the send counts as done (nothing
    // goes again) and the user reads why the copy is missing, in the window's error bar.
    void sentCopyRefusedIsTold()
    {
        setDelay(QStringLiteral("0"));
        // The Sent folder's row names a mailbox the server does not have: its APPEND is refused.
        rig->db->db().exec(QStringLiteral("UPDATE folders SET path = 'Yok/Sent' WHERE role = 'sent'"));
        auto model = newMail();
        QSignalSpy sent(model.get(), &ComposeViewModel::sent);
        wait(model->send());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(model->error(), QString());
        const QString note = model->sentNote();
        // The fixed part of the note is 68 characters long, so a length above 70 shows that a
        // reason follows it, without tying the test to its wording.
        QVERIFY2(note.startsWith(QStringLiteral("Mail gönderildi, ancak Gönderilmiş klasörüne kopyası kaydedilemedi: ")) &&
                     note.size() > 70,
                 qPrintable(note));
        QCOMPARE(rig->state->bars().error().value_or(QString()), note);
        // Sending again from a composer whose mail has gone must do nothing; the peer still holds
        // one message.
        wait(model->send());
        QCOMPARE(smtp->messages().size(), 1);
    }

    void mailAtTheAttachmentLimit()
    {
        setDelay(QStringLiteral("0"));
        auto model = newMail();
        // Together with the 1000 bytes of the second file this is exactly the limit, so both files
        // must be accepted: the limit itself is still allowed.
        QByteArray big(ComposeViewModel::kAttachmentLimit - 1000, '\0');
        // Marks the start of each block of 4096 bytes with its number. The mark repeats after 256
        // blocks, or 1 MiB, so neighbouring blocks that changed places would show in the final
        // comparison.
        for (qsizetype i = 0; i < big.size(); i += 4096)
            big[i] = char(i / 4096);
        QVERIFY(model->addAttachment(QStringLiteral("büyük.bin"), big));
        QVERIFY(model->addAttachment(QStringLiteral("son.txt"), QByteArray(1000, 's')));
        QCOMPARE(model->footer().attachmentSummary, QStringLiteral("2 ek · 25.0 MB / 25 MB"));
        QSignalSpy sent(model.get(), &ComposeViewModel::sent);
        // Base64 makes the attachments about a third larger, and without a delay this wait covers
        // the building and the whole transfer, hence the longer limit.
        wait(model->send(), std::chrono::minutes(3));
        QCOMPARE(model->error(), QString());
        QCOMPARE(sent.size(), 1);
        const QList<SmtpPeer::Message> received = smtp->messages();
        QCOMPARE(received.size(), 1);
        const std::optional<MimeMessage> mime = MimeMessage::parse(received[0].data);
        // Index 2 is the first attachment, after the plain text and the HTML.
        QCOMPARE(mime->partContent(mime->parts().value(2).section), big);
    }

    // Quitting settles the mails in their undo delay: they go out, none is dropped.
    void quittingDuringTheCountdownSends()
    {
        // Far longer than the test waits anywhere, so a mail that arrives was sent by settling and
        // not by its countdown running out.
        setDelay(QStringLiteral("600"));
        auto first = newMail();
        auto second = newMail();
        second->setTo(QStringLiteral("zeynep@example.com"));
        wait(first->send());
        wait(second->send());
        QCOMPARE(PendingSends::instance().counting(), 2);
        QSignalSpy changes(&PendingSends::instance(), &PendingSends::changed);
        // settle() finishes only when the deliveries are over, so the registry is empty and both
        // messages are at the server without any polling.
        wait(PendingSends::instance().settle());
        QVERIFY(!PendingSends::instance().any());
        // At least two signals for each of the two mails on average; the exact number is left
        // open.
        QVERIFY(changes.size() >= 4);
        QCOMPARE(smtp->messages().size(), 2);

        // Closing the main window during a countdown of its composer: the mail goes, then the
        // window closes.
        {
            MainWindow window(*rig->state);
            applyTheme(&window, buildTheme(Brightness::light));
            window.resize(1200, 860);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Not awaited: the test goes on as soon as the composer has appeared in the window.
            fireAndForget(window.openCompose(&window, ComposeRequest{}), QStringLiteral("Yeni mail"));
            QTRY_VERIFY(window.findChild<ComposeView *>());
            ComposeViewModel *composer = window.findChild<ComposeView *>()->model();
            composer->setTo(QStringLiteral("kapanis@example.com"));
            composer->setSubject(QStringLiteral("Kapanırken"));
            wait(composer->send());
            QVERIFY(composer->undoing());
            // The window refuses this close because a mail is still counting down. It sends the
            // mail and then closes by itself, which the two polled checks below wait for.
            QVERIFY(!window.close()); // not yet
            QTRY_COMPARE_WITH_TIMEOUT(smtp->messages().size(), 3, 20000);
            QTRY_VERIFY(!window.isVisible());
        }

        // A composer closed during its countdown sends nothing.
        auto closed = newMail();
        wait(closed->send());
        // Unlike closing the main window, closing the composer drops its mail from PendingSends,
        // so the settle() below finds nothing to send and the count stays at 3.
        closed->close();
        QVERIFY(!PendingSends::instance().any());
        wait(PendingSends::instance().settle());
        QCOMPARE(smtp->messages().size(), 3);
    }
};

QTEST_MAIN(TestUiComposeSend)
#include "test_ui_compose_send.moc"
