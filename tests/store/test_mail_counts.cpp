// The counts the store keeps up to date (mail_counts, mail_senders, mails.archive_copy): after
// each kind of change they agree with a recount over the mails, and the smart-view and folder
// counts read from them agree with the rules counted directly.
#include "model/account.h"
#include "model/attachment_info.h"
#include "model/mail_folder.h"
#include "store/app_db.h"
#include "support/seeded_mailbox.h"
#include "support/temp_data_dir.h"

#include <QTest>
#include <functional>

namespace {

// The rules as the smart views state them, counted over every mail.
const QString kViewRoles = QStringLiteral("f.role IN ('inbox', 'other', 'archive')");
// True for mails that count in the views; the text needs the mail under the alias m. A mail is an
// archive copy when its account is of kind 'local', it has a Message-ID, and a mail in a non-local
// account bears the same one. COALESCE turns a NULL id into '', so mails without an id never pair
// up. Two local mails that share an id with no live mail are both counted.
const QString kNotArchiveCopy = QStringLiteral(
    "NOT ((SELECT kind FROM accounts WHERE id = m.account_id) = 'local' AND COALESCE(m.message_id, '') <> '' "
    "AND EXISTS (SELECT 1 FROM mails d JOIN accounts da ON da.id = d.account_id "
    "WHERE d.message_id = m.message_id AND da.kind <> 'local'))");

// Runs one COUNT per view over mails joined with their folders, with kNotArchiveCopy added to
// every rule. The result is compared as a whole map with viewCounts(), so the two must agree on
// the keys as well as on the numbers.
QMap<SmartView, int> recountViews(Db &db)
{
    // Most views count unread mail. needsReply looks at is_answered instead of is_seen, and
    // flagged looks at neither the read state nor the folder role, so a flagged mail in the trash
    // counts too.
    const QList<std::pair<SmartView, QString>> rules{
        {SmartView::important, kViewRoles + QStringLiteral(" AND m.important = 1 AND m.is_seen = 0")},
        {SmartView::needsReply, kViewRoles + QStringLiteral(" AND m.needs_reply = 1 AND m.is_answered = 0")},
        {SmartView::customers, kViewRoles + QStringLiteral(" AND m.category = 'customer' AND m.is_seen = 0")},
        {SmartView::inbox, QStringLiteral("f.role = 'inbox' AND m.is_seen = 0")},
        {SmartView::internal, kViewRoles + QStringLiteral(" AND m.category = 'internal' AND m.is_seen = 0")},
        {SmartView::newsletters,
         kViewRoles + QStringLiteral(" AND m.category IN ('newsletter', 'notification') AND m.is_seen = 0")},
        {SmartView::flagged, QStringLiteral("m.is_flagged = 1")},
    };
    QMap<SmartView, int> out;
    // A view without mails is still entered, with 0, because a missing key would make the maps
    // differ.
    for (const auto &[view, rule] : rules)
        out.insert(view, int(db.scalar(QStringLiteral("SELECT COUNT(*) FROM mails m JOIN folders f ON f.id = m.folder_id "
                                                      "WHERE ") + rule + QStringLiteral(" AND ") + kNotArchiveCopy)
                                 .toLongLong()));
    return out;
}

// Flattens a result so that two queries can be compared as plain lists: a row (3, 'customer', 1)
// becomes "3|customer|1". Row order matters, so both queries need the same ORDER BY. A null value
// becomes an empty field and looks the same as ''.
QStringList lines(Db &db, const QString &sql)
{
    QStringList out;
    for (const Row &r : db.query(sql)) {
        QStringList values;
        for (const QVariant &v : r.values())
            values << v.toString();
        out << values.join(u'|');
    }
    return out;
}

} // namespace

class TestMailCounts : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> dir_;
    // Declared after dir_, so it is also destroyed first if the object goes away without
    // cleanup().
    std::unique_ptr<SeededMailbox> box_;

    AppDb &db() { return box_->db(); }

    // Compares every kept number with a recount; names the step on a difference.
    void verifyAgainstRecount(const char *step)
    {
        Db &sql = db().db();
        // NOT of the rule is 1 for a copy and 0 otherwise, the same form as archive_copy. The
        // query lists the mails where the two differ, so the expected result is an empty list.
        QCOMPARE(lines(sql, QStringLiteral("SELECT id FROM mails m WHERE archive_copy <> (NOT ") + kNotArchiveCopy + QStringLiteral(")")),
                 QStringList());
        // SELECT * ties this to the column order of mail_counts: seven key columns, then the
        // number. GROUP BY yields no empty groups, so a kept row that has dropped to 0 must be
        // gone from the table, not left with a zero.
        const QStringList counts = lines(sql, QStringLiteral("SELECT * FROM mail_counts ORDER BY 1, 2, 3, 4, 5, 6, 7"));
        // The comparisons reduce each flag to 0 or 1 as the key holds it. Needs-reply and answered
        // share one column: a mail with needs_reply = 1 and is_answered = 1 falls in the 0 group,
        // so answering it moves it to another row. The is_seen column is inverted and means
        // unread.
        const QStringList recounted = lines(sql, QStringLiteral(
            "SELECT folder_id, category, important = 1, needs_reply = 1 AND is_answered = 0, is_seen = 0, "
            "is_flagged = 1, archive_copy, COUNT(*) FROM mails GROUP BY 1, 2, 3, 4, 5, 6, 7 ORDER BY 1, 2, 3, 4, 5, 6, 7"));
        QVERIFY2(counts == recounted, step);
        const QStringList senders = lines(sql, QStringLiteral("SELECT * FROM mail_senders ORDER BY 1, 2"));
        // Senders are grouped by address and name as stored, with NULL and '' taken as one.
        // Spellings that differ only in case stay separate rows, while the lowered forms stand
        // beside them. tolvi_lower is not built into SQLite, so it must be registered on this
        // connection.
        const QStringList resenders = lines(sql, QStringLiteral(
            "SELECT COALESCE(from_email, ''), COALESCE(from_name, ''), tolvi_lower(from_email), tolvi_lower(from_name), "
            "COUNT(*) FROM mails GROUP BY 1, 2 ORDER BY 1, 2"));
        QVERIFY2(senders == resenders, step);

        QVERIFY2(db().viewCounts() == recountViews(sql), step);
        // Folder numbers take in archive copies, unlike the view counts, so these recounts leave
        // out kNotArchiveCopy.
        for (const Account &account : db().accounts())
            for (const MailFolder &f : db().folders(*account.id)) {
                const QVariantList id{f.id};
                QVERIFY2(f.total == sql.scalar(QStringLiteral("SELECT COUNT(*) FROM mails WHERE folder_id = ?"), id).toInt(), step);
                QVERIFY2(f.unread == sql.scalar(QStringLiteral("SELECT COUNT(*) FROM mails WHERE folder_id = ? AND is_seen = 0"), id)
                                         .toInt(), step);
            }
    }

    // Builds an important customer mail, so that one insert touches several views at once. The
    // read and flag columns are left out; a step that needs them appends them.
    ColumnValues row(const QString &account, const QString &folder, qint64 uid, const QString &messageId,
                     const QString &from = QStringLiteral("yeni@ornek.com"))
    {
        return {{QStringLiteral("account_id"), box_->account(account)},
                {QStringLiteral("folder_id"), box_->folder(account, folder)},
                {QStringLiteral("uid"), uid},
                {QStringLiteral("message_id"), messageId},
                {QStringLiteral("from_email"), from},
                {QStringLiteral("from_name"), QStringLiteral("Yeni Gönderen")},
                {QStringLiteral("subject"), QStringLiteral("Sayım")},
                {QStringLiteral("date"), SeededMailbox::kNow},
                {QStringLiteral("category"), QStringLiteral("customer")},
                {QStringLiteral("important"), 1}};
    }

private Q_SLOTS:
    void init()
    {
        // The data directory comes before the mailbox, and cleanup() releases them in the reverse
        // order. Qt Test calls both around each test function, so no test sees the changes of
        // another.
        dir_ = std::make_unique<TempDataDir>();
        box_ = std::make_unique<SeededMailbox>();
    }
    void cleanup()
    {
        box_.reset();
        dir_.reset();
    }

    // Every change is applied in turn to the seeded mailbox, which holds an archive copy of a
    // live mail, archive-only duplicates and a mail without Message-ID.
    void countsAgreeWithRecountAfterEachChange()
    {
        // Makes sure that the mailbox does hold a marked copy. Without one, the archive_copy
        // comparisons would start out with nothing but zeros.
        QVERIFY(db().mail(box_->mail(QStringLiteral("teklif_arsiv"))).has_value());
        QCOMPARE(db().db().scalar(QStringLiteral("SELECT archive_copy FROM mails WHERE id = ?"),
                                  {box_->mail(QStringLiteral("teklif_arsiv"))}).toInt(), 1);
        verifyAgainstRecount("seeded");

        // Ids and the Message-ID are read up front, since later steps move, clear or delete these
        // mails.
        const qint64 teklif = box_->mail(QStringLiteral("teklif"));
        const qint64 archived = box_->mail(QStringLiteral("eski_arsiv"));
        const QString archivedId = box_->item(QStringLiteral("eski_arsiv")).messageId;
        // The steps run in order on one mailbox and build on each other: uid 900 from the first is
        // used again by two later ones, and the Message-ID made live in the second is given to
        // another archive mail further on. Moving a step changes what the following ones test.
        const struct {
            const char *name;
            std::function<void()> change;
        } steps[] = {
            {"inserts of live and archive mail",
             [&] {
                 // "<yeni-1@x>" arrives live and in the archive within one batch, so the archive
                 // mail must be marked as a copy. "<yeni-2@x>" exists in the archive alone and
                 // must stay unmarked; its mixed-case sender also tests the lowered column of
                 // mail_senders.
                 db().insertMails({row(QStringLiteral("imap"), QStringLiteral("INBOX"), 900, QStringLiteral("<yeni-1@x>")),
                                   row(QStringLiteral("arsiv"), QStringLiteral("Gelen Kutusu"), 900, QStringLiteral("<yeni-1@x>")),
                                   row(QStringLiteral("arsiv"), QStringLiteral("Eski Projeler"), 901, QStringLiteral("<yeni-2@x>"),
                                       QStringLiteral("Büyük@Ornek.com"))});
             }},
            {"a live mail of an archived Message-ID",
             [&] { db().insertMail(row(QStringLiteral("api"), QStringLiteral("INBOX"), 902, archivedId)); }},
            {"a mail found again takes its flags",
             [&] {
                 // Same account, folder and uid as the live mail of the first step, now read and
                 // flagged.
                 ColumnValues again = row(QStringLiteral("imap"), QStringLiteral("INBOX"), 900, QStringLiteral("<yeni-1@x>"));
                 again.append({QStringLiteral("is_seen"), 1});
                 again.append({QStringLiteral("is_flagged"), 1});
                 db().insertMail(again);
             }},
            {"flags", [&] {
                 db().setSeen(teklif, true);
                 db().setFlagged(archived, true);
                 db().setAnswered(box_->mail(QStringLiteral("yanit_bekliyor")));
             }},
            {"flags from the server",
             [&] { db().applyFlags(box_->folder(QStringLiteral("imap"), QStringLiteral("INBOX")), 0, {{900, UidFlags{true, false, false}}}); }},
            {"classification",
             [&] {
                 // Category is part of the mail_counts key, so both mails change rows. The
                 // archived one has had a live counterpart since the second step, so its new
                 // category must not show in the view counts.
                 db().setClassification(teklif, QStringLiteral("ai"), MailCategory::internal, false, true, {}, {});
                 db().setClassification(archived, QStringLiteral("user"), MailCategory::newsletter, true, false, {}, {});
             }},
            {"a move", [&] { db().moveMail(archived, box_->folder(QStringLiteral("arsiv"), QStringLiteral("Eski Projeler"))); }},
            {"the live copy deleted", [&] { db().deleteMail(teklif); }},
            {"a mail's Message-ID and an account's kind changed by hand",
             [&] {
                 // These updates go past the AppDb methods straight to the tables, so the kept
                 // numbers have to follow the data itself. The mail had no Message-ID; with
                 // archivedId it gains a live counterpart and becomes a copy.
                 db().db().run(QStringLiteral("UPDATE mails SET message_id = ? WHERE id = ?"),
                               {archivedId, box_->mail(QStringLiteral("arsiv_kimliksiz"))});
                 // As 'imap' the account's mails stop being copies, and back as 'local' they
                 // become copies again. The recount comes after both updates, so an adjustment
                 // made in one direction only would show.
                 db().db().run(QStringLiteral("UPDATE accounts SET kind = 'imap' WHERE id = ?"), {box_->account(QStringLiteral("arsiv"))});
                 db().db().run(QStringLiteral("UPDATE accounts SET kind = 'local' WHERE id = ?"), {box_->account(QStringLiteral("arsiv"))});
             }},
            {"a folder removed", [&] { db().removeFoldersNotIn(box_->account(QStringLiteral("imap")), {QStringLiteral("Sent")}); }},
            {"a folder cleared", [&] { db().clearFolder(box_->folder(QStringLiteral("arsiv"), QStringLiteral("Gelen Kutusu"))); }},
            {"the live account removed", [&] { db().deleteAccount(box_->account(QStringLiteral("api"))); }},
            {"the archive removed", [&] { db().deleteAccount(box_->account(QStringLiteral("arsiv"))); }},
        };
        for (const auto &step : steps) {
            step.change();
            verifyAgainstRecount(step.name);
            // A failed check returns from verifyAgainstRecount() alone, not from this function.
            // Without this test the later steps would go on from wrong numbers and hide which
            // change caused the first difference.
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_GUILESS_MAIN(TestMailCounts)
#include "test_mail_counts.moc"
