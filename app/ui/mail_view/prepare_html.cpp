#include "ui/mail_view/prepare_html.h"

#include <QRegularExpression>
#include <QUrl>
#include <optional>
#include <utility>

namespace {

// Replaces every match of re in text by what make returns for it.
template <typename Make>
QString replaceAll(const QString &text, const QRegularExpression &re, Make make)
{
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).sliced(last, m.capturedStart() - last);
        out += make(m);
        last = m.capturedEnd();
    }
    if (last == 0)
        return text;
    out += QStringView(text).sliced(last);
    return out;
}

// ASCII white space, as a pattern's \s reads it.
bool space(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool wordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Whether word (lower-case ASCII) stands at from, ignoring ASCII case.
bool at(QStringView text, qsizetype from, QLatin1StringView word)
{
    if (from + word.size() > text.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = text[from + i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != char16_t(word[i].unicode()))
            return false;
    }
    return true;
}

qsizetype skipSpace(QStringView text, qsizetype from)
{
    while (from < text.size() && space(text[from]))
        ++from;
    return from;
}

// A remote source at from: "src", "=" with optional white space around it, a quote and
// "http://" or "https://". Gives the quote and the position after "//", or nothing.
std::optional<std::pair<QChar, qsizetype>> remoteSourceAt(QStringView text, qsizetype from)
{
    if (!at(text, from, QLatin1StringView("src")))
        return std::nullopt;
    qsizetype p = skipSpace(text, from + 3);
    if (p >= text.size() || text[p] != u'=')
        return std::nullopt;
    p = skipSpace(text, p + 1);
    if (p >= text.size() || (text[p] != u'"' && text[p] != u'\''))
        return std::nullopt;
    const QChar quote = text[p];
    for (const QLatin1StringView scheme : {QLatin1StringView("http://"), QLatin1StringView("https://")}) {
        if (at(text, p + 1, scheme))
            return std::make_pair(quote, p + 1 + scheme.size());
    }
    return std::nullopt;
}

// Moves the remote source of every img start tag to data-blocked-src: the first white space
// inside the tag (before any ">") that is followed by a remote source. One pass: a tag without
// one is skipped whole, with every "<img" inside it, since all of them end at the same ">".
QString blockRemoteImages(const QString &html, int &blocked)
{
    const QStringView text(html);
    QString out;
    qsizetype last = 0;
    qsizetype p = 0;
    while ((p = html.indexOf(QLatin1StringView("<img"), p, Qt::CaseInsensitive)) >= 0) {
        const qsizetype head = p + 4;
        if (head < text.size() && wordChar(text[head])) {
            ++p;
            continue;
        }
        qsizetype end = html.indexOf(u'>', head);
        if (end < 0)
            end = text.size();
        std::optional<std::pair<QChar, qsizetype>> source;
        qsizetype q = head;
        for (; q < end; ++q) {
            if (space(text[q]) && (source = remoteSourceAt(text, q + 1)))
                break;
        }
        if (!source) {
            p = end;
            continue;
        }
        out += text.sliced(last, q - last);
        out += QLatin1StringView(" data-blocked-src=") + source->first + QLatin1StringView("https://");
        last = p = source->second;
        ++blocked;
    }
    if (last == 0)
        return html;
    out += text.sliced(last);
    return out;
}

} // namespace

PreparedHtml prepareHtml(const QString &html, const InlineImages &inlineImages, bool allowRemote, InlineAs inlineAs)
{
    static const QRegularExpression cid(QStringLiteral("(src\\s*=\\s*[\"'])cid:([^\"']+)([\"'])"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression remotePicture(QStringLiteral("url\\(\\s*\"?https?://"),
                                                  QRegularExpression::CaseInsensitiveOption);

    PreparedHtml out;
    out.html = replaceAll(html, cid, [&inlineImages, inlineAs](const QRegularExpressionMatch &m) {
        const QString id = m.captured(2).trimmed();
        const auto image = inlineImages.constFind(id);
        if (image == inlineImages.constEnd())
            return m.captured(1) + m.captured(3);
        if (inlineAs == InlineAs::contentId)
            return m.captured(1) + QLatin1String("cid:") + QString::fromLatin1(QUrl::toPercentEncoding(id, "@.-_~!$&()*+,;=:")) + m.captured(3);
        return m.captured(1) + QLatin1String("data:") + image->mime + QLatin1String(";base64,")
               + QString::fromLatin1(image->bytes.toBase64()) + m.captured(3);
    });
    if (allowRemote)
        return out;

    out.html = blockRemoteImages(out.html, out.blocked);
    out.html.replace(remotePicture, QStringLiteral("url(about:blank#"));
    return out;
}
