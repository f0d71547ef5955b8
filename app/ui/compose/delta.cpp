/*
 * Joins runs of text into a list of inserts, measures that list and decides which link addresses
 * may stand in it.
 */
#include "ui/compose/delta.h"

#include "core/link_scheme.h"

namespace delta {

void append(Delta &ops, const QString &text, const DeltaAttributes &attributes)
{
    if (text.isEmpty())
        return;
    if (!ops.isEmpty() && ops.last().attributes == attributes)
        ops.last().insert += text;
    else
        ops.append({text, attributes});
}

qsizetype length(const Delta &ops)
{
    qsizetype n = 0;
    for (const DeltaOp &op : ops)
        n += op.insert.size();
    return n;
}

bool isAllowedLink(const QString &link)
{
    const QString trimmed = link.trimmed();
    const QString scheme = linkScheme(trimmed);
    static const QStringList allowed{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("tel")};
    // The scheme must also open the trimmed text itself, so anything placed before it means
    // refusal.
    if (!allowed.contains(scheme) || !trimmed.startsWith(scheme + QLatin1Char(':'), Qt::CaseInsensitive))
        return false;
    for (const QChar c : trimmed)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    // A bare scheme is refused: "tel:" has 4 characters, and 4 is not more than 3 + 1.
    return trimmed.size() > scheme.size() + 1;
}

} // namespace delta
