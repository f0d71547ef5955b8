/*
 * Reads links by one set of rules in two ways: cleanLink builds the whole cleaned text, while
 * linkScheme applies the rules as it goes and stops at the colon. hasLinkScheme and isWebLink only
 * compare what linkScheme returns. A change to what is trimmed or skipped has to be made in both
 * functions.
 */
#include "core/link_scheme.h"

namespace {

bool isEdge(QChar c)
{
    return c.unicode() <= 0x20;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

QString cleanLink(QStringView link)
{
    qsizetype begin = 0;
    qsizetype end = link.size();
    while (begin < end && isEdge(link[begin]))
        ++begin;
    while (end > begin && isEdge(link[end - 1]))
        --end;
    QString out;
    out.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = link[i].unicode();
        if (c != u'\t' && c != u'\n' && c != u'\r')
            out.append(QChar(c));
    }
    return out;
}

QString linkScheme(QStringView link)
{
    // Reads only up to the colon: the same as cleaning the whole link first.
    qsizetype i = 0;
    while (i < link.size() && isEdge(link[i]))
        ++i;
    QString scheme;
    for (; i < link.size(); ++i) {
        const char16_t c = link[i].unicode();
        // Skipped rather than refused, so "ht\ntps:" still reads as "https".
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        if (c == u':')
            return scheme.toLower();
        // Digits and signs fit only after a first letter. Any other character before the colon
        // means there is no scheme, so "1a:" and "a/b:c" both give an empty text.
        const bool fits = isAsciiLetter(c) || (!scheme.isEmpty() && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
        if (!fits)
            return {};
        scheme.append(QChar(c));
    }
    return {};
}

bool hasLinkScheme(QStringView link, QLatin1StringView scheme)
{
    return linkScheme(link) == scheme;
}

bool isWebLink(QStringView link)
{
    const QString scheme = linkScheme(link);
    return scheme == u"http" || scheme == u"https";
}
