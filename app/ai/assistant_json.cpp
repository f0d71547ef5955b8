/*
 * Turns the store's search hits and statistics into the JSON values that the assistant's tools
 * dump to text for the model. Both exported functions build a fresh value from their argument and
 * keep no state. They share one time helper, so a date reads the same way in either result.
 */
#include "ai/assistant_json.h"

#include "core/text_clip.h"

namespace {

constexpr qsizetype kToClip = 160;
constexpr qsizetype kSummaryClip = 240;

Json localIso(qint64 ms)
{
    return json::fromQString(localIsoText(ms));
}

Json searchHitJson(const AgentSearchHit &hit)
{
    Json row = Json::object();
    row["id"] = hit.id;
    row["hesap"] = json::fromQString(hit.account);
    row["klasor"] = json::fromQString(hit.folderRole);
    row["kimden"] = json::fromQString(hit.fromName + QStringLiteral(" <") + hit.fromEmail + QStringLiteral(">"));
    row["kime"] = json::fromQString(clipMarked(hit.to, kToClip));
    row["konu"] = json::fromQString(hit.subject);
    row["tarih"] = localIso(hit.date);
    // A stored summary goes in whole; only the snippet that stands in for an empty one is clipped.
    row["ozet"] = json::fromQString(hit.summary.isEmpty() ? clipMarked(hit.snippet, kSummaryClip) : hit.summary);
    row["kategori"] = json::fromQString(hit.category);
    row["onemli"] = hit.important;
    row["yanit_bekliyor"] = hit.needsReply;
    row["okundu"] = hit.seen;
    row["ek_var"] = hit.hasAttachments;
    return row;
}

} // namespace

Json agentStatsJson(const AgentStats &stats)
{
    Json categories = Json::object();
    // A JSON key has to be a std::string, and assigning by key means a repeated category would
    // keep its later count.
    for (const auto &[category, count] : stats.categories)
        categories[category.toStdString()] = count;

    Json senders = Json::array();
    for (const AgentSender &sender : stats.topSenders) {
        Json entry = Json::object();
        entry["adres"] = json::fromQString(sender.address);
        entry["ad"] = json::fromQString(sender.name);
        entry["adet"] = sender.count;
        senders.push_back(std::move(entry));
    }

    Json out = Json::object();
    out["baslangic"] = localIso(stats.since);
    out["toplam"] = stats.total;
    out["okunmamis"] = stats.unread;
    out["onemli"] = stats.important;
    out["yanit_bekleyen"] = stats.awaitingReply;
    out["kategoriler"] = std::move(categories);
    out["en_cok_yazanlar"] = std::move(senders);
    return out;
}

Json agentSearchJson(const QList<AgentSearchHit> &hits)
{
    // Starting from an explicit array makes a search without hits dump as [] and not as null.
    Json list = Json::array();
    for (const AgentSearchHit &hit : hits)
        list.push_back(searchHitJson(hit));
    return list;
}
