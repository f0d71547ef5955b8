/*
 * Validates and normalises what a user types as a sender pattern, and reads stored rules.
 * patternOf accepts a full address or a bare "@domain", and checks the two sides of the "@"
 * separately.
 */
#include "model/sender_rule.h"

namespace {

bool isHostLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
        return false;
    for (const QChar c : label) {
        // Letters beyond ASCII pass, so "müller" is a valid label.
        if (c != u'-' && !c.isLetterOrNumber())
            return false;
    }
    return true;
}

bool isHostName(QStringView host)
{
    if (host.size() > 253)
        return false;
    int labels = 0;
    // Empty parts are kept, so "a..com" and a trailing dot are refused.
    for (const QStringView label : host.tokenize(u'.')) {
        if (!isHostLabel(label))
            return false;
        ++labels;
    }
    // "example.com" has two labels and passes; "localhost" has one and does not.
    return labels >= 2;
}

// The part of an address before its "@": printable, without blanks and without the characters
// that end an address in a header.
bool isLocalPart(QStringView local)
{
    if (local.isEmpty() || local.size() > 64)
        return false;
    for (const QChar c : local) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u == 0x7F || c.isSpace() || !c.isPrint() || QStringView(u"<>,;:\\\"()[]").contains(c))
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> SenderRule::patternOf(const QString &typed)
{
    const QString pattern = typed.trimmed().toLower();
    const qsizetype at = pattern.indexOf(u'@');
    // Exactly one "@" is required.
    if (at < 0 || pattern.indexOf(u'@', at + 1) >= 0)
        return std::nullopt;
    const QStringView text(pattern);
    if (!isHostName(text.sliced(at + 1)))
        return std::nullopt;
    // With the "@" in front there is no local part to check.
    if (at > 0 && !isLocalPart(text.first(at)))
        return std::nullopt;
    return pattern;
}

SenderRule SenderRule::fromRow(const Row &row)
{
    SenderRule r;
    r.id = row.integer(QStringLiteral("id"));
    // Taken as stored, without a pass through patternOf.
    r.pattern = row.text(QStringLiteral("pattern"));
    r.kind = ruleKindFromName(row.text(QStringLiteral("kind")));
    return r;
}
