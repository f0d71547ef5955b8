// The assistant's queries: statistics of the inbox and a filtered search, as JSON objects
// with the keys the assistant's tools hand to the model.
#include "store/app_db.h"

#include "core/text_clip.h"
#include "core/text_match.h"
#include "store/fts_query.h"

#include <QDateTime>
#include <algorithm>

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr int kStatsDays = 30;
constexpr int kTopSenders = 10;
constexpr qsizetype kToClip = 160;
constexpr qsizetype kSummaryClip = 240;

Json localIso(qint64 ms)
{
    return json::fromQString(localIsoText(ms));
}

// At most n UTF-16 units; a longer text is cut and marked with "…".
QString clipped(const QString &text, qsizetype n)
{
    return text.size() > n ? clipUtf16(text, n) + QStringLiteral("…") : text;
}

} // namespace

Json AppDb::agentStats(std::optional<qint64> since)
{
    const qint64 s = since.value_or(now() - kStatsDays * kDayMs);
    const QString inboxSince = QStringLiteral(" FROM mails m JOIN folders f ON f.id = m.folder_id WHERE f.role = 'inbox' AND m.date >= ?");

    Json categories = Json::object();
    for (const Row &r : db_.query(QStringLiteral("SELECT m.category AS category, COUNT(*) AS c") + inboxSince
                                      + QStringLiteral(" GROUP BY m.category ORDER BY m.category"),
                                  {s}))
        categories[r.text(QStringLiteral("category")).toStdString()] = r.integer(QStringLiteral("c"));

    Json senders = Json::array();
    for (const Row &r : db_.query(QStringLiteral("SELECT COALESCE(m.from_email, '') AS adres, COALESCE(MAX(m.from_name), '') AS ad, "
                                                 "COUNT(*) AS adet")
                                      + inboxSince
                                      + QStringLiteral(" GROUP BY tolvi_lower(m.from_email) ORDER BY adet DESC, "
                                                       "tolvi_lower(m.from_email) LIMIT ?"),
                                  {s, kTopSenders})) {
        Json entry = Json::object();
        entry["adres"] = json::fromQString(r.text(QStringLiteral("adres")));
        entry["ad"] = json::fromQString(r.text(QStringLiteral("ad")));
        entry["adet"] = r.integer(QStringLiteral("adet"));
        senders.push_back(std::move(entry));
    }

    const auto totals = db_.queryOne(QStringLiteral("SELECT COUNT(*) AS toplam, COALESCE(SUM(m.is_seen = 0), 0) AS okunmamis, "
                                                    "COALESCE(SUM(m.important = 1), 0) AS onemli, "
                                                    "COALESCE(SUM(m.needs_reply = 1 AND m.is_answered = 0), 0) AS yanit_bekleyen")
                                         + inboxSince,
                                     {s});
    Json out = Json::object();
    out["baslangic"] = localIso(s);
    for (const char *key : {"toplam", "okunmamis", "onemli", "yanit_bekleyen"})
        out[key] = totals->integer(QString::fromLatin1(key));
    out["kategoriler"] = std::move(categories);
    out["en_cok_yazanlar"] = std::move(senders);
    return out;
}

QList<Json> AppDb::agentSearch(const AgentSearchFilter &filter, int limit)
{
    QStringList conditions;
    QVariantList params;
    if (!filter.query.trimmed().isEmpty()) {
        // Unlike the message list, a text without search words simply adds no condition.
        const QString q = ftsQuery(filter.query);
        if (!q.isEmpty()) {
            conditions << QStringLiteral("m.id IN (SELECT rowid FROM mails_search WHERE mails_search MATCH ?)");
            params << q;
        }
    }
    if (!filter.sender.trimmed().isEmpty()) {
        conditions << QStringLiteral("(tolvi_lower(m.from_email) LIKE ? ESCAPE '\\' OR tolvi_lower(m.from_name) LIKE ? ESCAPE '\\' "
                                     "OR tolvi_lower(m.to_list) LIKE ? ESCAPE '\\')");
        const QString p = likeContains(filter.sender);
        params << p << p << p;
    }
    if (!filter.category.isEmpty()) {
        conditions << QStringLiteral("m.category = ?");
        params << filter.category;
    }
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
    if (!filter.folderRole.isEmpty()) {
        conditions << QStringLiteral("f.role = ?");
        params << filter.folderRole;
    }

    QString sql = QStringLiteral("SELECT m.id, a.email AS hesap, f.role AS klasor, m.from_name, m.from_email, m.to_list, m.subject, "
                                 "m.date, m.snippet, m.category, m.important, m.needs_reply, m.is_seen, m.has_attachments, "
                                 "m.ai_summary FROM mails m JOIN folders f ON f.id = m.folder_id "
                                 "JOIN accounts a ON a.id = m.account_id");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY m.date DESC LIMIT ?");
    params << std::clamp(limit, 1, kAgentMaxRows);

    QList<Json> out;
    for (const Row &r : db_.query(sql, params)) {
        const QString summary = r.text(QStringLiteral("ai_summary"));
        Json row = Json::object();
        row["id"] = r.integer(QStringLiteral("id"));
        row["hesap"] = json::fromQString(r.text(QStringLiteral("hesap")));
        row["klasor"] = json::fromQString(r.text(QStringLiteral("klasor")));
        row["kimden"] = json::fromQString(r.text(QStringLiteral("from_name")) + QStringLiteral(" <") + r.text(QStringLiteral("from_email"))
                                          + QStringLiteral(">"));
        row["kime"] = json::fromQString(clipped(r.text(QStringLiteral("to_list")), kToClip));
        row["konu"] = json::fromQString(r.text(QStringLiteral("subject")));
        row["tarih"] = localIso(r.integer(QStringLiteral("date")));
        row["ozet"] = json::fromQString(summary.isEmpty() ? clipped(r.text(QStringLiteral("snippet")), kSummaryClip) : summary);
        row["kategori"] = json::fromQString(r.text(QStringLiteral("category")));
        row["onemli"] = r.flag(QStringLiteral("important"));
        row["yanit_bekliyor"] = r.flag(QStringLiteral("needs_reply"));
        row["okundu"] = r.flag(QStringLiteral("is_seen"));
        row["ek_var"] = r.flag(QStringLiteral("has_attachments"));
        out << std::move(row);
    }
    return out;
}
