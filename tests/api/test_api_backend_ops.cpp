// The service backend's sessions and mail operations against the fake service: sign-in and
// out, bodies and attachments, flags, moves, deletion, sending and the server search; and the
// fake's request counts and scripts that other tests read.
#include "core/json.h"
#include "mail/mail_service_exception.h"
#include "support/statements_on.h"
#include "test_api_backend_fixture.h"

namespace {

// Drives ApiBackend against the fake service and compares three places after each operation: what
// the service received, what the local store holds and what the caller was told. Most tests sign
// in by writing a token to the secure store, add messages on the service and sync, because the
// operations start from locally stored mails and folders. Failures are scripted for the next
// request to a path, so a script has to be set just before the call it is meant for. The order of
// local and remote changes differs by operation: flags are written locally first, while moves and
// deletions wait for the service.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// The content is the letter a repeated, so the size is exact to the byte for the limit test and
// the base64 form is easy to know.
OutgoingAttachment file(const QString &name, qsizetype bytes)
{
    OutgoingAttachment a;
    a.filename = name;
    a.mime = QStringLiteral("application/octet-stream");
    a.data = QByteArray(bytes, 'a');
    return a;
}

} // namespace

class TestApiBackendOps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testtls::trustTestCa(); }

    void loginStoresTheTokenAndLogoutAlwaysForgetsIt()
    {
        BackendRig rig;
        const Json info = wait(rig.backend->login(rig.account, kPassword));
        QCOMPARE(json::text(info, "name"), QStringLiteral("Ayşe Yılmaz"));
        const QString key = QStringLiteral("api-token:ayse@tolvi.test");
        QVERIFY(rig.store.entries().contains(key));
        // Exactly one live token, the same as the stored one: the login left no other session
        // behind on the service.
        QCOMPARE(rig.service.liveTokens(), QStringList({rig.store.entries().value(key)}));
        const Json body = *json::parse(rig.service.lastRequest(QStringLiteral("/auth/login"))->body);
        // Unlike the key, the request carries the address as the account spells it.
        QCOMPARE(json::text(body, "email"), kUser);
        QCOMPARE(wait(rig.backend->token(rig.account)), rig.store.entries().value(key));

        wait(rig.backend->logout(rig.account));
        QVERIFY(rig.store.entries().isEmpty());
        QVERIFY(rig.service.liveTokens().isEmpty());

        // Without a token and with a failing service: no failure, and the key is gone.
        wait(rig.backend->logout(rig.account));
        // The one request belongs to the first logout. The second had no token to end and sent
        // nothing.
        QCOMPARE(rig.service.count(QStringLiteral("/auth/logout")), 1);
        // Puts a token back, since without one the logout would send no request and the script
        // below would not be used.
        rig.signIn();
        FakeResponse drop;
        drop.drop = true;
        rig.service.scriptNext(QStringLiteral("/auth/logout"), drop);
        // wait passes on an exception from the task, so reaching the next line shows that logout
        // kept the failure to itself.
        wait(rig.backend->logout(rig.account));
        QVERIFY(rig.store.entries().isEmpty());
    }

    void loginFailuresStoreNothing_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("geoBlocked");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // The columns after the credentials are the block switch and the status and code the
        // exception must carry.
        QTest::newRow("wrong password") << kUser << "yanlış" << false << 401 << "invalid_credentials";
        QTest::newRow("not hosted") << "biri@baska.example" << kPassword << false << 404 << "not_hosted";
        QTest::newRow("empty password") << kUser << "" << false << 400 << "invalid_input";
        // The password is right here; the block alone has to refuse the login.
        QTest::newRow("geo blocked") << kUser << kPassword << true << 403 << "geo_blocked";
    }

    void loginFailuresStoreNothing()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, geoBlocked);
        QFETCH(int, status);
        QFETCH(QString, code);
        BackendRig rig;
        rig.service.setGeoBlocked(geoBlocked);
        // A copy, so that the row's address goes into the request while the rig's stored account
        // stays as it is.
        Account account = rig.account;
        account.email = email;
        const auto failure = apiFailure(rig.backend->login(account, password));
        QVERIFY(failure);
        QCOMPARE(failure->status(), status);
        QCOMPARE(failure->code(), code);
        // Must hold for the not_hosted row and be false for the other codes.
        QCOMPARE(failure->notHosted(), code == QLatin1String("not_hosted"));
        QVERIFY(rig.store.entries().isEmpty());
    }

    void loginLocksAfterRepeatedFailuresAndRefusesHalfAnswers()
    {
        BackendRig rig;
        rig.service.setMaxLoginAttempts(2);
        // With the limit at 2, both wrong passwords still get the ordinary refusal; the lock shows
        // at the third attempt.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(apiFailure(rig.backend->login(rig.account, QStringLiteral("x")))->code(),
                     QStringLiteral("invalid_credentials"));
        // The right password is refused too, so the lock does not depend on what is sent.
        QCOMPARE(apiFailure(rig.backend->login(rig.account, kPassword))->code(), QStringLiteral("too_many_attempts"));

        // A second rig with its own service, because the first one is locked by now.
        BackendRig half;
        // Takes "account" out of an otherwise good answer. The login must refuse it as malformed
        // and must not have stored a token by then.
        half.service.editNext(QStringLiteral("/auth/login"), [](Json &answer) { answer.erase("account"); });
        QVERIFY_THROWS_EXCEPTION(ApiFormatException, wait(half.backend->login(half.account, kPassword)));
        QVERIFY(half.store.entries().isEmpty());
    }

    void bodyAndAttachmentAreFetchedOnDemand()
    {
        BackendRig rig;
        rig.signIn();
        FakeTolviService::Message m = FakeTolviService::Message::simple(QStringLiteral("Fatura"));
        m.html = QStringLiteral("<p>Fatura ekte</p>");
        m.text = QStringLiteral("Fatura ekte.\nSaygılar");
        // Two attachments: an ordinary file, and an image marked inline with a content id.
        m.attachments = {{QStringLiteral("2"), QStringLiteral("fatura.pdf"), QStringLiteral("application/pdf"),
                          QByteArray("%PDF-1.4 içerik"), false, {}},
                         {QStringLiteral("3"), QStringLiteral("logo.png"), QStringLiteral("image/png"), QByteArray("png"),
                          true, QStringLiteral("logo@x")}};
        rig.service.addMessage(kUser, QStringLiteral("INBOX"), m);
        rig.sync();
        const MailItem listed = *rig.localMail(QStringLiteral("INBOX"), 1);
        // A sync stores the mail without its body; ensureBody fetches that later.
        QVERIFY(!listed.hasBody);

        const MailItem full = *wait(rig.backend->ensureBody(listed));
        QVERIFY(full.hasBody);
        QCOMPARE(full.bodyHtml, m.html);
        QCOMPARE(full.bodyText, m.text);
        QCOMPARE(full.attachments.size(), 2);
        // files() leaves the inline logo out, so it gives 1 where attachments holds 2.
        QCOMPARE(full.files().size(), 1);
        QCOMPARE(full.attachments[1].cid, QStringLiteral("logo@x"));
        QVERIFY(full.hasAttachments);
        QCOMPARE(rig.service.lastRequest(QStringLiteral("/message"))->queryValue(QStringLiteral("folder")),
                 QStringLiteral("INBOX"));

        // Held bodies are not fetched again.
        wait(rig.backend->ensureBody(full));
        // The mail passed in already has its body, so the count stays at the one request made
        // before.
        QCOMPARE(rig.service.count(QStringLiteral("/message")), 1);

        QCOMPARE(wait(rig.backend->attachment(full, full.attachments[0])), QByteArray("%PDF-1.4 içerik"));

        // A mail whose folder row is gone: no request, 404 for the attachment.
        MailItem orphan = full;
        // No folder has this id, so the backend cannot find the path it would have to ask for.
        orphan.folderId = 99999;
        // Cleared so that ensureBody cannot return early on a held body and has to look the folder
        // up.
        orphan.hasBody = false;
        // ensureBody hands the mail back instead of failing, while attachment, which has no bytes
        // to give, must throw.
        QCOMPARE(wait(rig.backend->ensureBody(orphan))->id, orphan.id);
        const auto missing = apiFailure(rig.backend->attachment(orphan, full.attachments[0]));
        QVERIFY(missing);
        QCOMPARE(missing->status(), 404);
        QCOMPARE(missing->code(), QStringLiteral("not_found"));
        QCOMPARE(missing->message(), QStringLiteral("İleti bulunamadı"));
        QCOMPARE(rig.service.count(QStringLiteral("/message")), 1);
    }

    void flagsChangeLocallyFirst()
    {
        BackendRig rig;
        rig.signIn();
        rig.addMessages(QStringLiteral("INBOX"), 1);
        rig.sync();
        // This copy is not refreshed by the calls below, so it goes on saying unseen and
        // unflagged. What counts is read from the service or the store.
        const MailItem mail = *rig.localMail(QStringLiteral("INBOX"), 1);

        wait(rig.backend->setSeen(mail, true));
        wait(rig.backend->setFlagged(mail, true));
        // One message was added, so the 1 is its UID as a key, not a position in a list.
        QCOMPARE(rig.service.folder(kUser, QStringLiteral("INBOX"))->messages[1].flags,
                 QStringList({QStringLiteral("\\Seen"), QStringLiteral("\\Flagged")}));
        wait(rig.backend->setSeen(mail, false));
        const Json body = *json::parse(rig.service.lastRequest(QStringLiteral("/messages/flags"))->body);
        // Both lists are sent even when one is empty, and the text comparison fixes the order of
        // the keys.
        QCOMPARE(json::dump(body), QStringLiteral("{\"folder\":\"INBOX\",\"uids\":[1],\"add\":[],\"remove\":[\"\\\\Seen\"]}"));

        // The service fails: the local change stays and the failure reaches the caller.
        rig.service.scriptNext(QStringLiteral("/messages/flags"), FakeResponse::json("{}", 500));
        QVERIFY(apiFailure(rig.backend->setFlagged(mail, false)));
        // The flag was set to true further up, so false here can only come from the call that
        // failed.
        QVERIFY(!rig.db->mail(mail.id)->flagged);
    }

    void moveAndDeleteRemoveTheRowOnlyAfterTheService()
    {
        BackendRig rig;
        rig.signIn();
        rig.addMessages(QStringLiteral("INBOX"), 3);
        rig.sync();
        // The folder rows come from the sync above; before it there would be nothing to
        // dereference.
        const MailFolder sent = *rig.db->folder(rig.folderId(QStringLiteral("Sent")));
        const MailFolder inbox = *rig.db->folder(rig.folderId(QStringLiteral("INBOX")));

        const MailItem first = *rig.localMail(QStringLiteral("INBOX"), 1);
        wait(rig.backend->moveTo(first, inbox)); // its own folder: nothing happens
        QCOMPARE(rig.service.count(QStringLiteral("/messages/move")), 0);
        wait(rig.backend->moveTo(first, sent));
        // The row leaves INBOX as soon as the service has accepted the move.
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")), QList<qint64>({2, 3}));
        QCOMPARE(rig.service.folder(kUser, QStringLiteral("Sent"))->messages.size(), 1);
        rig.sync();
        // The moved mail appears in the local Sent folder after a sync, not through the move
        // itself.
        QCOMPARE(rig.localUids(QStringLiteral("Sent")).size(), 1);

        const MailItem second = *rig.localMail(QStringLiteral("INBOX"), 2);
        wait(rig.backend->moveToTrash(second));
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")), QList<qint64>({3}));
        QCOMPARE(rig.service.folder(kUser, QStringLiteral("Trash"))->messages.size(), 1);

        const MailItem third = *rig.localMail(QStringLiteral("INBOX"), 3);
        // moveToTrash goes through the delete path, not the move path, so the failure is scripted
        // there.
        rig.service.scriptNext(QStringLiteral("/messages/delete"), FakeResponse::json("{\"error\":\"busy\"}", 503));
        QCOMPARE(apiFailure(rig.backend->moveToTrash(third))->code(), QStringLiteral("busy"));
        rig.service.scriptNext(QStringLiteral("/messages/move"), FakeResponse::json("{}", 500));
        QVERIFY(apiFailure(rig.backend->moveTo(third, sent)));
        // After a failed deletion and a failed move the row is still here, so the user can try
        // again.
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")), QList<qint64>({3}));

        // A folder of another account is refused before any request.
        MailFolder foreign = sent;
        foreign.accountId = *rig.account.id + 1;
        QCOMPARE(failureTextOf(rig.backend->moveTo(third, foreign)), MailServiceException::otherAccountsFolder().message());
        // The two are the successful move to Sent and the scripted failure. Neither the move to
        // the mail's own folder nor the refused one added a request.
        QCOMPARE(rig.service.count(QStringLiteral("/messages/move")), 2);

        // An account without a stored row: the text the IMAP backend gives too, and no request.
        Account unsaved = rig.account;
        // Without an id there are no rows to sync into, so the backend must refuse before it asks
        // the service.
        unsaved.id.reset();
        const int before = rig.service.requests().size();
        QCOMPARE(failureTextOf(rig.backend->syncAccount(unsaved, {})), MailServiceException::accountNotStored().message());
        QCOMPARE(rig.service.requests().size(), before);
    }

    void sendBuildsTheBodyAndMarksReplies()
    {
        BackendRig rig;
        rig.signIn();
        FakeTolviService::Message m = FakeTolviService::Message::simple(QStringLiteral("Soru"));
        // The source's own references, which the reply has to pass on so that the thread holds
        // together.
        m.fields["references"] = "<a@x> <b@x>";
        rig.service.addMessage(kUser, QStringLiteral("INBOX"), m);
        rig.sync();
        const MailItem source = *rig.localMail(QStringLiteral("INBOX"), 1);

        Outgoing reply;
        reply.account = rig.account;
        reply.to = QStringLiteral("Ali <ali@ornek.com>; veli@ornek.com");
        reply.subject = QStringLiteral("Ynt: Soru");
        reply.text = QStringLiteral("Cevap");
        reply.attachments = {file(QStringLiteral("a.bin"), 3)};
        reply.source = source;
        // Kept in an optional so that the watch can be ended right after the send; later
        // statements of this test on the same database are then not recorded.
        std::optional<WindowWritesOn> windowWrites(std::in_place, *rig.db);
        wait(rig.backend->send(reply));
        QCOMPARE(windowWrites->statements(), QStringList()); // marked on the writer's window lane
        windowWrites.reset();

        const Json body = rig.service.sent().first();
        // cc, bcc and html were not set on the reply, yet their keys are sent.
        QCOMPARE(keysOf(body), QStringList({"from_email", "from_name", "to", "cc", "bcc", "subject", "text", "html",
                                            "attachments", "reply"}));
        QCOMPARE(json::text(body, "from_name"), QStringLiteral("Ayşe Yılmaz"));
        // The recipient line goes out as typed, names and semicolon included; the client does not
        // split it.
        QCOMPARE(json::text(body, "to"), reply.to);
        // Three bytes of a, 0x61 0x61 0x61, are "YWFh" in base64.
        QCOMPARE(json::dump(body["attachments"]),
                 QStringLiteral("[{\"filename\":\"a.bin\",\"mime\":\"application/octet-stream\",\"data\":\"YWFh\"}]"));
        QCOMPARE(keysOf(body["reply"]), QStringList({"folder", "uid", "message_id", "references", "forward"}));
        QCOMPARE(json::text(body["reply"], "folder"), QStringLiteral("INBOX"));
        QCOMPARE(json::text(body["reply"], "references"), QStringLiteral("<a@x> <b@x>"));
        QCOMPARE(json::text(body["reply"], "message_id"), source.messageId);
        // The send marks the source in the store itself, with no sync in between.
        QVERIFY(rig.db->mail(source.id)->answered);

        // A forward of a mail whose folder row is gone: folder null, source not marked.
        BackendRig fwd;
        fwd.signIn();
        fwd.addMessages(QStringLiteral("INBOX"), 1);
        fwd.sync();
        MailItem forwarded = *fwd.localMail(QStringLiteral("INBOX"), 1);
        Outgoing forward;
        forward.account = fwd.account;
        forward.source = forwarded;
        forward.forward = true;
        // Changes the copy inside the outgoing mail; the stored row and its folder stay, so the
        // check on answered can still read it.
        forward.source->folderId = 99999;
        wait(fwd.backend->send(forward));
        const Json fbody = fwd.service.sent().first();
        // The key is there with the value null, and the send goes through all the same.
        QVERIFY(fbody["reply"]["folder"].is_null());
        // Compared with a Json boolean, so a 1 or a text "true" would not pass.
        QVERIFY(fbody["reply"]["forward"] == Json(true));
        QVERIFY(!fwd.db->mail(forwarded.id)->answered);

        // Without a source there is no reply key.
        Outgoing plain;
        plain.account = rig.account;
        wait(rig.backend->send(plain));
        QVERIFY(!rig.service.sent().last().contains("reply"));

        // A reply out whose source the store refuses to mark: the send is not a failure, the
        // store's text says what was not kept, and the source stays unanswered.
        const MailItem again = *rig.localMail(QStringLiteral("INBOX"), 1);
        // The first reply marked this mail, so the mark is taken back, or the last check could not
        // tell the two sends apart. It has to run before the trigger exists, which would refuse
        // this update as well.
        rig.db->db().run(QStringLiteral("UPDATE mails SET is_answered = 0 WHERE id = ?"), {again.id});
        const QString refusal = QStringLiteral("veritabanı dolu (deneme)");
        // An ordinary trigger, not a TEMP one, is stored in the database file and so also applies
        // on the writer's own connection, where the mark is made. ABORT undoes the update and
        // hands the text over as the error.
        rig.db->db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF is_answered ON mails "
                                         "BEGIN SELECT RAISE(ABORT, '%1'); END;")
                              .arg(refusal));
        const int sentBefore = rig.service.sent().size();
        std::optional<QString> unmarked;
        try {
            wait(rig.backend->send(reply));
        } catch (const SentButNotMarkedException &e) {
            unmarked = e.message();
        }
        // The optional stays empty when nothing is thrown, so a send that hid the refusal fails
        // here too.
        QCOMPARE(unmarked, std::optional<QString>(refusal));
        // The mail went out exactly once more, so sending it again because of this exception would
        // deliver it twice.
        QCOMPARE(rig.service.sent().size(), sentBefore + 1);
        QVERIFY(!rig.db->mail(again.id)->answered);
    }

    void attachmentLimitIsCheckedBeforeAnyRequest()
    {
        BackendRig rig(std::chrono::seconds(120)); // the accepted send carries 25 MB
        rig.signIn();
        Outgoing out;
        out.account = rig.account;
        // 26,214,400 bytes is 25 times 1024 times 1024. The first file is 10 below that and the
        // second has 11, so the sum is 26,214,401, one byte over although neither file is too
        // large by itself.
        out.attachments = {file(QStringLiteral("a"), 26'214'400 - 10), file(QStringLiteral("b"), 11)};
        // Empties the record, so that the 0 below covers the send alone.
        rig.service.clearRequests();
        const auto refused = apiFailure(rig.backend->send(out));
        QVERIFY(refused);
        QCOMPARE(refused->status(), 413);
        QCOMPARE(refused->code(), QStringLiteral("attachment_too_large"));
        QCOMPARE(refused->message(), QStringLiteral("Eklerin toplamı 25 MB'ı geçemez."));
        // An empty path counts requests to every path, so nothing went out and the 413 was made by
        // the client.
        QCOMPARE(rig.service.count(QString()), 0);

        // One byte less gives exactly 26,214,400, which is still accepted: the limit itself is
        // allowed.
        out.attachments[1] = file(QStringLiteral("b"), 10);
        wait(rig.backend->send(out), std::chrono::seconds(150)); // beyond the client's own limit
        QCOMPARE(rig.service.sent().size(), 1);
    }

    // What the fake's request counts and scripted answers do, as the AI, translator and state
    // tests read them: an unknown token is refused, a script answers as many calls as asked and
    // then the service answers again, and every call is counted, so that a count of 0 there
    // means no request went out.
    void fakeServiceCountsAndScriptsRequests()
    {
        BackendRig rig;
        TolviApi &api = rig.backend->api();
        QCOMPARE(apiFailure(api.me(QStringLiteral("uydurma")))->status(), 401);
        const QString tok = rig.service.issueToken(kUser);
        QCOMPARE(json::text(wait(api.me(tok)), "email"), kUser);

        rig.service.scriptNext(QStringLiteral("/me"), FakeResponse::json("", 403), 2);
        QCOMPARE(apiFailure(api.me(tok))->status(), 403);
        QCOMPARE(apiFailure(api.me(tok))->status(), 403);
        QCOMPARE(json::text(wait(api.me(tok)), "email"), kUser);
        // This form also filters by method; the ones below count by path, over all paths and from
        // the table. They agree on 5 because every request here was a GET of /me.
        QCOMPARE(rig.service.count("GET", QStringLiteral("/me")), 5);
        QCOMPARE(rig.service.count(QStringLiteral("/me")), 5);
        QCOMPARE(rig.service.count(QString()), 5);
        QCOMPARE(rig.service.countsByPath().value(QStringLiteral("/me")), 5);
        rig.service.clearRequests();
        QCOMPARE(rig.service.count(QString()), 0);
    }

    // The window's state (and this backend with it) goes while a request is out: when the answer
    // comes, the store is left as it was.
    void stateGoneDuringServiceWaits_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("operation");
        QTest::newRow("move") << QStringLiteral("/messages/move") << QStringLiteral("move");
        QTest::newRow("trash") << QStringLiteral("/messages/delete") << QStringLiteral("trash");
        QTest::newRow("flag") << QStringLiteral("/messages/flags") << QStringLiteral("flag");
        QTest::newRow("reply") << QStringLiteral("/send") << QStringLiteral("reply");
        QTest::newRow("body") << QStringLiteral("/message") << QStringLiteral("body");
    }

    void stateGoneDuringServiceWaits()
    {
        QFETCH(QString, path);
        QFETCH(QString, operation);
        BackendRig rig;
        rig.signIn();
        rig.addMessages(QStringLiteral("INBOX"), 1);
        rig.sync();
        const MailItem mail = *rig.localMail(QStringLiteral("INBOX"), 1);
        const MailFolder sent = *rig.db->folder(rig.folderId(QStringLiteral("Sent")));
        // Holds the answer back, so that the backend can be destroyed while the request is still
        // open.
        rig.service.stallNext(path, 200);

        // A plain function that returns the operation's task, not a coroutine. As a coroutine it
        // would go on using its captures after this temporary lambda is gone.
        QCoro::Task<> task = [&]() -> QCoro::Task<> {
            if (operation == QLatin1String("move"))
                return rig.backend->moveTo(mail, sent);
            if (operation == QLatin1String("trash"))
                return rig.backend->moveToTrash(mail);
            if (operation == QLatin1String("flag"))
                return rig.backend->setFlagged(mail, true);
            // ensureBody yields a mail where the others yield nothing, so a small coroutine awaits
            // it and drops the value. It takes the task as a parameter, which lives in the
            // coroutine's frame, and captures nothing.
            if (operation == QLatin1String("body"))
                return [](QCoro::Task<std::optional<MailItem>> t) -> QCoro::Task<> { co_await std::move(t); }(
                           rig.backend->ensureBody(mail));
            Outgoing reply;
            reply.account = rig.account;
            reply.to = QStringLiteral("ali@ornek.com");
            reply.source = mail;
            return rig.backend->send(reply);
        }();
        // Turns the event loop until the service has seen the request; destroying the backend
        // earlier might test a call that had not got that far.
        QTRY_COMPARE(rig.service.count(path), 1);
        // Only the backend goes. The store, the writer and the service stay, so the mail can be
        // read afterwards.
        rig.backend.reset();
        // The task must still come to its end, without an exception, although its backend no
        // longer exists.
        wait(std::move(task));

        const std::optional<MailItem> after = rig.db->mail(mail.id);
        // For move and trash the row must still be there: it is removed after the answer, and by
        // then the backend was gone.
        QVERIFY(after);
        QVERIFY(!after->answered);
        QVERIFY(!after->hasBody);
        QCOMPARE(after->flagged, operation == QLatin1String("flag")); // written before the request
    }

    void searchStoresUnknownHitsAndSkipsUnknownFolders()
    {
        BackendRig rig;
        rig.signIn();
        rig.service.addMessage(kUser, QStringLiteral("INBOX"), FakeTolviService::Message::simple(QStringLiteral("Kira sözleşmesi")));
        rig.sync();
        const qint64 known = *rig.db->mailIdByUid(rig.folderId(QStringLiteral("INBOX")), 1);
        // Added after the sync, so the service knows this mail as UID 2 and the store does not.
        // The folder below is new to the store in the same way.
        rig.service.addMessage(kUser, QStringLiteral("INBOX"), FakeTolviService::Message::simple(QStringLiteral("Kira ödemesi")));
        rig.service.addFolder(kUser, QStringLiteral("Eski"), QStringLiteral("Eski"));
        rig.service.addMessage(kUser, QStringLiteral("Eski"), FakeTolviService::Message::simple(QStringLiteral("kira 2019")));
        rig.addMessages(QStringLiteral("Sent"), 1, QStringLiteral("Başka"));

        const QList<qint64> ids = wait(rig.backend->searchServer(rig.account, QStringLiteral("kira")));
        const auto request = rig.service.lastRequest(QStringLiteral("/search"));
        QCOMPARE(request->queryValue(QStringLiteral("q")), QStringLiteral("kira"));
        // Three subjects on the service contain the word. The one in Eski is left out, because the
        // store has no folder row to put it in.
        QCOMPARE(ids.size(), 2);
        // The mail already held is returned under its existing id, not stored a second time.
        QCOMPARE(ids[0], known);
        const MailItem hit = *rig.db->mail(ids[1]);
        QCOMPARE(hit.uid, 2);
        QCOMPARE(hit.subject, QStringLiteral("Kira ödemesi"));
        // Rows stored by a search carry this mark; the check below shows that a mail that came by
        // sync does not get it when a search finds it.
        QCOMPARE(hit.classifiedBy, QStringLiteral("arama"));
        QCOMPARE(rig.db->mail(known)->classifiedBy, QString());

        // Asked again, the stored hit keeps its id; the next sync finds it held already.
        QCOMPARE(wait(rig.backend->searchServer(rig.account, QStringLiteral("kira"))), ids);
        QVERIFY(!rig.sync().contains(ids[1]));
        // UID 2 is listed once, so the search and the sync after it share one row for the mail.
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")), QList<qint64>({1, 2}));
    }
};

// Makes a main with a core application and its event loop but no GUI, which is enough for the
// network calls. The moc file is included below because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestApiBackendOps)
#include "test_api_backend_ops.moc"
