// The assistant's three tools. They only read the store; every result reaches the model as JSON
// text, so nothing a mail contains can step out of its string and pose as part of the prompt.
#include "ai/agent_exception.h"
#include "ai/assistant.h"
#include "ai/assistant_json.h"
#include "ai/prompt_text.h"
#include "core/fold.h"
#include "core/text_clip.h"
#include "mail/mail_text.h"
#include "model/enums.h"
#include "store/app_db.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <array>

namespace {

constexpr int kDefaultSearchRows = 15;
constexpr int kMaxReadUnits = 6000;

// The null that argument() hands out by reference, so it has to live longer than any single call.
const Json kNoArgument = Json();

// Looks a key up without copying: the result refers into args or to kNoArgument, so args must
// outlive it. Anything but an object counts as having no arguments, and callers see a missing key
// and an explicit null alike.
const Json &argument(const Json &args, const char *key)
{
    if (!args.is_object())
        return kNoArgument;
    const auto it = args.find(key);
    return it == args.end() ? kNoArgument : *it;
}

// A "YYYY-MM-DD" argument; nothing for any other value.
std::optional<QDate> dateArgument(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    // An impossible day such as "2024-02-30" gives an invalid date, so it is treated like a
    // missing argument.
    const QDate date = QDate::fromString(json::toText(value).trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The model writes flags as true or as "true".
bool flagArgument(const Json &value)
{
    // The type is tested before each get, which would throw on a mismatch. Only these two forms
    // count: "True" or the number 1 reads as false.
    return (value.is_boolean() && value.get<bool>()) || (value.is_string() && value.get<std::string>() == "true");
}


// A failure goes back as an ordinary JSON result with the one key "hata", so the model can read it
// and carry on.
QString errorResult(const QString &text)
{
    Json out = Json::object();
    out["hata"] = json::fromQString(text);
    return json::dump(out);
}

} // namespace

std::optional<QString> normalizeFolderArg(const QString &value)
{
    // The group words below are compared with the folded value, so they are written in folded form
    // too ("gonder", not "gönder"), and a new word must be as well.
    const QString folded = foldText(value).trimmed();
    if (folded.isEmpty())
        return std::nullopt;
    struct Group {
        QStringList words;
        FolderRole role;
    };
    // The first group with a word anywhere in the value wins.
    static const std::array<Group, 6> kGroups{{
        {{"inbox", "gelen"}, FolderRole::inbox},
        {{"sent", "gonder", "giden"}, FolderRole::sent},
        {{"archive", "arsiv"}, FolderRole::archive},
        {{"junk", "spam", "onemsiz", "gereksiz"}, FolderRole::junk},
        {{"trash", "cop", "silinen"}, FolderRole::trash},
        {{"draft", "taslak"}, FolderRole::drafts},
    }};
    // Group order decides when several match: "gelen spam" contains both "gelen" and "spam" and
    // gives inbox. A value that matches no group gives the same result as an empty one, so the
    // search runs without a folder filter.
    for (const Group &group : kGroups)
        for (const QString &word : group.words)
            if (folded.contains(word))
                return enumName(group.role);
    return std::nullopt;
}

namespace {

// Each argument that is present narrows the filter, and absent ones leave its defaults. The label
// names the text, sender, category and start date; the end date, the flags and the folder affect
// only the rows.
Assistant::ToolRun searchMails(AppDb &db, const Json &args)
{
    AgentSearchFilter filter;
    QStringList given;

    const QString text = json::toText(argument(args, "metin")).trimmed();
    if (!text.isEmpty()) {
        filter.query = text;
        given << u'"' + text + u'"';
    }
    const QString sender = json::toText(argument(args, "gonderen")).trimmed();
    if (!sender.isEmpty()) {
        filter.sender = sender;
        given << QStringLiteral("gönderen: ") + sender;
    }
    const QString category = json::toText(argument(args, "kategori")).trimmed().toLower();
    if (!category.isEmpty()) {
        filter.category = category;
        const MailCategory known = mailCategoryFromName(category);
        // The name is mapped to a category and back: only one that survives the round trip gets
        // its display label. Any other text is shown as typed, and it still goes into the filter.
        given << (enumName(known) == category ? mailCategoryLabel(known) : category);
    }
    const Json &startArg = argument(args, "baslangic");
    if (const std::optional<QDate> start = dateArgument(startArg)) {
        filter.since = start->startOfDay().toMSecsSinceEpoch();
        given << json::toText(startArg).trimmed() + QStringLiteral(" sonrası");
    }
    // The last day counts whole: the bound is the last millisecond before the next midnight.
    if (const std::optional<QDate> end = dateArgument(argument(args, "bitis")))
        filter.until = end->addDays(1).startOfDay().toMSecsSinceEpoch() - 1;
    filter.importantOnly = flagArgument(argument(args, "sadece_onemli"));
    filter.unreadOnly = flagArgument(argument(args, "sadece_okunmamis"));
    if (const std::optional<QString> role = normalizeFolderArg(json::toText(argument(args, "klasor"))))
        filter.folderRole = *role;

    int limit = kDefaultSearchRows;
    const Json &limitArg = argument(args, "limit");
    // A missing or null limit keeps the default of 15. One that cannot be read as an integer ends
    // the call with an exception, not with a "hata" result.
    if (!limitArg.is_null()) {
        const std::optional<qint64> n = json::toInt64(limitArg);
        if (!n)
            throw AgentException(QStringLiteral("Araç argümanı geçersiz: limit"));
        // Clamped while still 64 bits wide, so the cast to int cannot wrap: 0 or -3 becomes 1, and
        // a huge number becomes kAgentMaxRows.
        limit = int(std::clamp<qint64>(*n, 1, AppDb::kAgentMaxRows));
    }

    const QList<AgentSearchHit> rows = db.agentSearch(filter, limit);

    // With the text "fatura", the sender "banka" and 3 rows, the label reads: Mail arandı
    // ("fatura", gönderen: banka) · 3 sonuç.
    QString label = QStringLiteral("Mail arandı");
    if (!given.isEmpty())
        label += QStringLiteral(" (") + given.join(QStringLiteral(", ")) + u')';
    label += QStringLiteral(" · ") + QString::number(rows.size()) + QStringLiteral(" sonuç");
    return {json::dump(agentSearchJson(rows)), label};
}

Assistant::ToolRun readMail(AppDb &db, const Json &args)
{
    const Json &idArg = argument(args, "id");
    std::optional<qint64> id;
    // The id is accepted as a number or as text, so 42 and " 42 " find the same mail, while "#42"
    // does not parse and leaves id empty.
    if (idArg.is_number()) {
        id = json::toInt64(idArg);
    } else if (idArg.is_string()) {
        bool ok = false;
        const qint64 n = json::toText(idArg).trimmed().toLongLong(&ok);
        if (ok)
            id = n;
    }
    // Without a usable id the store is not asked, and the model gets the same answer as for an id
    // that has no mail.
    const std::optional<MailItem> mail = id ? db.mail(*id) : std::nullopt;
    if (!mail)
        return {errorResult(QStringLiteral("mail bulunamadı")),
                QStringLiteral("Mail okunamadı (#") + json::toText(idArg) + u')'};

    // A body of nothing but whitespace counts as empty, and the snippet takes its place.
    const QString body = mail->bodyText.trimmed().isEmpty() ? mail->snippet : mail->bodyText;
    Json out = Json::object();
    out["id"] = mail->id;
    out["kimden"] = json::fromQString(addressLine(mail->fromName, mail->fromEmail));
    out["kime"] = json::fromQString(mail->to);
    out["bilgi"] = json::fromQString(mail->cc);
    out["konu"] = json::fromQString(mail->subject);
    out["tarih"] = json::fromQString(localIsoText(mail->date));
    out["ek_var"] = mail->hasAttachments;
    out["metin"] = json::fromQString(trimForAi(body, kMaxReadUnits));
    // The placeholder is for the user's label only; the model gets the subject as stored in
    // "konu".
    const QString subject = mail->subject.trimmed().isEmpty() ? QStringLiteral("(konusuz)") : mail->subject;
    return {json::dump(out), QStringLiteral("Mail okundu: ") + subject};
}

Assistant::ToolRun statistics(AppDb &db, const Json &args)
{
    // Stays empty when the start date is missing or malformed, which leaves the choice of the
    // period's start to the store.
    std::optional<qint64> since;
    if (const std::optional<QDate> start = dateArgument(argument(args, "baslangic")))
        since = start->startOfDay().toMSecsSinceEpoch();
    return {json::dump(agentStatsJson(db.agentStats(since))), QStringLiteral("İstatistik çıkarıldı")};
}

} // namespace

// Names must match exactly, including case. An unknown tool comes back as an error result, but a
// bad search limit leaves here as an AgentException, so the caller has to handle both.
Assistant::ToolRun Assistant::runTool(const QString &name, const Json &args)
{
    if (name == QLatin1String("mail_ara"))
        return searchMails(db_, args);
    if (name == QLatin1String("mail_oku"))
        return readMail(db_, args);
    if (name == QLatin1String("istatistik"))
        return statistics(db_, args);
    return {errorResult(QStringLiteral("bilinmeyen araç: ") + name), QStringLiteral("Bilinmeyen araç: ") + name};
}
