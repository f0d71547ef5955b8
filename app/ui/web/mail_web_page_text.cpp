/*
 * Turns a normalised body into what the engine's page takes: a whole document (pageHtml), or the
 * card's markup as a script literal (cardBody). Both go through cardHtml, which makes boxes of the
 * blocked images and then routes the links. The rewriting functions search the body with a
 * pattern, copy the text between the matches and return the body as it came when nothing was
 * replaced; they rely on the normaliser's serialised form, with attributes in double quotes and
 * their text escaped.
 */
#include "ui/web/mail_web_page_text.h"

#include "render/mail_html_normalizer.h"
#include "ui/theme/theme.h"
#include "ui/web/inline_image_budget.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>

MailPageStyle MailPageStyle::forReader()
{
    MailPageStyle style;
    style.fontFamilies = themeFontFamilies();
    return style;
}

namespace mailweb {

namespace {

QString pageColor(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

// Font families as the start of a CSS family list, each quoted and followed by a comma: only
// letters, digits, spaces and a few marks are kept. All of them, since the first is often not
// installed: the page then takes the next one, as the window's widgets do, not the engine's
// sans-serif.
QString cssFamilies(const QStringList &families)
{
    QString list;
    for (const QString &family : families) {
        QString kept;
        for (QChar c : family)
            if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_')
                kept += c;
        // A name with nothing left is dropped, since an empty pair of quotes names no font. The
        // comma after each name lets the sheet put sans-serif right behind the list, also when the
        // list is empty.
        if (!kept.isEmpty())
            list += QLatin1Char('\'') + kept + QLatin1String("',");
    }
    return list;
}

} // namespace

QString pageHtml(const QString &normalizedBody, const MailPageStyle &style)
{
    const QColor link = style.link.isValid() ? style.link : buildTheme(Brightness::light).colors.primary;
    const QString policy = QStringLiteral("default-src 'none'; img-src cid: data: %1:; style-src 'unsafe-inline'; "
                                          "font-src data:; script-src 'none'; object-src 'none'; frame-src 'none'; "
                                          "form-action 'none'; base-uri 'none'")
                               .arg(QLatin1String(kPageScheme));
    // The values go in over several arg calls, so a percent sign in an early one could be taken
    // for a later marker. The family names are the only free text here, and cssFamilies lets no
    // percent sign through.
    const QString sheet =
        QStringLiteral("html,body{margin:0;padding:0;overflow:hidden;background:transparent}"
                       "#%1{box-sizing:border-box;background:#FFFFFF;border-radius:%2px;padding:%3px;color:%4;"
                       "font-family:%5sans-serif;font-size:%6px;line-height:%7;overflow-x:auto;overflow-y:hidden;"
                       "overflow-wrap:break-word}"
                       "#%1 a{color:%8}#%1 img{height:auto}#%1 table{border-collapse:collapse}"
                       "#%1 blockquote{margin:0 0 0 .8ex;padding-left:1ex;border-left:2px solid #CBD5E1}")
            .arg(QLatin1String(kCardId))
            .arg(style.radius)
            .arg(style.padding)
            .arg(pageColor(style.text), cssFamilies(style.fontFamilies))
            .arg(style.pixelSize)
            .arg(style.lineHeight)
            .arg(pageColor(link));
    // One arg call fills all three markers in a single pass, so nothing inside the policy or the
    // sheet is taken for a marker. The body is joined on afterwards for the same reason: a mail
    // may well contain text such as %1.
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">"
                          "<meta name=\"referrer\" content=\"no-referrer\"><style>%2</style></head>"
                          "<body><div id=\"%3\">")
               .arg(policy, sheet, QLatin1String(kCardId))
           + cardHtml(normalizedBody) + QStringLiteral("</div></body></html>");
}

// To be applied once to a body: a routed link starts with kLinkPath, which is no web address, so a
// second pass would wrap it again.
QString cardHtml(const QString &normalizedBody)
{
    return routeLinks(blockedImageBoxes(normalizedBody));
}

QString blockedImageBoxes(const QString &normalizedBody)
{
    // The normaliser writes the placeholder's attributes in this order, its title being the
    // image's alt text.
    static const QRegularExpression placeholder(
        QStringLiteral("<img src=\"") + QRegularExpression::escape(mailhtml::blockedImageSource())
        + QStringLiteral("\" width=\"(\\d+)\" height=\"(\\d+)\" alt=\"\" style=\"max-width:100%\"(?: title=\"([^\"]*)\")?\\s*/?>"));
    // A plain search is cheaper than the pattern and lets a body without such an image through
    // untouched.
    if (!normalizedBody.contains(QLatin1String("<img src=\"data:")))
        return normalizedBody;
    QString out;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(normalizedBody); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(normalizedBody).sliced(last, m.capturedStart() - last);
        // The serialiser escaped the attribute's text (&, <, >, the quote and the no-break
        // space), as it stands also as an element's text.
        const QString alt = m.captured(3);
        // A placeholder of width 600 and height 200 titled Logo becomes a box of 600px by 200px
        // that shows Logo and has it as its tooltip; without a title the box is empty and gets no
        // title attribute. The four values go in together, so a percent sign in the alt text stays
        // as it is.
        out += QStringLiteral("<span%1 style=\"display:inline-block;box-sizing:border-box;width:%2px;max-width:100%;height:%3px;"
                              "overflow:hidden;padding:4px 6px;background:#EEF0F3;color:#4B5563;font-size:12px;line-height:16px;"
                              "text-align:center;vertical-align:bottom;overflow-wrap:anywhere\">%4</span>")
                   .arg(alt.isEmpty() ? QString() : QStringLiteral(" title=\"%1\"").arg(alt), m.captured(1), m.captured(2), alt);
        last = m.capturedEnd();
    }
    if (last == 0)
        return normalizedBody;
    out += QStringView(normalizedBody).sliced(last);
    return out;
}

QString scriptString(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + text.size() / 8 + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The less-than sign is escaped too, so no closing script tag can appear in the literal.
        // Control characters, line breaks among them, fall below 0x20 and are escaped as well.
        if (u >= 0x20 && u < 0x7F && u != u'"' && u != u'\\' && u != u'<') {
            out += c;
            continue;
        }
        out += QLatin1String("\\u");
        // Four hex digits, the highest first: U+015F gives 0, 1, 5, f. A character beyond U+FFFF
        // is two UTF-16 units here and becomes two escapes, which JavaScript reads as one
        // character again.
        for (const int shift : {12, 8, 4, 0})
            out += QLatin1Char(hex[(u >> shift) & 0xF]);
    }
    out += QLatin1Char('"');
    return out;
}

namespace {

// Points the attribute values the pattern finds (group 1: the tag up to the opening quote, group
// 2: the value) at path + "?u=" and the value as written, when route says so. The serialiser
// writes attributes in double quotes with & and " escaped.
template <typename Route>
QString routeValues(const QString &normalizedBody, const QRegularExpression &pattern, QLatin1StringView path, Route route)
{
    QString out;
    qsizetype last = 0;
    for (auto it = pattern.globalMatch(normalizedBody); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString address = m.captured(2);
        // last stays where it is, so the skipped tag is copied with the stretch before the next
        // replaced one, or with the tail.
        if (!route(address))
            continue;
        // The ampersand is unescaped last: done first, it would turn &amp;quot; into &quot; and
        // then into a quote the mail never wrote.
        address.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
        QUrlQuery query;
        // Encoded before it becomes a query value, so that an &, = or # of the address cannot end
        // the value: #top comes out as /link?u=%23top.
        query.addQueryItem(QStringLiteral("u"), QString::fromLatin1(QUrl::toPercentEncoding(address)));
        out += QStringView(normalizedBody).sliced(last, m.capturedStart() - last);
        out += m.captured(1) + path + QLatin1Char('?') + query.query(QUrl::FullyEncoded).toHtmlEscaped() + QLatin1Char('"');
        last = m.capturedEnd();
    }
    if (last == 0)
        return normalizedBody;
    out += QStringView(normalizedBody).sliced(last);
    return out;
}

bool isWebAddress(const QString &address)
{
    return address.startsWith(u"http://", Qt::CaseInsensitive) || address.startsWith(u"https://", Qt::CaseInsensitive);
}

} // namespace

QString routeLinks(const QString &normalizedBody)
{
    // The space required before href keeps attributes such as data-href out, and the word boundary
    // keeps out tags such as abbr.
    static const QRegularExpression href(QStringLiteral("(<a\\b[^>]*?\\shref=\")([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    return routeValues(normalizedBody, href, QLatin1StringView(kLinkPath), [](const QString &a) { return !isWebAddress(a); });
}

QString tagInlineParts(const QString &normalizedBody, quint64 tag)
{
    static const QRegularExpression cidSrc(QStringLiteral("(<img\\b[^>]*?\\ssrc=\")([cC][iI][dD]:[^\"]*)\""));
    QString out;
    qsizetype last = 0;
    const QString query = QStringLiteral("m=%1").arg(tag);
    for (auto it = cidSrc.globalMatch(normalizedBody); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Copies up to the end of the source's value, before its closing quote, so that the query
        // lands inside the attribute. With tag 7, cid:logo becomes cid:logo?m=7, while a source
        // that already has a question mark gets &amp;m=7, escaped as attribute text must be.
        out += QStringView(normalizedBody).sliced(last, m.capturedEnd(2) - last);
        out += (m.captured(2).contains(u'?') ? QLatin1String("&amp;") : QLatin1String("?")) + query;
        last = m.capturedEnd(2);
    }
    if (last == 0)
        return normalizedBody;
    out += QStringView(normalizedBody).sliced(last);
    return out;
}

CardBody cardBody(const QString &normalizedBody, const InlineImages &inlineImages)
{
    // Shared by all threads that make bodies. Only the uniqueness of each number matters, not its
    // order against other memory, so relaxed is enough; the first body gets 1.
    static std::atomic<quint64> bodies{0};
    CardBody out;
    // The budget comes first, while the cid: sources still read as in the body given; tagging
    // changes them.
    out.body = tagInlineParts(budgetInlineImages(normalizedBody, inlineImages), bodies.fetch_add(1, std::memory_order_relaxed) + 1);
    // The body itself is kept without its links routed, because pageHtml routes them when it
    // builds a page from it.
    out.literal = scriptString(cardHtml(out.body));
    return out;
}

QString routeRemoteImages(const QString &normalizedBody)
{
    static const QRegularExpression remoteSrc(QStringLiteral("(<img\\b[^>]*?\\ssrc=\")([^\"]*)\""),
                                              QRegularExpression::CaseInsensitiveOption);
    // Here the web addresses are the ones replaced, the reverse of routeLinks; cid: and data:
    // sources stay, and so does an already routed source.
    return routeValues(normalizedBody, remoteSrc, QLatin1StringView("/remote"), isWebAddress);
}

} // namespace mailweb
