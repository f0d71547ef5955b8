// The read side of the store: lists, counts, single records, work queues and the
// candidates of a conversation.
#include "store/app_db.h"

#include "core/text_match.h"
#include "store/search_terms.h"

#include <QRegularExpression>

namespace {

constexpr int kQueueLimit = 40;
constexpr int kAttachmentQueueLimit = 20;
constexpr int kThreadCandidateLimit = 300;

const QString kFromMailsAndFolders = QStringLiteral("FROM mails m JOIN folders f ON f.id = m.folder_id");

// The folders whose mail the smart views show, besides the inbox view and flagged.
#define TOLVI_VIEW_ROLES "f.role IN ('inbox', 'other', 'archive')"
// The categories of the newsletters view.
#define TOLVI_NEWSLETTER "newsletter"
#define TOLVI_NOTIFICATION "notification"

QString viewCondition(SmartView view)
{
    switch (view) {
    case SmartView::important: return QStringLiteral(TOLVI_VIEW_ROLES " AND m.important = 1");
    case SmartView::needsReply: return QStringLiteral(TOLVI_VIEW_ROLES " AND m.needs_reply = 1 AND m.is_answered = 0");
    case SmartView::customers: return QStringLiteral(TOLVI_VIEW_ROLES " AND m.category = 'customer'");
    case SmartView::inbox: return QStringLiteral("f.role = 'inbox'");
    case SmartView::internal: return QStringLiteral(TOLVI_VIEW_ROLES " AND m.category = 'internal'");
    case SmartView::newsletters: return QStringLiteral(TOLVI_VIEW_ROLES " AND m.category IN ('" TOLVI_NEWSLETTER "', '" TOLVI_NOTIFICATION "')");
    case SmartView::flagged: return QStringLiteral("m.is_flagged = 1");
    }
    return QStringLiteral("0");
}

// An archive account's copy of a mail that a live account also holds (same Message-ID)
// stays out of the smart views, so one mail never shows twice. The account test comes
// first: live mails never reach the look-up by Message-ID.
const QString kNotArchiveDuplicate = QStringLiteral(
    "NOT (m.account_id IN (SELECT id FROM accounts WHERE kind = 'local') AND COALESCE(m.message_id, '') <> '' "
    "AND EXISTS (SELECT 1 FROM mails d JOIN accounts da ON da.id = d.account_id "
    "WHERE d.message_id = m.message_id AND da.kind <> 'local'))");

QString smartViewCondition(SmartView view)
{
    return viewCondition(view) + QStringLiteral(" AND ") + kNotArchiveDuplicate;
}

// A LIKE pattern that every stored text matching the pattern after lowerForMatch also
// matches, for plain LIKE, which folds ASCII letters only and calls no function: "%", the
// longest run of pattern characters that only the same character or its ASCII capital
// lowers into, "%". Left out are wildcards and escapes, "i" and "k" (which "İ" and the
// Kelvin sign also lower into) and every non-ASCII character. Inside such a run the
// lowering changes no length, so the run occurs in the stored text as it is.
QString roughPattern(const QString &pattern)
{
    qsizetype bestFrom = 0;
    qsizetype bestLength = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= pattern.size(); ++i) {
        const char16_t c = i < pattern.size() ? pattern.at(i).unicode() : u'%';
        const bool plain = c < 0x80 && c != u'%' && c != u'_' && c != u'\\' && c != u'i' && c != u'I' && c != u'k' && c != u'K';
        if (plain)
            continue;
        if (i - from > bestLength) {
            bestFrom = from;
            bestLength = i - from;
        }
        if (c == u'\\')
            ++i; // the escaped character takes no part either
        from = i + 1;
    }
    return QStringLiteral("%") + pattern.mid(bestFrom, bestLength) + QStringLiteral("%");
}

// The ids (and dates) of the newest mails that meet the condition, at most a bound "?".
QString newestIds(const QString &from, const QString &condition)
{
    QString sql = QStringLiteral("SELECT m.id, m.date ") + from;
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    return sql + QStringLiteral(" ORDER BY m.date DESC LIMIT ?");
}

// What a list shows of a mail: every column but the bodies, the attachment list and the
// attachments' text, which only the open mail needs (mail() reads them).
#define TOLVI_LIST_COLUMNS "m.id, m.account_id, m.folder_id, m.uid, m.message_id, m.in_reply_to, m.from_name, " \
    "m.from_email, m.to_list, m.cc_list, m.subject, m.date, m.snippet, m.has_body, m.size, m.has_attachments, " \
    "m.is_seen, m.is_flagged, m.is_answered, m.is_bulk, m.category, m.important, m.needs_reply, m.ai_reason, " \
    "m.ai_summary, m.classified_by, m.classified_at, m.refs, m.reply_to, m.att_state"

// The list rows of the given ids, newest first. Listing ids first and reading rows second
// keeps a list with many candidates from reading the rows of mails it does not show.
QString rowsOf(const QString &ids, const QString &columns = QStringLiteral(TOLVI_LIST_COLUMNS))
{
    return QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM mails m WHERE m.id IN (SELECT id FROM (") + ids
           + QStringLiteral(")) ORDER BY m.date DESC");
}

// The same for ids known already, at most limit of them, as one statement whatever their number.
const QString kRowsOfIdList = QStringLiteral("SELECT " TOLVI_LIST_COLUMNS " FROM mails m WHERE m.id IN "
                                             "(SELECT value FROM json_each(?)) ORDER BY m.date DESC LIMIT ?");

QString jsonIds(const QList<qint64> &ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (qint64 id : ids)
        parts << QString::number(id);
    return QStringLiteral("[") + parts.join(u',') + QStringLiteral("]");
}

QList<MailItem> mailsOf(const QList<Row> &rows)
{
    QList<MailItem> out;
    out.reserve(rows.size());
    for (const Row &r : rows)
        out << MailItem::fromRow(r);
    return out;
}

} // namespace

QList<MailItem> AppDb::listMails(const QString &query, const ListMailsOptions &options)
{
    QVariantList params;
    QString ids;
    if (!query.trimmed().isEmpty()) {
        // A search covers every folder of every account, whatever folder or view is open.
        QList<qint64> ids;
        const QString q = searchMatch(db_, terms_, query);
        if (!q.isEmpty()) {
            if (const std::optional<QList<qint64>> newest = newestHits(q, {}, {}, options.limit)) {
                ids = *newest;
            } else {
                // Exact for any order of ids: "+m.id" keeps the hits from driving row
                // look-ups, the newest are found by walking the date index.
                for (const Row &r : db_.query(QStringLiteral("SELECT m.id FROM mails m WHERE +m.id IN (SELECT rowid FROM "
                                                             "mails_search WHERE mails_search MATCH ?) "
                                                             "ORDER BY m.date DESC LIMIT ?"),
                                              {q, options.limit}))
                    ids << r.integer(QStringLiteral("id"));
            }
        }
        ids += options.extraIds.mid(0, kMaxExtraIds);
        if (ids.isEmpty())
            return {};
        return mailsOf(db_.query(kRowsOfIdList, {jsonIds(ids), options.limit}));
    } else if (options.folderId) {
        ids = newestIds(QStringLiteral("FROM mails m"), QStringLiteral("m.folder_id = ?"));
        params << *options.folderId;
    } else if (options.view == SmartView::newsletters) {
        // Each category walks its own stretch of the category index in date order; one IN
        // over both would gather and sort all of their mails.
        QStringList parts;
        for (const char *category : {TOLVI_NEWSLETTER, TOLVI_NOTIFICATION}) {
            parts << QStringLiteral("SELECT * FROM (")
                         + newestIds(kFromMailsAndFolders, QStringLiteral(TOLVI_VIEW_ROLES " AND m.category = '%1' AND ")
                                                               .arg(QLatin1String(category))
                                                               + kNotArchiveDuplicate)
                         + QStringLiteral(")");
            params << options.limit;
        }
        ids = QStringLiteral("SELECT id, date FROM (") + parts.join(QStringLiteral(" UNION ALL "))
              + QStringLiteral(") ORDER BY date DESC LIMIT ?");
    } else if (options.view) {
        ids = newestIds(kFromMailsAndFolders, smartViewCondition(*options.view));
    } else {
        ids = newestIds(QStringLiteral("FROM mails m"), QString());
    }
    params << options.limit;
    return mailsOf(db_.query(rowsOf(ids), params));
}

QMap<SmartView, int> AppDb::viewCounts()
{
    // One pass over the kept counts (mail_counts, see the schema): a few rows per folder.
    // flagged and needsReply count every mail of theirs; the others count unread mail. The
    // archive's copies of live mail stay out.
    const std::optional<Row> r = db_.queryOne(QStringLiteral(
        "SELECT "
        "SUM(CASE WHEN " TOLVI_VIEW_ROLES " AND c.important AND c.unread THEN c.n ELSE 0 END) AS important, "
        "SUM(CASE WHEN " TOLVI_VIEW_ROLES " AND c.awaiting THEN c.n ELSE 0 END) AS needs_reply, "
        "SUM(CASE WHEN " TOLVI_VIEW_ROLES " AND c.category = 'customer' AND c.unread THEN c.n ELSE 0 END) AS customers, "
        "SUM(CASE WHEN f.role = 'inbox' AND c.unread THEN c.n ELSE 0 END) AS inbox, "
        "SUM(CASE WHEN " TOLVI_VIEW_ROLES " AND c.category = 'internal' AND c.unread THEN c.n ELSE 0 END) AS internal, "
        "SUM(CASE WHEN " TOLVI_VIEW_ROLES " AND c.category IN ('" TOLVI_NEWSLETTER "', '" TOLVI_NOTIFICATION "') "
        "AND c.unread THEN c.n ELSE 0 END) AS newsletters, "
        "SUM(CASE WHEN c.flagged THEN c.n ELSE 0 END) AS flagged "
        "FROM mail_counts c JOIN folders f ON f.id = c.folder_id WHERE c.archive_copy = 0"));
    const auto number = [&](const char *column) { return r ? int(r->integer(QString::fromLatin1(column), 0)) : 0; };
    return {{SmartView::important, number("important")},   {SmartView::needsReply, number("needs_reply")},
            {SmartView::customers, number("customers")},   {SmartView::inbox, number("inbox")},
            {SmartView::internal, number("internal")},     {SmartView::newsletters, number("newsletters")},
            {SmartView::flagged, number("flagged")}};
}

QList<MailFolder> AppDb::folders(qint64 accountId)
{
    // The stored unread and total columns are never written; the counts come from mail_counts.
    const QList<Row> rows = db_.query(QStringLiteral(
        "SELECT f.id, f.account_id, f.path, f.name, f.role, f.uid_validity, f.last_uid, f.modseq, f.min_uid, "
        "(SELECT COALESCE(SUM(c.n), 0) FROM mail_counts c WHERE c.folder_id = f.id AND c.unread) AS unread, "
        "(SELECT COALESCE(SUM(c.n), 0) FROM mail_counts c WHERE c.folder_id = f.id) AS total "
        "FROM folders f WHERE f.account_id = ? ORDER BY CASE f.role WHEN 'inbox' THEN 0 WHEN 'sent' THEN 1 "
        "WHEN 'drafts' THEN 2 WHEN 'archive' THEN 3 WHEN 'junk' THEN 5 WHEN 'trash' THEN 6 ELSE 4 END, f.path"),
        {accountId});
    QList<MailFolder> out;
    out.reserve(rows.size());
    for (const Row &r : rows)
        out << MailFolder::fromRow(r);
    return out;
}

std::optional<MailItem> AppDb::mail(qint64 id)
{
    if (const auto r = db_.queryOne(QStringLiteral("SELECT * FROM mails WHERE id = ?"), {id}))
        return MailItem::fromRow(*r);
    return std::nullopt;
}

qint64 AppDb::mailSize(qint64 id)
{
    return db_.scalar(QStringLiteral("SELECT size FROM mails WHERE id = ?"), {id}).toLongLong();
}

std::optional<MailFolder> AppDb::folder(qint64 id)
{
    if (const auto r = db_.queryOne(QStringLiteral("SELECT * FROM folders WHERE id = ?"), {id})) {
        MailFolder f = MailFolder::fromRow(*r);
        f.unread = 0;
        f.total = 0;
        return f;
    }
    return std::nullopt;
}

QList<MailItem> AppDb::unclassified()
{
    // The classifier reads the bodies.
    return mailsOf(db_.query(rowsOf(newestIds(kFromMailsAndFolders, QStringLiteral("m.classified_by = '' AND " TOLVI_VIEW_ROLES)),
                                    QStringLiteral("m.*")),
                             {kQueueLimit}));
}

QList<MailItem> AppDb::mailsPendingAttachmentIndex(qint64 since)
{
    return mailsOf(db_.query(QStringLiteral("SELECT m.* FROM mails m JOIN accounts a ON a.id = m.account_id "
                                            "WHERE m.has_attachments = 1 AND m.att_state = 0 AND a.enabled = 1 "
                                            "AND (m.date >= ? OR a.kind = 'local') ORDER BY m.date DESC LIMIT ?"),
                             {since, kAttachmentQueueLimit}));
}

QList<MailItem> AppDb::rawMailsBySubjectLike(const QString &pattern)
{
    // The lowering runs only on subjects that pass a plain LIKE first (roughPattern); both
    // are matched on the subject index, and only the matches' rows are read.
    return mailsOf(db_.query(rowsOf(newestIds(kFromMailsAndFolders,
                                              QStringLiteral("m.id IN (SELECT id FROM mails WHERE subject LIKE ? "
                                                             "AND tolvi_lower(subject) LIKE ? ESCAPE '\\') "
                                                             "AND f.role NOT IN ('trash', 'junk')"))),
                             {roughPattern(pattern), pattern, kThreadCandidateLimit}));
}

QList<MailItem> AppDb::threadCandidates(const MailItem &mail, const QString &subject)
{
    // The mails that can share the conversation: the same normalised subject, or a reference
    // between the two either way (store/thread_keys.h), all through indexes. Of them those
    // whose subject holds the given one, as the conversation rules ask of every candidate.
    static const QString sql = QStringLiteral(
        "WITH linked(id) AS (SELECT id FROM mails WHERE thread_key = ?1 "
        "UNION SELECT mail_id FROM mail_refs WHERE ref = tolvi_message_key(?2) AND kind = 1 "
        "UNION SELECT mail_id FROM mail_refs WHERE kind = 0 AND ref IN (SELECT value FROM json_each(tolvi_reference_keys(?3)))) "
        "SELECT " TOLVI_LIST_COLUMNS " FROM linked JOIN mails m ON m.id = linked.id JOIN folders f ON f.id = m.folder_id "
        "WHERE tolvi_lower(m.subject) LIKE ?4 ESCAPE '\\' AND f.role NOT IN ('trash', 'junk') "
        "ORDER BY m.date DESC LIMIT ?5");
    return mailsOf(db_.query(sql, {subject, mail.messageId, mail.refs, likeContains(subject), kThreadCandidateLimit}));
}

QString AppDb::normalizeMessageId(const QString &text)
{
    QString id = text.trimmed();
    if (id.startsWith(u'<'))
        id.remove(0, 1);
    if (id.endsWith(u'>'))
        id.chop(1);
    return id.trimmed().toLower();
}
