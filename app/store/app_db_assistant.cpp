// The assistant's queries: statistics of the inbox and a filtered search. They give the rows as
// stored; how the model is shown them is the assistant's business (ai/assistant_json.h).
#include "store/app_db.h"

#include "core/text_match.h"

#include <algorithm>

namespace {

// Answers two kinds of question about stored mail: counts over the inboxes of all accounts, and a
// search whose conditions depend on which filter fields are set. The statistics run three queries
// over one shared FROM and WHERE text, so categories, top senders and totals cover the same mails.
// The search collects SQL conditions and their parameters side by side, joins them with AND and
// maps each row to a hit. The 64-bit type matters here: 30 days are 2,592,000,000 ms, more than a
// 32-bit int holds.
constexpr qint64 kStatsDayMs = 24LL * 60 * 60 * 1000;
constexpr int kStatsDays = 30;
constexpr int kTopSenders = 10;

} // namespace

AgentStats AppDb::agentStats(std::optional<qint64> since)
{
    // Without a start time the window is the last 30 days. The value used is returned in the
    // result, so the caller knows which period the counts describe.
    const qint64 s = since.value_or(now() - kStatsDays * kStatsDayMs);
    // Starts with a space because it is appended straight to a SELECT list. Its one placeholder is
    // the start time, which must therefore be the first value bound in each query.
    const QString inboxSince = QStringLiteral(" FROM mails m JOIN folders f ON f.id = m.folder_id WHERE f.role = 'inbox' AND m.date >= ?");

    AgentStats out;
    out.since = s;
    for (const Row &r : db_.query(QStringLiteral("SELECT m.category AS category, COUNT(*) AS c") + inboxSince
                                      + QStringLiteral(" GROUP BY m.category ORDER BY m.category"),
                                  {s}))
        out.categories.append({r.text(QStringLiteral("category")), r.integer(QStringLiteral("c"))});

    // Spellings of an address that differ only in case count as one sender. Equal counts are
    // ordered by the lowered address, so the cut at ten senders does not vary between runs.
    for (const Row &r : db_.query(QStringLiteral("SELECT COALESCE(m.from_email, '') AS adres, COALESCE(MAX(m.from_name), '') AS ad, "
                                                 "COUNT(*) AS adet")
                                      + inboxSince
                                      + QStringLiteral(" GROUP BY tolvi_lower(m.from_email) ORDER BY adet DESC, "
                                                       "tolvi_lower(m.from_email) LIMIT ?"),
                                  {s, kTopSenders}))
        out.topSenders.append({.address = r.text(QStringLiteral("adres")),
                               .name = r.text(QStringLiteral("ad")),
                               .count = r.integer(QStringLiteral("adet"))});

    // An aggregate without GROUP BY returns one row even when no mail matches, so the result can
    // be read without a check. SUM over no rows is NULL, hence COALESCE. The comparisons yield 0
    // or 1, so their sum is a count: of five mails with two unseen, okunmamis is 2.
    const auto totals = db_.queryOne(QStringLiteral("SELECT COUNT(*) AS toplam, COALESCE(SUM(m.is_seen = 0), 0) AS okunmamis, "
                                                    "COALESCE(SUM(m.important = 1), 0) AS onemli, "
                                                    "COALESCE(SUM(m.needs_reply = 1 AND m.is_answered = 0), 0) AS yanit_bekleyen")
                                         + inboxSince,
                                     {s});
    out.total = totals->integer(QStringLiteral("toplam"));
    out.unread = totals->integer(QStringLiteral("okunmamis"));
    out.important = totals->integer(QStringLiteral("onemli"));
    out.awaitingReply = totals->integer(QStringLiteral("yanit_bekleyen"));
    return out;
}

// Each condition with a placeholder must append its values in the same step, because the
// placeholders are filled by position. A filter with only a category and unreadOnly gives WHERE
// m.category = ? AND m.is_seen = 0, with the category and then the row limit as parameters.
QList<AgentSearchHit> AppDb::agentSearch(const AgentSearchFilter &filter, int limit)
{
    QStringList conditions;
    QVariantList params;
    if (!filter.query.trimmed().isEmpty()) {
        // Unlike the message list, a text without search words simply adds no condition.
        const QString q = searchMatch(db_, terms_, filter.query);
        if (!q.isEmpty()) {
            conditions << QStringLiteral("m.id IN (SELECT rowid FROM mails_search WHERE mails_search MATCH ?)");
            params << q;
        }
    }
    if (!filter.sender.trimmed().isEmpty()) {
        // The recipients are compared too, so mail sent to the person is found as well as mail
        // from them. The brackets keep the OR group whole when it is joined with AND.
        conditions << QStringLiteral("(tolvi_lower(m.from_email) LIKE ? ESCAPE '\\' OR tolvi_lower(m.from_name) LIKE ? ESCAPE '\\' "
                                     "OR tolvi_lower(m.to_list) LIKE ? ESCAPE '\\')");
        const QString p = likeContains(filter.sender);
        params << p << p << p;
    }
    if (!filter.category.isEmpty()) {
        conditions << QStringLiteral("m.category = ?");
        params << filter.category;
    }
    // Both time bounds are inclusive, and either may be given alone.
    if (filter.since) {
        conditions << QStringLiteral("m.date >= ?");
        params << *filter.since;
    }
    if (filter.until) {
        conditions << QStringLiteral("m.date <= ?");
        params << *filter.until;
    }
    if (filter.importantOnly)
        conditions << QStringLiteral("m.important = 1");
    if (filter.unreadOnly)
        conditions << QStringLiteral("m.is_seen = 0");
    // Without a role the search covers all folders, unlike the statistics, which stay in the
    // inbox.
    if (!filter.folderRole.isEmpty()) {
        conditions << QStringLiteral("f.role = ?");
        params << filter.folderRole;
    }

    QString sql = QStringLiteral("SELECT m.id, a.email AS hesap, f.role AS klasor, m.from_name, m.from_email, m.to_list, m.subject, "
                                 "m.date, m.snippet, m.category, m.important, m.needs_reply, m.is_seen, m.has_attachments, "
                                 "m.ai_summary FROM mails m JOIN folders f ON f.id = m.folder_id "
                                 "JOIN accounts a ON a.id = m.account_id");
    // With no condition the WHERE is left out and the newest mails are returned.
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY m.date DESC LIMIT ?");
    // Keeps the row count between 1 and kAgentMaxRows: a limit of 0 or -1 becomes 1, where SQLite
    // would take -1 as unlimited. It is bound last, as LIMIT ends the statement.
    params << std::clamp(limit, 1, kAgentMaxRows);

    QList<AgentSearchHit> out;
    for (const Row &r : db_.query(sql, params))
        out.append({.id = r.integer(QStringLiteral("id")),
                    .account = r.text(QStringLiteral("hesap")),
                    .folderRole = r.text(QStringLiteral("klasor")),
                    .fromName = r.text(QStringLiteral("from_name")),
                    .fromEmail = r.text(QStringLiteral("from_email")),
                    .to = r.text(QStringLiteral("to_list")),
                    .subject = r.text(QStringLiteral("subject")),
                    .date = r.integer(QStringLiteral("date")),
                    .snippet = r.text(QStringLiteral("snippet")),
                    .summary = r.text(QStringLiteral("ai_summary")),
                    .category = r.text(QStringLiteral("category")),
                    .important = r.flag(QStringLiteral("important")),
                    .needsReply = r.flag(QStringLiteral("needs_reply")),
                    .seen = r.flag(QStringLiteral("is_seen")),
                    .hasAttachments = r.flag(QStringLiteral("has_attachments"))});
    return out;
}
