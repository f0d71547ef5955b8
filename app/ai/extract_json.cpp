#include "ai/extract_json.h"

namespace {

// The content of the first fenced block: three back-ticks, an optional "json", optional white
// space, the content up to the next three back-ticks. A scan instead of a lazy pattern keeps
// long answers linear.
std::optional<QString> fencedContent(const QString &text)
{
    const QLatin1String fence("```");
    const qsizetype open = text.indexOf(fence);
    if (open < 0)
        return std::nullopt;
    qsizetype p = open + fence.size();
    if (QStringView(text).mid(p, 4) == QLatin1String("json"))
        p += 4;
    while (p < text.size() && text.at(p).isSpace())
        ++p;
    const qsizetype close = text.indexOf(fence, p);
    if (close < 0)
        return std::nullopt;
    return text.mid(p, close - p).trimmed();
}

std::optional<Json> parseBetween(const QString &text, QChar opening, QChar closing)
{
    const qsizetype from = text.indexOf(opening);
    const qsizetype to = text.lastIndexOf(closing);
    if (from < 0 || to < from)
        return std::nullopt;
    return json::parse(text.mid(from, to - from + 1));
}

} // namespace

std::optional<Json> extractJson(const QString &answer)
{
    QString text = answer.trimmed();
    if (std::optional<QString> block = fencedContent(text))
        text = *block;
    if (std::optional<Json> whole = json::parse(text))
        return whole;
    if (std::optional<Json> list = parseBetween(text, u'[', u']'))
        return list;
    return parseBetween(text, u'{', u'}');
}
