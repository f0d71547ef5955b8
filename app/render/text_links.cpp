#include "render/text_links.h"

#include "core/link_scheme.h"

namespace textlinks {

namespace {

bool asciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}
// Before the "@" of a mail address.
bool localChar(char16_t c)
{
    return asciiAlnum(c) || c == u'_' || c == u'.' || c == u'+' || c == u'-';
}
// The host name up to its first dot.
bool hostChar(char16_t c)
{
    return asciiAlnum(c) || c == u'_' || c == u'-';
}
// The rest of the host name.
bool domainChar(char16_t c)
{
    return hostChar(c) || c == u'.';
}
// ASCII white space (tab to carriage return, blank), as a pattern's \s reads it.
bool space(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
bool addressChar(char16_t c)
{
    return !space(c) && c != u'<' && c != u'>' && c != u'"' && c != u'\'';
}
bool trailingMark(char16_t c)
{
    return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u')' || c == u']';
}

// The end of a web address starting at from with the given prefix, or -1.
qsizetype webEnd(QStringView text, qsizetype from, QStringView prefix)
{
    if (!text.sliced(from).startsWith(prefix, Qt::CaseInsensitive))
        return -1;
    qsizetype end = from + prefix.size();
    while (end < text.size() && addressChar(text[end].unicode()))
        ++end;
    return end > from + prefix.size() ? end : -1;
}

// The end of the run of host or domain characters from from.
template <typename Pred>
qsizetype runEnd(QStringView text, qsizetype from, Pred pred)
{
    while (from < text.size() && pred(text[from].unicode()))
        ++from;
    return from;
}

// The end of a mail address whose name part ends at at (where its "@" must be), or -1.
qsizetype mailEnd(QStringView text, qsizetype at)
{
    if (at >= text.size() || text[at] != u'@')
        return -1;
    const qsizetype host = runEnd(text, at + 1, hostChar);
    if (host == at + 1 || host >= text.size() || text[host] != u'.')
        return -1;
    const qsizetype domain = runEnd(text, host + 1, domainChar);
    return domain > host + 1 ? domain : -1;
}

} // namespace

QList<Span> spans(const QString &text)
{
    QList<Span> out;
    const QStringView view(text);
    qsizetype last = 0;
    // Positions before this one start no mail address: they lie in a run of name characters
    // whose end is known not to be followed by a whole address.
    qsizetype noMailBefore = 0;
    qsizetype p = 0;
    while (p < view.size()) {
        qsizetype end = webEnd(view, p, u"http://");
        if (end < 0)
            end = webEnd(view, p, u"https://");
        if (end < 0)
            end = webEnd(view, p, u"www.");
        if (end < 0 && p >= noMailBefore && localChar(view[p].unicode())) {
            // Every start inside one run of name characters reaches the same "@", so the run
            // is tried once, from its first character.
            const qsizetype at = runEnd(view, p, localChar);
            end = mailEnd(view, at);
            if (end < 0)
                noMailBefore = at;
        }
        if (end < 0) {
            ++p;
            continue;
        }
        if (p > last)
            out.append({text.sliced(last, p - last), {}});
        qsizetype shownEnd = end;
        while (shownEnd > p && trailingMark(view[shownEnd - 1].unicode()))
            --shownEnd;
        if (shownEnd > p) {
            const QString shown = text.sliced(p, shownEnd - p);
            QString target = shown;
            if (shown.contains(u'@') && !isWebLink(shown))
                target = QStringLiteral("mailto:") + shown;
            else if (shown.startsWith(u"www.", Qt::CaseInsensitive))
                target = QStringLiteral("https://") + shown;
            out.append({shown, target});
        }
        if (end > shownEnd)
            out.append({text.sliced(shownEnd, end - shownEnd), {}});
        last = p = end;
    }
    if (last < text.size())
        out.append({text.sliced(last), {}});
    return out;
}

} // namespace textlinks
