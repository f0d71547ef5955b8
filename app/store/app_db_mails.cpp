// Messages: insert with deduplication, flag reconciliation, bodies, moves, classification
// and the attachment index state.
#include "core/text_match.h"
#include "model/attachment_info.h"
#include "model/new_mail.h"
#include "store/app_db.h"
#include "store/thread_keys.h"

#include <QHash>
#include <algorithm>
#include <stdexcept>

namespace {

// Writes and updates mails, which are identified by folder and uid on the sync side and by row id
// elsewhere. The insert overloads all end in insertMailChunk: mailColumns turns a mail into a row,
// insertMails groups rows with equal columns inside one transaction, and the chunk step inserts
// new mails and refreshes the flags of known ones. applyPresent and applyFlags then reconcile a
// uid range with what the caller reports, deleting mails that are missing there. An empty
// classified_by puts a mail back to unclassified, and setClassification fills it again.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// Rows per multi-row INSERT: the search index is flushed to disk once per statement, so
// larger chunks cost less, up to a bound that keeps the bound parameters well below
// SQLite's limit of 32,766.
constexpr qsizetype kInsertChunk = 400;
// Only very wide rows are affected: 75 columns still allow 30000 / 75 = 400 rows, while 76 allow
// 394.
constexpr qsizetype kMaxBoundParameters = 30000;

// The same pair the conflict clause of the insert uses, so an equal key means the same stored
// mail. Equality and qHash together let it serve as a QHash key.
struct MailKey {
    qint64 folderId;
    qint64 uid;
    bool operator==(const MailKey &) const = default;
};

size_t qHash(const MailKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.folderId, k.uid);
}

qsizetype columnIndex(const ColumnValues &row, const QString &column)
{
    for (qsizetype i = 0; i < row.size(); ++i)
        if (row[i].first == column)
            return i;
    return -1;
}

// The order counts as well as the names, because the values of a chunk are bound by position under
// the first row's column list.
bool sameColumns(const ColumnValues &a, const ColumnValues &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].first != b[i].first)
            return false;
    return true;
}

// Texts are never NULL in the store.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

} // namespace

// Gives 22 columns, plus up to four that appear only when the mail has a value for them. The fixed
// order of the calls lets mails with the same optional fields share a chunk.
ColumnValues AppDb::mailColumns(const NewMail &mail)
{
    ColumnValues row;
    row.reserve(25);
    const auto add = [&row](QString column, QVariant value) { row.append({std::move(column), std::move(value)}); };
    add(QStringLiteral("account_id"), mail.accountId);
    add(QStringLiteral("folder_id"), mail.folderId);
    add(QStringLiteral("uid"), mail.uid);
    add(QStringLiteral("message_id"), text(mail.messageId));
    // The one text bound as NULL when absent; the column itself is listed either way.
    add(QStringLiteral("in_reply_to"), mail.inReplyTo ? text(*mail.inReplyTo) : QVariant());
    add(QStringLiteral("from_name"), text(mail.fromName));
    add(QStringLiteral("from_email"), text(mail.fromEmail));
    add(QStringLiteral("to_list"), text(mail.to));
    add(QStringLiteral("cc_list"), text(mail.cc));
    // An absent value leaves the column out instead of binding NULL, so the table's default
    // applies to a new row.
    if (mail.replyTo)
        add(QStringLiteral("reply_to"), text(*mail.replyTo));
    if (mail.refs)
        add(QStringLiteral("refs"), text(*mail.refs));
    add(QStringLiteral("subject"), text(mail.subject));
    add(QStringLiteral("thread_key"), QString::fromStdString(threadKeyUtf8(mail.subject.toStdString())));
    add(QStringLiteral("date"), mail.date);
    add(QStringLiteral("snippet"), text(mail.snippet));
    add(QStringLiteral("body_text"), text(mail.bodyText));
    add(QStringLiteral("body_html"), text(mail.bodyHtml));
    add(QStringLiteral("has_body"), int(mail.hasBody));
    add(QStringLiteral("size"), mail.size);
    add(QStringLiteral("has_attachments"), int(mail.hasAttachments));
    add(QStringLiteral("is_seen"), int(mail.seen));
    add(QStringLiteral("is_flagged"), int(mail.flagged));
    add(QStringLiteral("is_answered"), int(mail.answered));
    add(QStringLiteral("is_bulk"), int(mail.bulk));
    if (mail.attachments)
        add(QStringLiteral("attachments"), AttachmentInfo::encodeList(*mail.attachments));
    if (mail.classifiedBy)
        add(QStringLiteral("classified_by"), text(*mail.classifiedBy));
    return row;
}

std::optional<qint64> AppDb::insertMail(const NewMail &mail)
{
    return insertMail(mailColumns(mail));
}

QList<std::optional<qint64>> AppDb::insertMails(const QList<NewMail> &mails)
{
    QList<ColumnValues> rows;
    rows.reserve(mails.size());
    for (const NewMail &mail : mails)
        rows << mailColumns(mail);
    return insertMails(rows);
}

// One row in gives exactly one entry out, so first() has a value to return. That entry is empty
// when the mail was already stored.
std::optional<qint64> AppDb::insertMail(const ColumnValues &row)
{
    return insertMails(QList<ColumnValues>{row}).first();
}

// The result has one entry per input row, in the same order. An entry stays empty when its mail
// was already stored or repeats an earlier row, so a filled one marks a new mail. All chunks share
// one transaction: a row that throws undoes the earlier chunks too.
QList<std::optional<qint64>> AppDb::insertMails(const QList<ColumnValues> &rows)
{
    QList<std::optional<qint64>> ids(rows.size());
    runInTransaction([&] {
        // Rows go in chunks of one column list each, as one multi-row INSERT per chunk.
        qsizetype first = 0;
        while (first < rows.size()) {
            // For 22 columns 30000 / 22 is 1363, which the clamp cuts to 400 rows, or 8800
            // parameters. The inner max avoids a division by zero for a row without columns, and
            // the lower bound of 1 keeps the loop moving.
            const qsizetype limit = std::clamp(kMaxBoundParameters / std::max<qsizetype>(1, rows[first].size()), qsizetype(1), kInsertChunk);
            qsizetype count = 1;
            // Only neighbouring rows are joined, so the input order is kept and a change of
            // columns starts a new chunk.
            while (first + count < rows.size() && count < limit && sameColumns(rows[first], rows[first + count]))
                ++count;
            insertMailChunk(rows, first, count, ids);
            first += count;
        }
    });
    return ids;
}

// Never INSERT OR REPLACE: a replace deletes the old row first, which would drop the
// stored body, classification and attachment text of a message found again. A message
// found again only takes the flags its row carries.
void AppDb::insertMailChunk(const QList<ColumnValues> &rows, qsizetype first, qsizetype count,
                            QList<std::optional<qint64>> &ids)
{
    // The first row stands for the whole chunk: insertMails has made sure that the column names
    // and their order are the same in all its rows, so these positions hold for each.
    const ColumnValues &model = rows[first];
    const qsizetype folderAt = columnIndex(model, QStringLiteral("folder_id"));
    const qsizetype uidAt = columnIndex(model, QStringLiteral("uid"));
    if (folderAt < 0 || uidAt < 0)
        throw std::invalid_argument("insertMail: a row needs folder_id and uid");
    const auto keyOf = [&](qsizetype i) {
        return MailKey{rows[i][folderAt].second.toLongLong(), rows[i][uidAt].second.toLongLong()};
    };

    // New messages in one statement; rows the store holds already (or that repeat a key of
    // the chunk) are skipped by the conflict clause and only take their flags below.
    QVariantList params;
    params.reserve(count * model.size());
    // Flattened row by row, in the order of the placeholder groups that insertSql writes.
    for (qsizetype i = first; i < first + count; ++i)
        for (const auto &entry : rows[i])
            params << entry.second;
    const QString sql = insertSql(QStringLiteral("mails"), model, count)
                        + QStringLiteral(" ON CONFLICT(folder_id, uid) DO NOTHING RETURNING id, folder_id, uid");
    // RETURNING reports only rows really inserted, and SQLite promises no order for them, so ids
    // are matched to input rows by key and not by position.
    QHash<MailKey, qint64> inserted;
    for (const Row &r : db_.query(sql, params))
        inserted.insert(MailKey{r.integer(QStringLiteral("folder_id")), r.integer(QStringLiteral("uid"))}, r.integer(QStringLiteral("id")));

    QList<qsizetype> again;
    for (qsizetype i = first; i < first + count; ++i) {
        const MailKey key = keyOf(i);
        const auto it = inserted.find(key);
        // If uid 7 comes twice and is stored under id 41, the first row gets 41 and the entry
        // turns to -41. The second row then fails the test for a positive id and is handled as a
        // known mail.
        if (it != inserted.end() && it.value() > 0) {
            ids[i] = it.value();
            it.value() = -it.value(); // a later row with the same key is a message found again
        } else {
            again << i;
        }
    }

    // Rows are applied in input order, so when a key repeats, the flags of its last row remain.
    for (qsizetype i : again) {
        QStringList sets;
        QVariantList values;
        for (const char *column : {"is_seen", "is_flagged", "is_answered"}) {
            const qsizetype at = columnIndex(rows[i], QString::fromLatin1(column));
            if (at < 0)
                continue; // a flag the row does not carry stays as stored
            // A flag that is carried but NULL is written as 0, unlike a missing one.
            const QVariant &v = rows[i][at].second;
            sets << QString::fromLatin1(column) + QStringLiteral(" = ?");
            values << qint64(v.isNull() ? 0 : v.toLongLong());
        }
        if (sets.isEmpty())
            continue;
        values << keyOf(i).folderId << keyOf(i).uid;
        db_.run(QStringLiteral("UPDATE mails SET %1 WHERE folder_id = ? AND uid = ?").arg(sets.join(QStringLiteral(", "))), values);
    }
}

std::optional<qint64> AppDb::mailIdByUid(qint64 folderId, qint64 uid)
{
    return db_.optionalInteger(QStringLiteral("SELECT id FROM mails WHERE folder_id = ? AND uid = ?"), {folderId, uid});
}

// Both ends of the range are inclusive, and mails outside it are left alone. For the range 1 to 10
// with 2 and 5 present, a stored uid 3 is deleted and a stored uid 12 stays. An empty set deletes
// the whole range.
void AppDb::applyPresent(qint64 folderId, qint64 fromUid, qint64 toUid, const UidSet &present)
{
    runInTransaction([&] {
        const QList<Row> rows = db_.query(QStringLiteral("SELECT id, uid FROM mails WHERE folder_id = ? AND uid BETWEEN ? AND ?"),
                                          {folderId, fromUid, toUid});
        for (const Row &r : rows) {
            if (!present.contains(r.integer(QStringLiteral("uid"))))
                db_.run(QStringLiteral("DELETE FROM mails WHERE id = ?"), {r.value(QStringLiteral("id"))});
        }
    });
}

// There is no upper bound, so flags must cover every uid from fromUid to the end of the folder: a
// stored mail without an entry counts as gone and is deleted. Entries for uids that are not stored
// are ignored, as nothing is inserted here.
void AppDb::applyFlags(qint64 folderId, qint64 fromUid, const QHash<qint64, UidFlags> &flags)
{
    runInTransaction([&] {
        const QList<Row> rows = db_.query(QStringLiteral("SELECT id, uid, is_seen, is_flagged, is_answered FROM mails "
                                                         "WHERE folder_id = ? AND uid >= ?"),
                                          {folderId, fromUid});
        for (const Row &r : rows) {
            const QVariant id = r.value(QStringLiteral("id"));
            const auto it = flags.constFind(r.integer(QStringLiteral("uid")));
            if (it == flags.cend()) {
                db_.run(QStringLiteral("DELETE FROM mails WHERE id = ?"), {id});
                continue;
            }
            // Rows whose flags did not change are not written again.
            if (r.flag(QStringLiteral("is_seen")) == it->seen && r.flag(QStringLiteral("is_flagged")) == it->flagged
                && r.flag(QStringLiteral("is_answered")) == it->answered)
                continue;
            db_.run(QStringLiteral("UPDATE mails SET is_seen = ?, is_flagged = ?, is_answered = ? WHERE id = ?"),
                    {int(it->seen), int(it->flagged), int(it->answered), id});
        }
    });
}

void AppDb::setFlagsByUid(qint64 folderId, qint64 uid, bool seen, bool flagged, bool answered)
{
    db_.run(QStringLiteral("UPDATE mails SET is_seen = ?, is_flagged = ?, is_answered = ? WHERE folder_id = ? AND uid = ?"),
            {int(seen), int(flagged), int(answered), folderId, uid});
}

void AppDb::setSeen(qint64 id, bool seen)
{
    db_.run(QStringLiteral("UPDATE mails SET is_seen = ? WHERE id = ?"), {int(seen), id});
}

void AppDb::setFlagged(qint64 id, bool flagged)
{
    db_.run(QStringLiteral("UPDATE mails SET is_flagged = ? WHERE id = ?"), {int(flagged), id});
}

// An answered mail no longer waits for a reply, so both columns change in one statement.
void AppDb::setAnswered(qint64 id)
{
    db_.run(QStringLiteral("UPDATE mails SET is_answered = 1, needs_reply = 0 WHERE id = ?"), {id});
}

void AppDb::setFullBody(qint64 id, const QList<AttachmentInfo> &attachments, const QString &html, const QString &snippet,
                        const QString &text)
{
    // Inline parts, such as pictures inside the text, stay in the encoded list but do not count as
    // attachments. A mail with one inline image and nothing else gets has_attachments = 0.
    const bool hasFiles = std::any_of(attachments.cbegin(), attachments.cend(), [](const AttachmentInfo &a) { return !a.isInline; });
    db_.run(QStringLiteral("UPDATE mails SET body_text = ?, body_html = ?, attachments = ?, snippet = ?, has_body = 1, "
                           "has_attachments = ? WHERE id = ?"),
            {text, html, AttachmentInfo::encodeList(attachments), snippet, int(hasFiles), id});
}

// A uid may occur only once per folder, so the mail takes the next number above the highest in the
// target: 121 after 120, or 1 in an empty folder. That number comes from the store alone. The
// numbered parameter ?1 appears twice but is bound once.
void AppDb::moveMail(qint64 id, qint64 folderId)
{
    runInTransaction([&] {
        db_.run(QStringLiteral("UPDATE mails SET folder_id = ?1, "
                               "uid = (SELECT COALESCE(MAX(uid), 0) + 1 FROM mails WHERE folder_id = ?1) WHERE id = ?2"),
                {folderId, id});
    });
}

void AppDb::deleteMail(qint64 id)
{
    db_.run(QStringLiteral("DELETE FROM mails WHERE id = ?"), {id});
}

// Gives the account, folder path and uid in place of the local row id.
std::optional<MailLocation> AppDb::mailLocation(qint64 id)
{
    const auto r = db_.queryOne(QStringLiteral("SELECT m.account_id, f.path, m.uid FROM mails m "
                                               "JOIN folders f ON f.id = m.folder_id WHERE m.id = ?"),
                                {id});
    if (!r)
        return std::nullopt;
    return MailLocation{r->integer(QStringLiteral("account_id")), r->text(QStringLiteral("path")), r->integer(QStringLiteral("uid"))};
}

void AppDb::setClassification(qint64 id, const QString &classifiedBy, MailCategory category, bool important, bool needsReply,
                              const QString &reason, const QString &summary)
{
    db_.run(QStringLiteral("UPDATE mails SET category = ?, important = ?, needs_reply = ?, ai_reason = ?, ai_summary = ?, "
                           "classified_by = ?, classified_at = ? WHERE id = ?"),
            {enumName(category), int(important), int(needsReply), reason, summary, classifiedBy, now(), id});
}

// An empty optional means that no such mail exists; a mail without a classification still returns
// a text.
std::optional<QString> AppDb::classificationTag(qint64 id)
{
    const std::optional<Row> row = db_.queryOne(QStringLiteral("SELECT classified_by FROM mails WHERE id = ?"), {id});
    if (!row)
        return std::nullopt;
    return row->text(QStringLiteral("classified_by"));
}

// Only the tag is cleared, so category and summary stay visible until the mail is classified
// again. Tags other than 'heuristic' and mails older than 30 days are not touched.
void AppDb::requeueHeuristic()
{
    db_.run(QStringLiteral("UPDATE mails SET classified_by = '' WHERE classified_by = 'heuristic' AND date >= ?"), {now() - 30 * kDayMs});
}

// A pattern that starts with @ is a domain rule; anything else must equal the whole address. Both
// branches leave mails tagged 'user' as they are, so a choice made by hand survives a changed
// rule.
void AppDb::resetClassificationForSender(const QString &pattern)
{
    // Both sides lowered alike, so a sender stored in Turkish capitals is found too.
    const QString p = lowerForMatch(pattern);
    if (p.startsWith(QLatin1Char('@'))) {
        // A domain rule also covers the domain's sub-domains (never a top-level domain alone),
        // so the mails it now decides are those of both.
        const QString domain = p.mid(1);
        // For @a.b the two patterns are %@a.b and %@%.a.b, so mail from x.a.b matches the second.
        // The dot before the domain keeps xa.b out. A domain without a dot leaves the second
        // pattern empty.
        const QString subDomains = domain.contains(QLatin1Char('.')) ? QStringLiteral("%@%.") + escapeLike(domain)
                                                                      : QString();
        // The sub-domain pattern is bound twice: first to test that there is one, then to compare
        // with it.
        db_.run(QStringLiteral("UPDATE mails SET classified_by = '' WHERE classified_by <> 'user' "
                               "AND (tolvi_lower(from_email) LIKE ? ESCAPE '\\' "
                               "OR (? <> '' AND tolvi_lower(from_email) LIKE ? ESCAPE '\\'))"),
                {QStringLiteral("%") + escapeLike(p), subDomains, subDomains});
    } else {
        db_.run(QStringLiteral("UPDATE mails SET classified_by = '' WHERE classified_by <> 'user' AND tolvi_lower(from_email) = ?"), {p});
    }
}

// The condition skips rows already at 0, which saves rewriting them.
void AppDb::resetAttachmentIndex()
{
    db_.run(QStringLiteral("UPDATE mails SET att_state = 0 WHERE att_state <> 0"));
}

// Text and state change in one statement, so a state is not stored without the text it belongs to.
void AppDb::setAttachmentText(qint64 id, const QString &text, int state)
{
    db_.run(QStringLiteral("UPDATE mails SET att_text = ?, att_state = ? WHERE id = ?"), {text, state, id});
}
