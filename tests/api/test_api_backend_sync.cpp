// The service backend's cursor sync against the fake service: first and incremental pages,
// page limits, resets, malformed pages, quick syncs and the directory data.
#include "test_api_backend_fixture.h"

#include "core/json.h"
#include "model/contact.h"
#include "model/signature_item.h"

// Each test builds its own BackendRig, so nothing carries over between tests. The usual path is to
// sign in, change mailboxes on the fake service, sync, then compare the local database and the
// recorded requests. sync() runs a full sync and sync(true) a quick one; editNext and scriptNext
// must be called before the sync whose answer they alter.
class TestApiBackendSync : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test function, so the trust setup is done before
    // any rig connects.
    void initTestCase() { testtls::trustTestCa(); }

    void firstSyncStoresFoldersAndMessages()
    {
        // Three mails go to the inbox, one to the custom folder and two to the trash. Only the
        // first four may come back as stored ids.
        BackendRig rig;
        rig.signIn();
        rig.service.addFolder(kUser, QStringLiteral("Projeler/2024"), QStringLiteral("2024"));
        FakeTolviService::Message m = FakeTolviService::Message::simple(QStringLiteral("Teklif"), QStringLiteral("Ali@Ornek.com"));
        m.flags = {QStringLiteral("\\Seen"), QStringLiteral("\\Flagged")};
        rig.service.addMessage(kUser, QStringLiteral("INBOX"), m);
        rig.addMessages(QStringLiteral("INBOX"), 2);
        rig.addMessages(QStringLiteral("Projeler/2024"), 1);
        rig.addMessages(QStringLiteral("Trash"), 2);

        QStringList progress;
        // The callback gets one line per synced folder, built from the user and the folder's
        // display name, which is why "Projeler/2024" shows up as "2024".
        const QList<qint64> ids = wait(rig.backend->syncAccount(rig.account, [&](QString t) { progress << t; }));

        QCOMPARE(ids.size(), 4);
        // Folders are named as the sidebar names them.
        QCOMPARE(progress, QStringList({kUser + QStringLiteral(" · Gelen Kutusu"), kUser + QStringLiteral(" · Gönderilmiş"),
                                        kUser + QStringLiteral(" · 2024")}));
        // Trash is registered, never synced.
        QVERIFY(rig.folderId(QStringLiteral("Trash")) > 0);
        // The two mails in the trash exist on the service, so an empty local list shows the folder
        // was skipped, not that it had nothing to offer. The three requests are for the inbox,
        // Sent and the custom folder.
        QVERIFY(rig.localUids(QStringLiteral("Trash")).isEmpty());
        QCOMPARE(rig.service.count(QStringLiteral("/sync")), 3);
        QCOMPARE(rig.db->folder(rig.folderId(QStringLiteral("Projeler/2024")))->role, FolderRole::other);
        QCOMPARE(rig.db->folder(rig.folderId(QStringLiteral("INBOX")))->role, FolderRole::inbox);

        // A new folder's cursor is all zeros, a NULL UIDVALIDITY included.
        const FakeRequest first = rig.service.requests(QStringLiteral("/sync")).first();
        // Zeros are sent explicitly, so the first request has the same parameters as a later one.
        for (const char *key : {"uidvalidity", "modseq", "last_uid", "min_uid"})
            QCOMPARE(first.queryValue(QString::fromLatin1(key)), QStringLiteral("0"));

        // The hand-made message was added first and so has UID 1; the two filler mails follow as 2
        // and 3.
        const MailItem mail = *rig.localMail(QStringLiteral("INBOX"), 1);
        QCOMPARE(mail.subject, QStringLiteral("Teklif"));
        QCOMPARE(mail.fromEmail, QStringLiteral("ali@ornek.com"));
        // A synced mail already has its text, yet hasBody stays false.
        QVERIFY(mail.seen && mail.flagged && !mail.answered && !mail.hasBody);
        QCOMPARE(mail.bodyText, QStringLiteral("Merhaba"));

        // The stored cursor is what the next request sends back. With UIDs 1 to 3 stored, last_uid
        // is 3 and min_uid is 1, and modseq must equal the service's own counter or later flag
        // changes would be missed or repeated.
        const FolderState state = rig.db->folderState(rig.folderId(QStringLiteral("INBOX")));
        QCOMPARE(state.lastUid, 3);
        QCOMPARE(state.minUid, 1);
        QCOMPARE(state.uidValidity, std::optional<qint64>(1));
        QCOMPARE(state.modseq, rig.service.modseq(kUser));
        QCOMPARE(rig.lastError(), std::nullopt);
    }

    void incrementalPageAppliesAddedChangedAndPresent()
    {
        BackendRig rig;
        rig.signIn();
        rig.addMessages(QStringLiteral("INBOX"), 8);
        QCOMPARE(rig.sync().size(), 8);

        // The three edits exercise the three parts of a page: expunged mails are missing from
        // "present", the new flag appears in "changed", and the two new mails in "added". Of UIDs
        // 1 to 8, only 1, 2, 3 and 7 remain, and the new ones become 9 and 10.
        rig.service.expunge(kUser, QStringLiteral("INBOX"), {4, 5, 6, 8});
        rig.service.setFlags(kUser, QStringLiteral("INBOX"), 2, {QStringLiteral("\\Answered")});
        rig.addMessages(QStringLiteral("INBOX"), 2);
        const QList<qint64> ids = rig.sync();

        // Only newly stored mails are returned; the flag change on UID 2 is applied but not
        // reported.
        QCOMPARE(ids.size(), 2);
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")), QList<qint64>({1, 2, 3, 7, 9, 10}));
        QVERIFY(rig.localMail(QStringLiteral("INBOX"), 2)->answered);
        const FakeRequest sent = rig.service.requests(QStringLiteral("/sync")).at(2); // INBOX, Sent, INBOX
        QCOMPARE(sent.queryValue(QStringLiteral("folder")), QStringLiteral("INBOX"));
        // The request carries the cursor from the first sync, so last_uid is 8 even though that
        // mail is already gone from the service. UIDs are not handed out again, so the next ones
        // start at 9.
        QCOMPARE(sent.queryValue(QStringLiteral("min_uid")), QStringLiteral("1"));
        QCOMPARE(sent.queryValue(QStringLiteral("last_uid")), QStringLiteral("8"));
        QCOMPARE(rig.db->folderState(rig.folderId(QStringLiteral("INBOX"))).lastUid, 10);

        // Nothing changed: one more sync stores nothing new and keeps everything.
        QVERIFY(rig.sync().isEmpty());
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")), QList<qint64>({1, 2, 3, 7, 9, 10}));
    }

    void absentPresentDeletesNothing()
    {
        BackendRig rig;
        rig.signIn();
        rig.addMessages(QStringLiteral("INBOX"), 3);
        rig.sync();
        rig.service.expunge(kUser, QStringLiteral("INBOX"), {2});
        // Without "present" the page says nothing about which mails still exist, so UID 2 has to
        // stay although the service has expunged it. Treating a missing key like an empty set
        // would wipe the folder.
        rig.service.editNext(QStringLiteral("/sync"), [](Json &page) { page.erase("present"); });
        rig.sync(true);
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")), QList<qint64>({1, 2, 3}));
        // An explicit empty set does say that everything held is gone.
        rig.service.editNext(QStringLiteral("/sync"), [](Json &page) { page["present"] = ""; });
        // The service itself still holds UIDs 1 and 3; the local copies go purely because the page
        // says so.
        rig.sync(true);
        QVERIFY(rig.localUids(QStringLiteral("INBOX")).isEmpty());
    }

    void minUidIsTheSmallestAddedUid()
    {
        BackendRig rig;
        rig.signIn();
        // An empty first page leaves min_uid at 0, so no vanished-mail pass runs later.
        rig.sync();
        // The folder's local id exists only after a sync has registered it, which is why the empty
        // sync comes first.
        const qint64 inbox = rig.folderId(QStringLiteral("INBOX"));
        QCOMPARE(rig.db->folderState(inbox).minUid, 0);

        // Explicit UIDs start at 5, so the expected minimum can't be confused with a default of 0
        // or 1.
        for (qint64 uid : {5, 6, 7}) {
            FakeTolviService::Message m = FakeTolviService::Message::simple(QStringLiteral("x"));
            m.uid = uid;
            rig.service.addMessage(kUser, QStringLiteral("INBOX"), m);
        }
        // The service may list a page in any order.
        rig.service.editNext(QStringLiteral("/sync"), [](Json &page) {
            // Reversed, the page begins with 7. Taking the first entry as the minimum would store
            // 7 instead of 5.
            std::reverse(page["added"].begin(), page["added"].end());
        });
        rig.sync(true);
        QCOMPARE(rig.db->folderState(inbox).minUid, 5);

        // After a reset the service's min_uid counts, unless it is 0.
        rig.service.bumpUidValidity(kUser, QStringLiteral("INBOX"));
        // With the service's value forced to 0, the minimum has to come from the added mails
        // again, here 7, 6, 5, giving 5.
        rig.service.editNext(QStringLiteral("/sync"), [](Json &page) {
            page["min_uid"] = 0;
            std::reverse(page["added"].begin(), page["added"].end());
        });
        rig.sync(true);
        QCOMPARE(rig.db->folderState(inbox).minUid, 5);
    }

    // A page is stored in several transactions when it holds more than one's share of mails.
    void resetStartsTheFolderAgain_data()
    {
        QTest::addColumn<int>("messages");
        QTest::newRow("one transaction") << 4;
        // One mail is expunged before the reset, so 2 * kPageChunk + 4 are stored anew, which
        // reaches past the second full chunk.
        QTest::newRow("several transactions") << ApiBackend::kPageChunk * 2 + 5;
    }

    void resetStartsTheFolderAgain()
    {
        QFETCH(int, messages);
        BackendRig rig;
        rig.signIn();
        rig.addMessages(QStringLiteral("INBOX"), messages);
        rig.sync();
        // A local-only mark that a re-stored row no longer carries.
        const qint64 second = *rig.db->mailIdByUid(rig.folderId(QStringLiteral("INBOX")), 2);
        // The mark exists only in the local database, so it can vanish only if the row is deleted
        // and inserted again. An update in place would keep it and fail the check below.
        rig.db->setClassification(second, QStringLiteral("kural"), MailCategory::customer, true, false, {}, {});
        rig.service.expunge(kUser, QStringLiteral("INBOX"), {1});
        // The new UIDVALIDITY makes the old UIDs meaningless, so the folder is fetched again from
        // the start instead of from its cursor.
        rig.service.bumpUidValidity(kUser, QStringLiteral("INBOX"));

        const QList<qint64> ids = rig.sync();

        QList<qint64> kept;
        // UID 1 was expunged, so the expected list starts at 2; for four messages it is 2, 3, 4.
        for (qint64 uid = 2; uid <= messages; ++uid)
            kept << uid;
        QCOMPARE(int(ids.size()), messages - 1); // every mail stored anew, in the server's order
        QList<qint64> storedUids;
        for (qint64 id : ids)
            storedUids << rig.db->mail(id)->uid;
        // Order matters here as well as content: ids collected over several transactions must
        // still follow the server's order.
        QCOMPARE(storedUids, kept);
        QCOMPARE(rig.localMail(QStringLiteral("INBOX"), 2)->classifiedBy, QString());
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")), kept);
        const FolderState state = rig.db->folderState(rig.folderId(QStringLiteral("INBOX")));
        // UIDVALIDITY goes from 1 to 2 with the bump, and min_uid moves up to 2 because UID 1 is
        // no longer there.
        QCOMPARE(state.uidValidity, std::optional<qint64>(2));
        QCOMPARE(state.minUid, 2);
    }

    void pagesStopAfterTwentyAndContinueNextSync()
    {
        BackendRig rig;
        rig.signIn();
        // Without Sent, each /sync request counted below belongs to the inbox.
        rig.service.removeFolder(kUser, QStringLiteral("Sent"));
        rig.service.setMaxPageSize(2);
        rig.addMessages(QStringLiteral("INBOX"), 45);

        // Twenty pages of two mails store 40 of the 45. The cap ends the sync normally, with the
        // cursor at 40.
        QCOMPARE(rig.sync().size(), 40);
        QCOMPARE(rig.service.count(QStringLiteral("/sync")), 20);
        QCOMPARE(rig.db->folderState(rig.folderId(QStringLiteral("INBOX"))).lastUid, 40);

        QCOMPARE(rig.sync().size(), 5);
        // The remaining five mails need pages of 2, 2 and 1, so three more requests bring the
        // total from 20 to 23.
        QCOMPARE(rig.service.count(QStringLiteral("/sync")), 23);
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")).size(), 45);
    }

    void sparseMessagesStoreEmptyTexts()
    {
        // A sync page and a search hit that carry nothing but the message's key.
        BackendRig rig;
        rig.signIn();
        rig.addMessages(QStringLiteral("INBOX"), 1, QStringLiteral("kira"));
        const auto bare = [](Json &message) {
            Json kept = Json::object();
            // The contains check matters: on a non-const Json, reading a missing key with [] would
            // add it as null, and the message would no longer be bare.
            for (const char *key : {"uid", "folder"})
                if (message.contains(key))
                    kept[key] = message[key];
            message = kept;
        };
        rig.service.editNext(QStringLiteral("/sync"), [bare](Json &page) {
            for (Json &m : page["added"])
                bare(m);
        });
        QCOMPARE(rig.sync(true).size(), 1);
        // This second mail is not synced, so the search finds one mail that is already stored and
        // one that must be stored from its stripped hit.
        rig.addMessages(QStringLiteral("INBOX"), 1, QStringLiteral("kira"));
        rig.service.editNext(QStringLiteral("/search"), [bare](Json &answer) {
            for (Json &hit : answer["results"])
                bare(hit);
        });
        const QList<qint64> hits = wait(rig.backend->searchServer(rig.account, QStringLiteral("kira")));
        QCOMPARE(hits.size(), 2);

        for (qint64 id : hits) {
            // The raw row is read because an empty text and a SQL NULL look alike once they are in
            // a MailItem. The "NULL" fallback text makes a NULL column fail the isEmpty check.
            const Row row = *rig.db->db().queryOne(QStringLiteral("SELECT * FROM mails WHERE id = ?"), {id});
            for (const char *column : {"message_id", "in_reply_to", "from_name", "from_email", "to_list", "cc_list",
                                       "reply_to", "refs", "subject", "snippet", "body_text", "body_html"})
                QVERIFY2(row.text(QString::fromLatin1(column), QStringLiteral("NULL")).isEmpty(), column);
        }
        // The second hit is the one that came in through the search, and the mark on its row
        // records that.
        QCOMPARE(rig.db->mail(hits[1])->classifiedBy, QStringLiteral("arama"));
    }

    void malformedPageIsRolledBack_data()
    {
        QTest::addColumn<QString>("fault");
        // Each name is both the row's tag and the key for a branch in the test. A new name needs
        // its own branch there, as an unmatched one falls into the last else and is tested as
        // "page is a list".
        for (const char *fault : {"no added", "no changed", "added without uid", "change without flags",
                                  "last_uid as text", "no uidvalidity", "no modseq", "reset without min_uid",
                                  "present as number", "page is a list"})
            QTest::newRow(fault) << QString::fromLatin1(fault);
    }

    void malformedPageIsRolledBack()
    {
        QFETCH(QString, fault);
        BackendRig rig;
        rig.signIn();
        rig.addMessages(QStringLiteral("INBOX"), 3);
        rig.sync();
        const qint64 inbox = rig.folderId(QStringLiteral("INBOX"));
        const FolderState before = rig.db->folderState(inbox);
        // These edits give the page something in each part: a change for UID 1, a deletion of UID
        // 3 and the additions 4 and 5. Any part applied before the fault is noticed would
        // therefore show in the checks below.
        rig.service.setFlags(kUser, QStringLiteral("INBOX"), 1, {QStringLiteral("\\Flagged")});
        rig.service.expunge(kUser, QStringLiteral("INBOX"), {3});
        rig.addMessages(QStringLiteral("INBOX"), 2);

        // The lambda runs later, when the service answers, so it takes its own copy of the fault
        // name.
        rig.service.editNext(QStringLiteral("/sync"), [fault](Json &page) {
            if (fault == QLatin1String("no added"))
                page.erase("added");
            else if (fault == QLatin1String("no changed"))
                page.erase("changed");
            else if (fault == QLatin1String("added without uid"))
                page["added"][1].erase("uid"); // the first one is fine and must not stay
            else if (fault == QLatin1String("change without flags"))
                page["changed"][0].erase("flags");
            else if (fault == QLatin1String("last_uid as text"))
                page["last_uid"] = "5";
            else if (fault == QLatin1String("no uidvalidity"))
                page.erase("uidvalidity");
            else if (fault == QLatin1String("no modseq"))
                page.erase("modseq");
            else if (fault == QLatin1String("reset without min_uid")) {
                // Only a page marked as a reset has to carry min_uid, so the mark is set before
                // the key is removed.
                page["reset"] = true;
                page.erase("min_uid");
            } else if (fault == QLatin1String("present as number"))
                page["present"] = 3;
            else
                page = Json::array({page});
        });
        QVERIFY(!rig.service.folder(kUser, QStringLiteral("INBOX"))->messages.isEmpty());

        QString text;
        try {
            rig.sync(true);
            QFAIL("a malformed page must fail the sync");
        } catch (const ApiFormatException &e) {
            // Only ApiFormatException is caught; any other exception type leaves the test function
            // and fails it.
            text = e.message();
        }
        QCOMPARE(text, QStringLiteral("Sunucudan beklenmeyen bir yanıt geldi."));
        QCOMPARE(rig.lastError(), std::optional<QString>(text));
        // UID 3 is still here, 4 and 5 are not, and UID 1 has no flag: no part of the page took
        // effect.
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")), QList<qint64>({1, 2, 3}));
        QVERIFY(!rig.localMail(QStringLiteral("INBOX"), 1)->flagged);
        const FolderState after = rig.db->folderState(inbox);
        // An advanced cursor would be worse than a failed sync, because the next request would
        // start behind mails that were never stored.
        QCOMPARE(after.lastUid, before.lastUid);
        QCOMPARE(after.modseq, before.modseq);

        // The same page is asked for again and then applied.
        QCOMPARE(rig.sync(true).size(), 2);
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")), QList<qint64>({1, 2, 4, 5}));
        QVERIFY(rig.localMail(QStringLiteral("INBOX"), 1)->flagged);
        QCOMPARE(rig.lastError(), std::nullopt);
    }

    void failuresAreRecordedButNoSessionIsNot()
    {
        BackendRig rig;
        // There is no signIn() before this call. The 401 is raised on the client's side: no
        // request reaches the service and no error is stored for the account.
        const auto none = apiFailure(rig.backend->syncAccount(rig.account, {}));
        QVERIFY(none);
        QCOMPARE(none->status(), 401);
        QCOMPARE(none->code(), QStringLiteral("no_session"));
        QCOMPARE(none->message(), kUser + QStringLiteral(": oturum yok, yeniden giriş yapın."));
        QCOMPARE(rig.lastError(), std::nullopt);
        QCOMPARE(rig.service.count(QString()), 0);

        // A session the service no longer knows: its 401 is recorded, without the token.
        rig.signIn();
        // The token is read before it is revoked, so the stored error text can be searched for it
        // afterwards.
        const QString token = rig.store.entries().value(rig.account.tokenKey());
        rig.service.revokeTokens();
        const auto expired = apiFailure(rig.backend->syncAccount(rig.account, {}));
        QVERIFY(expired);
        QCOMPARE(expired->status(), 401);
        // Checked first because the lines below dereference the optional.
        QVERIFY(rig.lastError());
        QVERIFY(!rig.lastError()->isEmpty());
        QVERIFY(!rig.lastError()->contains(token));
        QCOMPARE(*rig.lastError(), expired->message());

        rig.signIn();
        // The body is HTML and holds no error message to show, so the text is built from the
        // status code. Signing in again first makes sure the 503 is the cause and not the revoked
        // session.
        rig.service.scriptNext(QStringLiteral("/folders"), FakeResponse::text("<html>", 503));
        const auto down = apiFailure(rig.backend->syncAccount(rig.account, {}));
        QVERIFY(down);
        QCOMPARE(*rig.lastError(), QStringLiteral("Sunucu hatası (503)"));
    }

    void emptyFolderListKeepsLocalFolders()
    {
        BackendRig rig;
        rig.signIn();
        rig.addMessages(QStringLiteral("INBOX"), 2);
        rig.sync();
        // An empty list is not read as "all folders were deleted"; doing so would drop the local
        // mail along with its folders.
        rig.service.editNext(QStringLiteral("/folders"), [](Json &answer) { answer["folders"] = Json::array(); });
        rig.sync();
        QCOMPARE(rig.localUids(QStringLiteral("INBOX")).size(), 2);

        // A folder the service really dropped goes, with its mail.
        rig.service.removeFolder(kUser, QStringLiteral("Sent"));
        // This time the list still has other folders in it, so a folder missing from it counts as
        // removed. The rig reports an unknown folder as -1.
        rig.sync();
        QCOMPARE(rig.folderId(QStringLiteral("Sent")), -1);
        QVERIFY(rig.folderId(QStringLiteral("INBOX")) > 0);
    }

    void quickSyncTouchesOnlyTheKnownInbox()
    {
        BackendRig rig;
        rig.signIn();
        rig.service.addFolder(kUser, QStringLiteral("Arşiv"), QStringLiteral("Arşiv"), QStringLiteral("archive"));
        rig.addMessages(QStringLiteral("INBOX"), 1);
        rig.addMessages(QStringLiteral("Arşiv"), 1);

        // Without a local inbox the quick sync lists the folders and syncs all but trash,
        // and leaves the directory data for the full sync.
        QCOMPARE(rig.sync(true).size(), 2);
        QCOMPARE(rig.service.count(QStringLiteral("/folders")), 1);
        QCOMPARE(rig.service.count(QStringLiteral("/sync")), 3);
        QCOMPARE(rig.service.count(QStringLiteral("/contacts")), 0);

        // Resets the recorded requests, so the counts below belong to the second quick sync alone.
        rig.service.clearRequests();
        rig.addMessages(QStringLiteral("INBOX"), 1);
        rig.addMessages(QStringLiteral("Arşiv"), 1);
        // The inbox is known by now, so only its new mail arrives. The one added to the archive
        // waits for a full sync, and the folder list isn't fetched again.
        QCOMPARE(rig.sync(true).size(), 1);
        QCOMPARE(rig.service.count(QStringLiteral("/folders")), 0);
        QCOMPARE(rig.service.count(QStringLiteral("/sync")), 1);
        QCOMPARE(rig.service.lastRequest(QStringLiteral("/sync"))->queryValue(QStringLiteral("folder")),
                 QStringLiteral("INBOX"));
    }

    void directoryDataIsReplacedAndItsFailuresSwallowed()
    {
        BackendRig rig;
        rig.signIn();
        rig.service.addContact(kUser, Json{{"name", "Can"}, {"email", "can@ornek.com"}, {"favorite", true}});
        rig.service.addPerson(kUser, QStringLiteral("mert@tolvi.test"), QStringLiteral("Mert"));
        rig.service.addSignature(kUser, Json{{"name", "İş"}, {"html", "<b>A</b>"}, {"default_new", true}});
        // A full sync is needed here, since a quick one leaves contacts, directory and signatures
        // alone.
        rig.sync();
        const qint64 id = *rig.account.id;
        QCOMPARE(rig.db->contacts().size(), 1);
        QCOMPARE(rig.db->contacts().first().remoteId, std::optional<qint64>(1));
        QVERIFY(rig.db->contacts().first().favorite);
        QCOMPARE(rig.db->directory(id), QList<DirectoryEntry>({{QStringLiteral("mert@tolvi.test"), QStringLiteral("Mert")}}));
        QCOMPARE(rig.db->signatures(id).size(), 1);
        QVERIFY(rig.db->signatures(id).first().defaultNew);

        // The directory fails: the contacts before it are replaced, the lists after it stay.
        rig.service.addContact(kUser, Json{{"name", "Ece"}, {"email", "ece@ornek.com"}});
        rig.service.addPerson(kUser, QStringLiteral("yeni@tolvi.test"), QStringLiteral("Yeni"));
        rig.service.addSignature(kUser, Json{{"name", "Kısa"}});
        // The three lists are fetched in the order contacts, directory, signatures, and the first
        // failure ends the run.
        rig.service.scriptNext(QStringLiteral("/directory"), FakeResponse::json("{\"error\":\"x\"}", 500));
        rig.sync();
        QCOMPARE(rig.lastError(), std::nullopt);
        // The contacts went from 1 to 2 before the failure, while directory and signatures keep
        // their single old entry.
        QCOMPARE(rig.db->contacts().size(), 2);
        QCOMPARE(rig.db->directory(id).size(), 1);
        QCOMPARE(rig.db->signatures(id).size(), 1);
        // The one request dates from the first sync; after the directory failed, the signatures
        // were not asked for at all.
        QCOMPARE(rig.service.count(QStringLiteral("/signatures")), 1);

        // A wrong-shape answer counts the same.
        rig.service.scriptNext(QStringLiteral("/contacts"), FakeResponse::json("{\"contacts\":5}"));
        rig.sync();
        QCOMPARE(rig.lastError(), std::nullopt);
        QCOMPARE(rig.db->directory(id).size(), 1);
    }
};

// Runs the tests under a QCoreApplication, which provides an event loop without needing a display.
QTEST_GUILESS_MAIN(TestApiBackendSync)
#include "test_api_backend_sync.moc"
