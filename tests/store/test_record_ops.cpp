// The write side of the store: accounts, folders, messages and their flags, classification,
// rules, contacts, the directory, signatures, the attachment index state and settings.
#include "model/account.h"
#include "model/attachment_info.h"
#include "model/contact.h"
#include "model/mail_item.h"
#include "model/new_mail.h"
#include "model/sender_rule.h"
#include "model/signature_item.h"
#include "store/app_db.h"
#include "support/temp_data_dir.h"

#include <QTest>
#include <stdexcept>

namespace {

// One day in milliseconds, the unit of now_ and of the mail dates. The LL keeps the products in 64
// bits: 31 days are 2,678,400,000 ms, more than a 32-bit int holds.
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

// A complete account in which only the address varies. The id stays unset, since insertAccount()
// hands it out; two accounts in one store need different addresses.
Account imapAccount(const QString &email)
{
    Account a;
    a.email = email;
    a.displayName = QStringLiteral("Ayşe Yılmaz");
    a.username = email;
    a.imapHost = QStringLiteral("imap.example.com");
    a.imapPort = 993;
    a.smtpHost = QStringLiteral("smtp.example.com");
    a.smtpPort = 465;
    a.colorValue = 0xFF2563EB;
    return a;
}

// The order of the columns matters to the callers: they overwrite the sender at index 3 and the
// date at index 5, and cut the three flags off with resize(6). A new column belongs at the end,
// and then resize(6) still has to leave a row without flags. The date follows the uid, so uid 5 is
// dated 5000.
ColumnValues mailRow(qint64 accountId, qint64 folderId, qint64 uid, bool seen = false)
{
    return {{QStringLiteral("account_id"), accountId},
            {QStringLiteral("folder_id"), folderId},
            {QStringLiteral("uid"), uid},
            {QStringLiteral("from_email"), QStringLiteral("mehmet@example.com")},
            {QStringLiteral("subject"), QStringLiteral("Teklif %1").arg(uid)},
            {QStringLiteral("date"), uid * 1000},
            {QStringLiteral("is_seen"), int(seen)},
            {QStringLiteral("is_flagged"), 0},
            {QStringLiteral("is_answered"), 0}};
}

} // namespace

// Each test starts from a store of its own with one account and an empty INBOX. Tests write
// through AppDb and then read back either through AppDb or with plain SQL, the latter where a
// column's raw value or the number of rows is the point. Time comes from now_, which makes stored
// timestamps exact enough to compare.
class TestRecordOps : public QObject {
    Q_OBJECT

    TempDataDir *dir_ = nullptr;
    std::unique_ptr<AppDb> db_;
    // The store's clock in milliseconds; the function given to AppDb::open() reads it on each
    // call, so changing it moves time for the open store. init() does not set it back, and QTest
    // uses one object for all tests, so compare with now_ and not with this literal.
    qint64 now_ = 1'700'000'000'000;
    qint64 account_ = 0;
    qint64 inbox_ = 0;

    // Asks the table directly and sorts, so a test can compare the whole content of a folder with
    // one list.
    QList<qint64> uids(qint64 folderId)
    {
        QList<qint64> out;
        for (const Row &r : db_->db().query(QStringLiteral("SELECT uid FROM mails WHERE folder_id = ? ORDER BY uid"), {folderId}))
            out << r.integer(QStringLiteral("uid"));
        return out;
    }
    // The id must exist: the result of the query is dereferenced without a check. Use
    // mailIdByUid() or mailLocation() to test that a mail is gone.
    MailItem mailById(qint64 id)
    {
        return MailItem::fromRow(*db_->db().queryOne(QStringLiteral("SELECT * FROM mails WHERE id = ?"), {id}));
    }

private Q_SLOTS:
    void init()
    {
        dir_ = new TempDataDir;
        // The lambda captures the test object, so the store must not outlive it; cleanup() closes
        // the store after each test.
        db_ = AppDb::open([this] { return now_; });
        account_ = db_->insertAccount(imapAccount(QStringLiteral("ayse@example.com")));
        inbox_ = db_->upsertFolder(account_, QStringLiteral("INBOX"), QStringLiteral("INBOX"), FolderRole::inbox).id;
    }
    void cleanup()
    {
        // The store is closed before its directory goes, as it still has its files open until
        // then.
        db_.reset();
        delete dir_;
    }

    void accountsRoundTrip()
    {
        Account stored = *db_->account(account_);
        QCOMPARE(stored.email, QStringLiteral("ayse@example.com"));
        // The value lies above the largest signed 32-bit number, so it would come back changed if
        // it were narrowed on its way through the database.
        QCOMPARE(stored.colorValue, 0xFF2563EB);
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT created_at FROM accounts WHERE id = ?"), {account_}).toLongLong(), now_);

        // An error text may quote a request header. The token in it must not reach the database,
        // so the check is on the stored text and not on what was passed in.
        db_->markAccountSync(account_, QStringLiteral("Authorization: Bearer abcdefgh12345678 reddedildi"));
        const QString error = *db_->account(account_)->lastError;
        QVERIFY2(!error.contains(QStringLiteral("abcdefgh12345678")), qPrintable(error));

        stored.displayName = QStringLiteral("Ayşe Y.");
        stored.ownerEmail = QStringLiteral("Eski@Example.com");
        stored.enabled = false;
        // Time moves on before the update, so a creation date rewritten by it would show: the
        // check below still expects the value from 5000 ms earlier.
        now_ += 5000;
        db_->updateAccount(stored);
        const Account updated = *db_->account(account_);
        QCOMPARE(updated.displayName, QStringLiteral("Ayşe Y."));
        QCOMPARE(updated.ownerEmail, QStringLiteral("eski@example.com"));
        QVERIFY(!updated.enabled);
        QVERIFY(updated.lastError.has_value()); // kept by an update
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT created_at FROM accounts WHERE id = ?"), {account_}).toLongLong(), now_ - 5000);

        // Called without an error, it records a good sync: the old error is cleared and the time
        // is set to now_.
        db_->markAccountSync(account_);
        QVERIFY(!db_->account(account_)->lastError.has_value());
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT last_sync_at FROM accounts WHERE id = ?"), {account_}).toLongLong(), now_);

        const qint64 second = db_->insertAccount(imapAccount(QStringLiteral("b@example.com")));
        QCOMPARE(db_->accounts().size(), 2);
        QCOMPARE(*db_->accounts().last().id, second);
        // The database itself refuses a second account with the same address, and the error
        // reaches the caller as an exception.
        QVERIFY_THROWS_EXCEPTION(SqliteError, db_->insertAccount(imapAccount(QStringLiteral("b@example.com"))));
        db_->deleteAccount(second);
        QVERIFY(!db_->account(second).has_value());
    }

    void foldersKeepSyncState()
    {
        db_->setFolderSyncState(inbox_, 42, 7);
        // The path identifies the folder within its account. Coming with another display name,
        // "Gelen" for "INBOX", it keeps its id and its sync position, so a renamed folder is not
        // fetched from the start again.
        const FolderKey again = db_->upsertFolder(account_, QStringLiteral("INBOX"), QStringLiteral("Gelen"), FolderRole::inbox);
        QCOMPARE(again.id, inbox_);
        QCOMPARE(again.lastUid, 42);
        QCOMPARE(again.uidValidity, std::optional<qint64>(7));
        // An empty uidValidity is written as such and clears the 7 stored above; it does not mean
        // "leave as it is".
        db_->saveFolderState(inbox_, std::nullopt, 50, 9, 3);
        const FolderState state = db_->folderState(inbox_);
        QCOMPARE(state.lastUid, 50);
        QCOMPARE(state.modseq, 9);
        QCOMPARE(state.minUid, 3);
        QVERIFY(!state.uidValidity.has_value());
        // An unknown folder throws; a default state would look like a folder that has not been
        // synced yet.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, db_->folderState(9999));

        const qint64 sent = db_->upsertFolder(account_, QStringLiteral("Sent"), QStringLiteral("Sent"), FolderRole::sent).id;
        db_->upsertFolder(account_, QStringLiteral("Eski"), QStringLiteral("Eski"), FolderRole::other);
        QCOMPARE(db_->folderIdByRole(account_, FolderRole::sent), std::optional<qint64>(sent));
        QVERIFY(!db_->folderIdByRole(account_, FolderRole::trash));
        QCOMPARE(db_->folderIdByPath(account_, QStringLiteral("Sent")), std::optional<qint64>(sent));

        // Puts a mail into the folder about to vanish, to show that removing the folder takes its
        // mails along.
        db_->insertMail(mailRow(account_, sent, 5));
        // The list names the paths to keep. "Sent" is not on it and goes, while "Eski" and INBOX
        // stay.
        db_->removeFoldersNotIn(account_, {QStringLiteral("INBOX"), QStringLiteral("Eski")});
        QVERIFY(!db_->folderIdByPath(account_, QStringLiteral("Sent")));
        QVERIFY(db_->folderIdByPath(account_, QStringLiteral("Eski")));
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toLongLong(), 0);

        // A folder without mails has no lowest uid, which is told apart from a uid of 0.
        QVERIFY(!db_->minUid(inbox_));
        // The higher uid goes in first, so the result 4 must come from comparing and not from the
        // order of insertion.
        db_->insertMail(mailRow(account_, inbox_, 9));
        db_->insertMail(mailRow(account_, inbox_, 4));
        QCOMPARE(db_->minUid(inbox_), std::optional<qint64>(4));
        db_->clearFolder(inbox_);
        QVERIFY(uids(inbox_).isEmpty());
    }

    void insertMailFindsAgainWithoutLosingWork()
    {
        const qint64 id = *db_->insertMail(mailRow(account_, inbox_, 1));
        // Body, classification and attachment text all arrive after the first insert. They are the
        // work that a second sight of the same mail could destroy.
        db_->setFullBody(id, {}, QStringLiteral("<p>Gövde</p>"), QStringLiteral("Gövde"), QStringLiteral("Gövde metni"));
        db_->setClassification(id, QStringLiteral("ai"), MailCategory::customer, true, true, QStringLiteral("neden"), QStringLiteral("özet"));
        db_->setAttachmentText(id, QStringLiteral("ek metni"), 1);

        // Found again: only the three flags change, no new row, body and classification stay.
        QVERIFY(!db_->insertMail(mailRow(account_, inbox_, 1, true)));
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails")).toLongLong(), 1);
        const MailItem m = mailById(id);
        QVERIFY(m.seen);
        QVERIFY(m.hasBody);
        QCOMPARE(m.bodyText, QStringLiteral("Gövde metni"));
        QCOMPARE(m.classifiedBy, QStringLiteral("ai"));
        QVERIFY(m.important);
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT att_text FROM mails WHERE id = ?"), {id}).toString(), QStringLiteral("ek metni"));
        // The index ignores the marks, so "govde" finds "Gövde". The count of 1 also shows that
        // the second sight left no double entry in the index.
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails_search WHERE mails_search MATCH 'govde'")).toLongLong(), 1);
        QCOMPARE(db_->mailIdByUid(inbox_, 1), std::optional<qint64>(id));

        ColumnValues bad = mailRow(account_, inbox_, 2);
        // Column names cannot be bound like values and have to become part of the SQL text, so a
        // name that is not a known column has to be refused before a statement is built. The row
        // is not stored in part either: uid 2 stays unknown.
        bad.append({QStringLiteral("subject) VALUES (1); DROP TABLE mails; --"), 1});
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, db_->insertMail(bad));
        QVERIFY(!db_->mailIdByUid(inbox_, 2));
    }

    void insertMailsInBatches()
    {
        const qint64 held = *db_->insertMail(mailRow(account_, inbox_, 2));
        db_->setFullBody(held, {}, QString(), QStringLiteral("eski"), QStringLiteral("eski gövde"));
        ColumnValues noFlags = mailRow(account_, inbox_, 9);
        noFlags.resize(6); // a row without flag columns starts a new chunk
        // The results line up with the input by position. Index 1 is held from before, index 3
        // repeats index 2, and index 5 repeats index 1; these three give an empty id, the others
        // the id of a new row.
        const QList<std::optional<qint64>> ids = db_->insertMails(
            {mailRow(account_, inbox_, 1), mailRow(account_, inbox_, 2, true), mailRow(account_, inbox_, 3),
             mailRow(account_, inbox_, 3, true), noFlags, mailRow(account_, inbox_, 2, false)});
        QCOMPARE(ids.size(), 6);
        QVERIFY(ids[0] && ids[2] && ids[4]);
        QVERIFY(!ids[1] && !ids[3] && !ids[5]); // held already, or repeated inside the batch
        QCOMPARE(uids(inbox_), (QList<qint64>{1, 2, 3, 9}));
        QCOMPARE(mailById(*ids[0]).uid, 1);
        QCOMPARE(mailById(*ids[4]).uid, 9);
        QVERIFY(mailById(*ids[2]).seen); // the repeat's flags apply after the insert
        const MailItem again = mailById(held);
        // Uid 2 comes twice, first seen and then unseen. The rows apply in input order, so it ends
        // up unseen.
        QVERIFY(!again.seen); // the last row for uid 2 wins
        QCOMPARE(again.bodyText, QStringLiteral("eski gövde"));

        // A batch larger than one statement: a repeat in a later chunk is found again.
        QList<ColumnValues> many;
        for (qint64 uid = 100; uid < 1000; ++uid)
            many << mailRow(account_, inbox_, uid);
        // Uids 100 to 999 are 900 new rows; this 901st repeats the very first one with the seen
        // flag set. It must return no id, yet change the flag of a row stored much earlier in the
        // same call.
        many << mailRow(account_, inbox_, 100, true);
        const auto manyIds = db_->insertMails(many);
        QCOMPARE(std::count_if(manyIds.begin(), manyIds.end(), [](const auto &id) { return id.has_value(); }), 900);
        QVERIFY(!manyIds.last());
        QVERIFY(mailById(*manyIds.first()).seen);

        // A failing row leaves none of its batch behind.
        ColumnValues broken = mailRow(account_, inbox_, 20);
        broken[5].second = QVariant(); // date is NOT NULL
        // Uid 10 is a valid row and comes before the broken one, so its absence afterwards shows
        // that the whole batch was rolled back.
        QVERIFY_THROWS_EXCEPTION(SqliteError, db_->insertMails({mailRow(account_, inbox_, 10), broken}));
        QVERIFY(!db_->mailIdByUid(inbox_, 10));
    }

    void newMailRecordsBecomeColumns()
    {
        // Every text left null, and none of the columns only some backends know.
        NewMail bare;
        bare.accountId = account_;
        bare.folderId = inbox_;
        bare.uid = 1;
        bare.date = 1000;
        // The same mail from a backend that does know the optional fields but found them empty.
        // Each is set, to a null string or an empty list.
        NewMail known = bare;
        known.uid = 2;
        known.inReplyTo = QString();
        known.replyTo = QString();
        known.refs = QString();
        known.attachments = QList<AttachmentInfo>{};
        known.classifiedBy = QString();

        QStringList names;
        for (const auto &entry : AppDb::mailColumns(known))
            names << entry.first;
        // Fixes both the names and their order. Of the five fields set in known, four add a column
        // that bare does not have: 26 columns against 22.
        QCOMPARE(names, (QStringList{"account_id", "folder_id", "uid", "message_id", "in_reply_to", "from_name",
                                     "from_email", "to_list", "cc_list", "reply_to", "refs", "subject", "thread_key",
                                     "date", "snippet", "body_text", "body_html", "has_body", "size", "has_attachments",
                                     "is_seen", "is_flagged", "is_answered", "is_bulk", "attachments",
                                     "classified_by"}));
        QCOMPARE(AppDb::mailColumns(bare).size(), 22);

        // Shares uid 1 with bare, so it counts as the same mail found again: its seen flag is
        // taken over, its new subject is not.
        NewMail again = bare;
        again.seen = true;
        again.subject = QStringLiteral("yeni konu");
        NewMail hit = bare;
        hit.uid = 3;
        hit.classifiedBy = QStringLiteral("arama");
        hit.attachments = QList<AttachmentInfo>{AttachmentInfo{}};
        // Records with different sets of columns go through one call; the checks on uid 2 and 3
        // make sure that each id still belongs to the record at its position.
        const QList<std::optional<qint64>> ids = db_->insertMails({bare, known, again, hit});
        QCOMPARE(ids.size(), 4);
        QVERIFY(ids[0] && ids[1] && !ids[2] && ids[3]);
        QCOMPARE(mailById(*ids[1]).uid, 2);
        QCOMPARE(mailById(*ids[3]).uid, 3);
        const MailItem first = mailById(*ids[0]);
        QVERIFY(first.seen); // found again: the flags change, nothing else
        QCOMPARE(first.subject, QStringLiteral(""));
        QCOMPARE(mailById(*ids[3]).classifiedBy, QStringLiteral("arama"));
        QCOMPARE(mailById(*ids[3]).attachments.size(), 1);

        // Texts are never NULL; In-Reply-To is, where the message names none.
        const auto typeOf = [&](qint64 id, const QString &column) {
            return db_->db().scalar(QStringLiteral("SELECT typeof(%1) FROM mails WHERE id = ?").arg(column), {id}).toString();
        };
        for (const char *column : {"message_id", "from_name", "from_email", "to_list", "cc_list", "reply_to", "refs",
                                   "subject", "snippet", "body_text", "body_html", "attachments", "classified_by"}) {
            // Index 2 is skipped, as the repeated mail has no id. For bare, the columns it does
            // not write must get a text from the table's default.
            for (const std::optional<qint64> &id : {ids[0], ids[1], ids[3]})
                QVERIFY2(typeOf(*id, QString::fromLatin1(column)) == QStringLiteral("text"), column);
        }
        QCOMPARE(typeOf(*ids[0], QStringLiteral("in_reply_to")), QStringLiteral("null"));
        QCOMPARE(typeOf(*ids[1], QStringLiteral("in_reply_to")), QStringLiteral("text"));
    }

    void applyFlagsReconciles()
    {
        for (qint64 uid : {1, 2, 3, 4})
            db_->insertMail(mailRow(account_, inbox_, uid));
        // The map is the full truth for uid 2 and above: uid 3 is missing from it and is deleted,
        // uid 1 lies below the start and stays. The last of the three flags is seen, the one set
        // for uid 4.
        db_->applyFlags(inbox_, 2, {{2, UidFlags{true, true, true}}, {4, UidFlags{false, false, true}}});
        QCOMPARE(uids(inbox_), (QList<qint64>{1, 2, 4}));
        const MailItem two = mailById(*db_->mailIdByUid(inbox_, 2));
        QVERIFY(two.answered && two.flagged && two.seen);
        QVERIFY(mailById(*db_->mailIdByUid(inbox_, 4)).seen);

        // An empty map is taken at its word and deletes everything from uid 2 on. A caller must
        // not pass one to say that the flags could not be read.
        db_->applyFlags(inbox_, 2, {});
        QCOMPARE(uids(inbox_), QList<qint64>{1});

        db_->setFlagsByUid(inbox_, 1, true, false, true);
        const MailItem one = mailById(*db_->mailIdByUid(inbox_, 1));
        QVERIFY(one.seen && !one.flagged && one.answered);
    }

    void applyPresentDeletesWhatVanished()
    {
        for (qint64 uid : {1, 5, 10, 20, 30})
            db_->insertMail(mailRow(account_, inbox_, uid));
        UidSet present;
        present.addRange(1, 4);
        present.addRange(18, 4294967295LL);
        // Only uids 5 to 25 are judged. 5 and 10 are in no present range and go; 20 lies in the
        // second range and stays. 30 lies above the window and 1 below it, so neither is touched.
        db_->applyPresent(inbox_, 5, 25, present);
        QCOMPARE(uids(inbox_), (QList<qint64>{1, 20, 30}));
    }

    void bodiesMovesAndLocations()
    {
        const qint64 id = *db_->insertMail(mailRow(account_, inbox_, 8));
        AttachmentInfo inlineImage;
        inlineImage.isInline = true;
        inlineImage.filename = QStringLiteral("logo.png");
        db_->setFullBody(id, {inlineImage}, QString(), QStringLiteral("s"), QStringLiteral("t"));
        // An inline image belongs to the body and does not count as an attachment, so the mail
        // shows no paper clip although the image is listed.
        QVERIFY(!mailById(id).hasAttachments);
        AttachmentInfo file;
        file.filename = QStringLiteral("sözleşme.pdf");
        db_->setFullBody(id, {inlineImage, file}, QString(), QStringLiteral("s"), QStringLiteral("t"));
        QVERIFY(mailById(id).hasAttachments);
        QCOMPARE(mailById(id).attachments.size(), 2);
        // File names are searchable in the att column of the index, with the marks ignored:
        // "sozlesme" finds "sözleşme.pdf".
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails_search WHERE mails_search MATCH 'att:sozlesme'")).toLongLong(), 1);
        db_->setFullBody(id, {}, QString(), QString(), QString());
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT attachments FROM mails WHERE id = ?"), {id}).toString(), QString());

        const qint64 archive = db_->upsertFolder(account_, QStringLiteral("Arşiv"), QStringLiteral("Arşiv"), FolderRole::archive).id;
        // A uid belongs to its folder, so a moved mail gets a new one there: 8 becomes 1 in the
        // empty archive, and the next mail's 3 becomes 2.
        db_->moveMail(id, archive);
        QCOMPARE(uids(archive), QList<qint64>{1});
        const qint64 other = *db_->insertMail(mailRow(account_, inbox_, 3));
        db_->moveMail(other, archive);
        QCOMPARE(uids(archive), (QList<qint64>{1, 2}));

        const MailLocation loc = *db_->mailLocation(other);
        QCOMPARE(loc.accountId, account_);
        QCOMPARE(loc.path, QStringLiteral("Arşiv"));
        QCOMPARE(loc.uid, 2);
        db_->deleteMail(other);
        QVERIFY(!db_->mailLocation(other));

        db_->setSeen(id, true);
        db_->setFlagged(id, true);
        // Marks the mail as waiting for a reply, so that setAnswered() has something to clear; the
        // last check expects needsReply to be gone.
        db_->setClassification(id, QStringLiteral("ai"), MailCategory::customer, false, true, QString(), QString());
        db_->setAnswered(id);
        const MailItem m = mailById(id);
        QVERIFY(m.seen && m.flagged && m.answered && !m.needsReply);
    }

    void classificationQueues()
    {
        // Overwrites the sender and the date by their index in mailRow() and appends the
        // classifier, so the mail enters the store already decided.
        const auto add = [&](qint64 uid, const QString &from, const QString &by, qint64 date) {
            ColumnValues row = mailRow(account_, inbox_, uid);
            row[3].second = from;
            row[5].second = date;
            row.append({QStringLiteral("classified_by"), by});
            return *db_->insertMail(row);
        };
        // The two mails lie a day on either side of 30 days. Requeueing clears the younger and
        // leaves the older, so old mail is not classified all over again.
        const qint64 recent = add(1, QStringLiteral("a@x.com"), QStringLiteral("heuristic"), now_ - 29 * kDay);
        const qint64 old = add(2, QStringLiteral("a@x.com"), QStringLiteral("heuristic"), now_ - 31 * kDay);
        const qint64 user = add(3, QStringLiteral("Boss@Acme.com"), QStringLiteral("user"), now_);
        const qint64 domain = add(4, QStringLiteral("Sales@ACME.com"), QStringLiteral("ai"), now_);
        const qint64 sub = add(5, QStringLiteral("info@mail.acme.com"), QStringLiteral("ai"), now_);
        // Here an X stands where the rule has its dot; the reset for "@ACME.com" must leave this
        // mail alone.
        const qint64 lookalike = add(6, QStringLiteral("x@acmeXcom"), QStringLiteral("rule"), now_);
        const qint64 wildcard = add(7, QStringLiteral("y@ac_me.com"), QStringLiteral("rule"), now_);
        const auto by = [&](qint64 id) { return mailById(id).classifiedBy; };

        db_->requeueHeuristic();
        QCOMPARE(by(recent), QString());
        QCOMPARE(by(old), QStringLiteral("heuristic"));

        db_->resetClassificationForSender(QStringLiteral("@ACME.com"));
        // What the user decided by hand survives a reset, even though the sender matches the rule.
        QCOMPARE(by(user), QStringLiteral("user"));
        QCOMPARE(by(domain), QString());
        QCOMPARE(by(sub), QString()); // the rule covers sub-domains, so their mails are decided again
        QCOMPARE(by(lookalike), QStringLiteral("rule"));

        db_->resetClassificationForSender(QStringLiteral("@ac_me.com"));
        QCOMPARE(by(wildcard), QString());
        // Decided again, since the reset above cleared it; the next check would otherwise have
        // nothing to lose.
        db_->setClassification(wildcard, QStringLiteral("rule"), MailCategory::other, false, false, QString(), QString());
        db_->resetClassificationForSender(QStringLiteral("@acXme.com"));
        QCOMPARE(by(wildcard), QStringLiteral("rule")); // "_" is no wildcard

        db_->setClassification(sub, QStringLiteral("ai"), MailCategory::other, false, false, QString(), QString());
        db_->resetClassificationForSender(QStringLiteral("@com")); // a top-level domain alone covers nothing below it
        QCOMPARE(by(sub), QStringLiteral("ai"));
        db_->resetClassificationForSender(QStringLiteral("info@mail.acme.com"));
        QCOMPARE(by(sub), QString());
        // The time of classification comes from the store's clock, so it equals now_ exactly.
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT classified_at FROM mails WHERE id = ?"), {wildcard}).toLongLong(), now_);
    }

    void rules()
    {
        db_->upsertRule(QStringLiteral("  Boss@Acme.COM "), RuleKind::vip);
        db_->upsertRule(QStringLiteral("@tedarik.com"), RuleKind::supplier);
        // At this point the first rule is the one for "@tedarik.com", as the checks on the list
        // below confirm.
        const qint64 id = db_->rules().first().id;
        // Patterns are stored trimmed and in lower case, so this meets the rule saved above. It
        // changes the kind and keeps the id instead of adding a third rule.
        db_->upsertRule(QStringLiteral("@TEDARIK.com"), RuleKind::mute);
        const QList<SenderRule> list = db_->rules();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].pattern, QStringLiteral("@tedarik.com"));
        QCOMPARE(list[0].kind, RuleKind::mute);
        QCOMPARE(list[0].id, id);
        QCOMPARE(list[1].pattern, QStringLiteral("boss@acme.com"));
        db_->deleteRule(id);
        QCOMPARE(db_->rules().size(), 1);
    }

    void contactsAndDirectory()
    {
        Contact c;
        c.accountId = account_;
        c.email = QStringLiteral("Zeynep@Example.com");
        c.name = QStringLiteral("Zeynep");
        c.remoteId = 77;
        const qint64 id = db_->upsertContact(c);
        c.email = QStringLiteral("zeynep@EXAMPLE.com");
        c.phone = QStringLiteral("555");
        // The second save knows no remote id. The stored 77 must stay, or the contact would lose
        // its link to the remote entry after a local edit.
        c.remoteId.reset();
        QCOMPARE(db_->upsertContact(c), id);
        const Row row = *db_->db().queryOne(QStringLiteral("SELECT * FROM contacts WHERE id = ?"), {id});
        QCOMPARE(row.text(QStringLiteral("email")), QStringLiteral("zeynep@example.com"));
        QCOMPARE(row.text(QStringLiteral("phone")), QStringLiteral("555"));
        QCOMPARE(row.integer(QStringLiteral("remote_id")), 77);

        // A failing replace leaves the old list in place.
        Contact stranger = c;
        // No account has this id, so the insert fails after the replace has begun; the old contact
        // is still there because the whole change is undone.
        stranger.accountId = 9999;
        QVERIFY_THROWS_EXCEPTION(SqliteError, db_->replaceContacts(account_, {stranger}));
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT COUNT(*) FROM contacts")).toLongLong(), 1);
        Contact other;
        other.accountId = account_;
        other.email = QStringLiteral("can@example.com");
        db_->replaceContacts(account_, {other});
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT group_concat(email) FROM contacts")).toString(), QStringLiteral("can@example.com"));
        // Saving the contact again finds the existing row and returns its id, which is all
        // deleteContact() needs.
        db_->deleteContact(db_->upsertContact(other));
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT COUNT(*) FROM contacts")).toLongLong(), 0);

        db_->replaceDirectory(account_, {{QStringLiteral("A@x.com"), QStringLiteral("A")}, {QStringLiteral("a@X.com"), QStringLiteral("B")}});
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT name FROM directory WHERE email = 'a@x.com'")).toString(), QStringLiteral("A"));
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT COUNT(*) FROM directory")).toLongLong(), 1);
    }

    void signaturesKeepOneDefaultPerAccount()
    {
        const qint64 otherAccount = db_->insertAccount(imapAccount(QStringLiteral("b@example.com")));
        const auto make = [](qint64 account, const QString &name, bool defNew, bool defReply) {
            SignatureItem s;
            s.accountId = account;
            s.name = name;
            s.defaultNew = defNew;
            s.defaultReply = defReply;
            return s;
        };
        SignatureItem a = make(account_, QStringLiteral("b resmi"), true, true);
        SignatureItem elsewhere = make(otherAccount, QStringLiteral("diğer"), true, false);
        // Takes the item by reference and writes the new id into it; the later saves and checks
        // rely on a.id being set.
        db_->saveSignature(a);
        db_->saveSignature(elsewhere);
        QVERIFY(a.id && elsewhere.id);
        SignatureItem b = make(account_, QStringLiteral("A kısa"), true, false);
        // Takes over the default for new mail from a, which keeps the one for replies. The two
        // defaults are independent, and the other account's default does not change.
        db_->saveSignature(b);

        QCOMPARE(db_->defaultSignature(account_, false)->id, b.id);
        QCOMPARE(db_->defaultSignature(account_, true)->id, a.id);
        QCOMPARE(db_->defaultSignature(otherAccount, false)->id, elsewhere.id);
        QVERIFY(!db_->defaultSignature(otherAccount, true));
        const QList<SignatureItem> list = db_->signatures(account_);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].name, QStringLiteral("A kısa")); // ordered by lower-cased name

        a.html = QStringLiteral("<b>imza</b>");
        // With its id set the item is updated in place, and the same id comes back.
        QCOMPARE(db_->saveSignature(a), *a.id);
        QCOMPARE(db_->signatures(account_)[1].html, QStringLiteral("<b>imza</b>"));

        // Replaces the signatures of this account alone; the last check finds the other account's
        // signature still there.
        db_->replaceSignatures(account_, {make(account_, QStringLiteral("yeni"), false, true)});
        QCOMPARE(db_->signatures(account_).size(), 1);
        QCOMPARE(db_->defaultSignature(account_, true)->name, QStringLiteral("yeni"));
        db_->deleteSignature(*db_->signatures(account_)[0].id);
        QVERIFY(db_->signatures(account_).isEmpty());
        QCOMPARE(db_->signatures(otherAccount).size(), 1);
    }

    void attachmentIndexState()
    {
        const qint64 id = *db_->insertMail(mailRow(account_, inbox_, 1));
        db_->setAttachmentText(id, QStringLiteral("Fatura tutarı"), 2);
        // Sets the state back to 0 so that the attachments are read again, but keeps the old text:
        // a search for it finds the mail in the meantime.
        db_->resetAttachmentIndex();
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT att_state FROM mails WHERE id = ?"), {id}).toLongLong(), 0);
        QCOMPARE(db_->db().scalar(QStringLiteral("SELECT COUNT(*) FROM mails_search WHERE mails_search MATCH 'att:tutari'")).toLongLong(), 1);
    }

    void settings()
    {
        QVERIFY(!db_->setting(QStringLiteral("ai.mode")));
        db_->setSetting(QStringLiteral("ai.mode"), QStringLiteral("direct"));
        db_->setSetting(QStringLiteral("ai.mode"), QStringLiteral("off"));
        QCOMPARE(db_->setting(QStringLiteral("ai.mode")), std::optional<QString>(QStringLiteral("off")));
        // An empty optional removes the key, and reading it gives no value again. For a key that
        // was not set, as "yok" below, this is no error.
        db_->setSetting(QStringLiteral("ai.mode"), std::nullopt);
        QVERIFY(!db_->setting(QStringLiteral("ai.mode")));
        db_->setSetting(QStringLiteral("yok"), std::nullopt);
        // An empty text is a value and not a removal. It is given as a null QString, which must
        // still come back as a setting that exists.
        db_->setSetting(QStringLiteral("empty"), QString());
        QCOMPARE(db_->setting(QStringLiteral("empty")), std::optional<QString>(QString()));
    }
};

// The store needs no window system, so the test runs on a plain core application.
QTEST_GUILESS_MAIN(TestRecordOps)
#include "test_record_ops.moc"
