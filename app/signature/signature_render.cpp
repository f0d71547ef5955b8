/*
 * Builds a signature's HTML and its plain-text twin from one SignatureData. body() picks the
 * template's function; the designed layouts assemble shared pieces (contacts, social links, logo)
 * into tables with inline styles, and renderSignatureHtml() stacks banner and disclaimer below.
 * The plain form comes from structuredLines(), the user's own text or the cleaned custom HTML.
 * Markup helpers insert content as given, so user text must pass esc(), escText() or attr() first.
 * A piece with nothing to show is an empty string, which callers test to drop its row and padding.
 */
#include "signature/signature_render.h"

#include "mail/mail_text.h"
#include "signature/signature_sanitize.h"

#include <QByteArray>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace sigrender {
namespace {

// Ends with a semicolon because further declarations are appended straight after it. It is
// repeated on tables and cells since some mail readers do not pass a font down into a table.
const QString kFont = QStringLiteral("font-family:Arial,Helvetica,sans-serif;");
const QString kBar = QStringLiteral("<span style=\"color:#D1D5DB;\">&nbsp;&nbsp;|&nbsp;&nbsp;</span>");
const QString kDot = QStringLiteral("<span style=\"color:#D1D5DB;\">&nbsp;&middot;&nbsp;</span>");

// key finds the value in SignatureData::social and label is the visible link text. handlePrefix
// goes before a bare handle only, so the handle "ornek" gives the path "in/ornek" on the first
// network and "@ornek" on the last.
struct Network {
    const char *key;
    const char *label;
    const char *handlePrefix;
    const char *base; // the profile base address
};

// The order here is the order of the links in the HTML and of the lines in the plain text.
constexpr Network kNetworks[] = {
    {"linkedin", "LinkedIn", "in/", "https://www.linkedin.com/"},
    {"instagram", "Instagram", "", "https://www.instagram.com/"},
    {"facebook", "Facebook", "", "https://www.facebook.com/"},
    {"x", "X", "", "https://x.com/"},
    {"youtube", "YouTube", "@", "https://www.youtube.com/"},
};

// The networks' own domains: a value on one of them (or a sub-domain) is a link, not a handle.
constexpr const char *kNetworkDomains[] = {"linkedin.com", "instagram.com", "facebook.com", "fb.com",
                                           "x.com",        "twitter.com",   "youtube.com",  "youtu.be"};

// html is finished markup that the layouts insert as it stands. The two labels are inserted
// unescaped too, which holds because contacts() fills them from literals.
struct Contact {
    int kind; // 0 phone line, 1 link line, 2 address line
    QString label;
    QString shortLabel;
    QString html;
};

bool has(const QString &text)
{
    return !text.trimmed().isEmpty();
}

// Leaves out empty items, so no separator stands at an end or twice in a row. An item of mere
// spaces would count as text, so callers pass trimmed or escaped values.
QString join(const QStringList &items, const QString &separator)
{
    QStringList kept;
    for (const QString &item : items)
        if (!item.isEmpty())
            kept << item;
    return kept.join(separator);
}

// "&", "<", ">" and '"' as references; with all, also "'" and "/" (the text escape).
QString escapeChars(const QString &text, bool all)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += all ? QLatin1String("&#39;") : QLatin1String("'"); break;
        case '/': out += all ? QLatin1String("&#47;") : QLatin1String("/"); break;
        default: out += c;
        }
    }
    return out;
}

// For text between tags where outer spaces matter; escText() needs them to see a line's indent.
QString escapeUntrimmed(const QString &text)
{
    return escapeChars(text, true);
}

// Trims first, so the result is empty exactly when has() is false; the layouts rely on this when
// they test the escaped text.
QString esc(const QString &text)
{
    return escapeUntrimmed(text.trimmed());
}

// For attribute values: untrimmed.
QString attr(const QString &text)
{
    // The apostrophe can stay because the attributes written here stand in double quotes, and the
    // slash stays so that addresses remain as typed.
    return escapeChars(text, false);
}

QString unifyLineEnds(const QString &text)
{
    QString out = text;
    // The pair must go first; otherwise "\r\n" would end up as two line breaks.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

// Blank lines are dropped, so an address typed with gaps does not yield empty parts between its
// commas.
QStringList lines(const QString &text)
{
    QStringList out;
    for (const QString &line : unifyLineEnds(text).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

QString trimmedEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Keeps the shape of typed text in HTML, which would collapse leading spaces and ignore line
// breaks. "a\n  b" becomes "a<br>&nbsp;&nbsp;b". A blank line inside the text stays as an empty
// entry and so as two breaks in a row. The whole text is trimmed first, so an indent on its first
// line is lost.
QString escText(const QString &text)
{
    QStringList out;
    for (const QString &line : unifyLineEnds(text).trimmed().split(u'\n')) {
        const QString escaped = escapeUntrimmed(trimmedEnd(line));
        qsizetype spaces = 0;
        // Counting in the escaped line is fine, since escaping leaves spaces alone. Only plain
        // spaces are counted, not tabs.
        while (spaces < escaped.size() && escaped.at(spaces) == u' ')
            ++spaces;
        QString written;
        for (qsizetype i = 0; i < spaces; ++i)
            written += QLatin1String("&nbsp;");
        out << written + escaped.mid(spaces);
    }
    return out.join(QLatin1String("<br>"));
}

// Removes white space inside the text as well, so a data URI broken over several lines becomes one
// run.
QString withoutSpace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

QString displayUrl(const QString &text)
{
    QString out = text.trimmed();
    for (QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")})
        if (out.startsWith(scheme, Qt::CaseInsensitive)) {
            out = out.mid(scheme.size());
            break;
        }
    while (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

QString normalizeUrl(const QString &text)
{
    const QString url = withoutSpace(text.trimmed());
    if (url.isEmpty())
        return url;
    if (url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
        url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        return url;
    if (url.startsWith(QLatin1String("//")))
        return QStringLiteral("https:") + url;
    return QStringLiteral("https://") + url;
}

// content must be complete rows. A width of 0 leaves the table to size itself by its content;
// otherwise the width is written both as an attribute and as a style, since mail readers differ in
// which one they follow.
QString table(const QString &content, int width = 0)
{
    QString out = QStringLiteral("<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" role=\"presentation\"");
    if (width > 0)
        out += QStringLiteral(" width=\"%1\"").arg(width);
    out += QStringLiteral(" style=\"border-collapse:collapse;");
    if (width > 0)
        out += QStringLiteral("width:%1px;").arg(width);
    return out + kFont + QStringLiteral("\">") + content + QStringLiteral("</table>");
}

// One row with a single cell. The style comes after kFont, so it can override the font; content is
// inserted unescaped.
QString row(const QString &content, const QString &style)
{
    return QStringLiteral("<tr><td style=\"") + kFont + style + QStringLiteral("\">") + content +
           QStringLiteral("</td></tr>");
}

QString span(const QString &text, const QString &style)
{
    return QStringLiteral("<span style=\"") + style + QStringLiteral("\">") + text + QStringLiteral("</span>");
}

// href and content must arrive escaped: callers pass attr() or bare digits for the first and esc()
// for the second.
QString link(const QString &href, const QString &color, const QString &content)
{
    return QStringLiteral("<a href=\"") + href + QStringLiteral("\" style=\"color:") + color +
           QStringLiteral(";text-decoration:none;\">") + content + QStringLiteral("</a>");
}

// Decides whether a URI may be written as an image source. It checks a copy without white space,
// so whoever writes the URI must strip it in the same way. What passes is a fixed prefix, base64
// letters and closing "=" signs, hence no quote or bracket, and that is why src gets it without
// attr(). Types outside the list, SVG among them, fail; the payload is not decoded.
bool isImageUri(const QString &uri)
{
    const QString text = withoutSpace(uri);
    qsizetype at = -1;
    // The prefixes are compared case-sensitively and must be followed directly by the data, so a
    // URI with extra parameters before ";base64" is refused.
    for (QLatin1String prefix : {QLatin1String("data:image/png;base64,"), QLatin1String("data:image/jpeg;base64,"),
                                 QLatin1String("data:image/jpg;base64,"), QLatin1String("data:image/gif;base64,"),
                                 QLatin1String("data:image/webp;base64,")})
        if (text.startsWith(prefix)) {
            at = prefix.size();
            break;
        }
    if (at < 0)
        return false;
    const qsizetype start = at;
    while (at < text.size()) {
        const char16_t c = text.at(at).unicode();
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            break;
        ++at;
    }
    // A prefix with no data after it is no image.
    if (at == start)
        return false;
    while (at < text.size() && text.at(at) == u'=')
        ++at;
    // Anything left after the padding fails the test: "…;base64,QUJD=" reaches the end, while
    // "…;base64,QUJD=x" stops at the x.
    return at == text.size();
}

// Empty when there is no logo or its URI fails isImageUri(); modern() then draws a monogram, and
// the other layouts leave the logo out.
QString logoImg(const SignatureData &d)
{
    if (!d.logoDataUri || !isImageUri(*d.logoDataUri))
        return QString();
    // modern() and kurumsal() clamp the width in the same way for the cell around the image; the
    // two must stay equal or the cell no longer fits its logo.
    const int w = std::clamp(d.logoWidth, kSignatureLogoWidthMin, kSignatureLogoWidthMax);
    const QString alt = has(d.company) ? d.company.trimmed() : has(d.fullName) ? d.fullName.trimmed() : QStringLiteral("Logo");
    // All three values go into one arg() call, which fills the places at once. With chained calls
    // a "%2" typed in the company name would itself be replaced.
    return QStringLiteral("<img src=\"%1\" width=\"%2\" alt=\"%3\" style=\"display:block;width:%2px;max-width:%2px;"
                          "height:auto;border:0;outline:none;text-decoration:none;\">")
        .arg(withoutSpace(*d.logoDataUri), QString::number(w), attr(alt));
}

QString bannerHtml(const SignatureData &d)
{
    if (!d.bannerDataUri || !isImageUri(*d.bannerDataUri))
        return QString();
    const int w = std::clamp(d.bannerWidth, kSignatureBannerWidthMin, kSignatureBannerWidthMax);
    const QString alt = has(d.company) ? d.company.trimmed() : QStringLiteral("Banner");
    // Unlike the logo, the banner has a max-width of 100%, so it can shrink on a narrow screen
    // while the width attribute keeps its normal size.
    const QString img = QStringLiteral("<img src=\"%1\" width=\"%2\" alt=\"%3\" style=\"display:block;width:%2px;"
                                       "max-width:100%;height:auto;border:0;outline:none;text-decoration:none;\">")
                            .arg(withoutSpace(*d.bannerDataUri), QString::number(w), attr(alt));
    // Without a link the bare image is returned, so no anchor with an empty address is written.
    if (!has(d.bannerLink))
        return img;
    return QStringLiteral("<a href=\"") + attr(normalizeUrl(d.bannerLink)) +
           QStringLiteral("\" target=\"_blank\" style=\"text-decoration:none;border:0;\">") + img + QStringLiteral("</a>");
}

// Shows the number as typed but dials only its ASCII digits and plus signs: "(0) 12-34" links to
// tel:01234. A text without any of these, such as "dahili", is shown with no link.
QString phoneHtml(const QString &number, const QString &color)
{
    QString kept;
    for (QChar c : number)
        if ((c >= u'0' && c <= u'9') || c == u'+')
            kept += c;
    return kept.isEmpty() ? esc(number) : link(QStringLiteral("tel:") + kept, color, esc(number));
}

// The contact entries of all designed layouts, in a fixed order and without the empty ones. Each
// entry's html is escaped here, so the layouts only place it. color is used for the links; the
// address takes the colour of its cell.
std::vector<Contact> contacts(const SignatureData &d, const QString &color)
{
    std::vector<Contact> out;
    if (has(d.phone))
        out.push_back({0, QStringLiteral("Tel"), QStringLiteral("T"), phoneHtml(d.phone, color)});
    if (has(d.mobile))
        out.push_back({0, QStringLiteral("Mobil"), QStringLiteral("M"), phoneHtml(d.mobile, color)});
    // Spaces inside an e-mail address are removed too, both in the link and in what is shown.
    if (const QString email = withoutSpace(d.email.trimmed()); !email.isEmpty())
        out.push_back({1, QStringLiteral("E-posta"), QStringLiteral("E"),
                       link(QStringLiteral("mailto:") + attr(email), color, esc(email))});
    if (const QString shown = displayUrl(d.website); !shown.isEmpty())
        out.push_back({1, QStringLiteral("Web"), QStringLiteral("W"), link(attr(normalizeUrl(d.website)), color, esc(shown))});
    if (const QStringList addressLines = lines(d.address); !addressLines.isEmpty()) {
        QStringList escaped;
        for (const QString &line : addressLines)
            escaped << esc(line);
        out.push_back({2, QStringLiteral("Adres"), QStringLiteral("A"), escaped.join(QLatin1String(", "))});
    }
    return out;
}

// No entries give an empty string and not an empty table, since callers choose paddings by whether
// the grid is empty. The label column is fixed at 52 px so that the values line up.
QString contactGrid(const std::vector<Contact> &entries, const QString &labelStyle, const QString &valueColor)
{
    if (entries.empty())
        return QString();
    QString rows;
    for (const Contact &c : entries)
        rows += QStringLiteral("<tr><td width=\"52\" valign=\"top\" nowrap style=\"") + kFont +
                QStringLiteral("width:52px;vertical-align:top;white-space:nowrap;font-size:12px;line-height:19px;"
                               "padding:0 8px 0 0;") +
                labelStyle + QStringLiteral("\">") + c.label + QStringLiteral(":</td><td valign=\"top\" style=\"") + kFont +
                QStringLiteral("vertical-align:top;font-size:12px;line-height:19px;color:") + valueColor +
                QStringLiteral(";\">") + c.html + QStringLiteral("</td></tr>");
    return table(rows);
}

bool isHostChar(QChar c)
{
    // Capitals are not accepted; the caller passes text already in lower case.
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// A host on one of the networks' own domains, followed by "/" or the end.
bool onNetworkDomain(const QString &lower)
{
    const qsizetype slash = lower.indexOf(u'/');
    const QString host = slash < 0 ? lower : lower.left(slash);
    if (host.isEmpty())
        return false;
    for (QChar c : host)
        if (!isHostChar(c))
            return false;
    for (const char *domain : kNetworkDomains) {
        const QLatin1String d(domain);
        // The dot in front keeps the match to real sub-domains: "abcx.com" ends with "x.com" but
        // not with ".x.com".
        if (host == d || host.endsWith(QLatin1Char('.') + QString(d)))
            return true;
    }
    return false;
}

// Accepts a link or a handle and returns a full address, or an empty string when nothing usable is
// left. The result is not escaped for HTML: socialHtml() passes it through attr(), while
// structuredLines() writes it as plain text.
QString socialUrl(const Network &network, const QString &value)
{
    const QString text = withoutSpace(value.trimmed());
    if (text.isEmpty())
        return QString();
    const QString lower = text.toLower();
    // Any of the known domains makes the value a link, not just the domain of the network asked
    // for. A handle with a dot, such as "ad.soyad", is on none of them and stays a handle.
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")) ||
        lower.startsWith(QLatin1String("www.")) || onNetworkDomain(lower))
        return normalizeUrl(text);
    qsizetype start = 0;
    // "@ornek" and "/ornek" both mean "ornek"; a value of only these signs leaves nothing and
    // gives no link.
    while (start < text.size() && (text.at(start) == u'@' || text.at(start) == u'/'))
        ++start;
    QString handle = text.mid(start);
    if (handle.isEmpty())
        return QString();
    // A slash means that the user typed a path, so "company/ornek" is not put under "in/".
    if (!handle.contains(u'/'))
        handle = QString::fromLatin1(network.handlePrefix) + handle;
    QStringList parts;
    // Encoding part by part keeps the slashes as separators, while a "?" or a letter such as ş
    // (written as %C5%9F) cannot change the address's structure.
    for (const QString &part : handle.split(u'/')) {
        QString encoded = QString::fromLatin1(part.toUtf8().toPercentEncoding("!*'()"));
        // Puts back the "@" that percent-encoding replaced, which the handle prefix "@" needs.
        encoded.replace(QLatin1String("%40"), QLatin1String("@"));
        parts << encoded;
    }
    return QString::fromLatin1(network.base) + parts.join(u'/');
}

// Networks whose value gives no address are skipped, so the separator stands only between real
// links.
QString socialHtml(const SignatureData &d, const QString &color, const QString &separator)
{
    QStringList links;
    for (const Network &network : kNetworks) {
        const QString url = socialUrl(network, d.social.value(QString::fromLatin1(network.key)));
        if (!url.isEmpty())
            links << QStringLiteral("<a href=\"") + attr(url) + QStringLiteral("\" style=\"color:") + color +
                         QStringLiteral(";text-decoration:none;font-weight:bold;\">") + QString::fromLatin1(network.label) +
                         QStringLiteral("</a>");
    }
    return links.join(separator);
}

// The separator appears only when both title and department are filled. structuredLines() builds
// the same line for plain text and should change with this one.
QString role(const SignatureData &d)
{
    return join({esc(d.title), esc(d.department)}, QStringLiteral(" &ndash; "));
}

QString trUpper(QString text)
{
    // toUpper() follows no language and would turn i into I, where Turkish wants İ. The dotted
    // letter must therefore be replaced before the call; toUpper() leaves İ as it is.
    text.replace(u'i', QChar(0x0130));
    text.replace(QChar(0x0131), u'I');
    return text.toUpper();
}

// Takes the first letter of at most two words: "insan kaynakları birimi" gives "İK". Text without
// words gives an empty string, and modern() then has no monogram to draw.
QString initials(const QString &text)
{
    QString out;
    int words = 0;
    for (const QString &word : text.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (words == 2)
            break;
        // A character outside the basic plane takes two units; both are kept, as half a pair would
        // be no valid character. SkipEmptyParts makes at(0) valid.
        out += word.at(0).isHighSurrogate() && word.size() > 1 ? word.left(2) : word.left(1);
        ++words;
    }
    return trUpper(out);
}

// Drawn as a coloured table cell, so it needs no image. The colour is given as bgcolor and as a
// style for readers that follow only one of them.
QString monogram(const QString &letters, const QString &accent)
{
    return table(QStringLiteral("<tr><td width=\"64\" height=\"64\" align=\"center\" valign=\"middle\" bgcolor=\"") + accent +
                     QStringLiteral("\" style=\"") + kFont +
                     QStringLiteral("width:64px;height:64px;background-color:") + accent +
                     QStringLiteral(";color:#FFFFFF;font-size:24px;font-weight:bold;text-align:center;"
                                    "vertical-align:middle;\">") +
                     esc(letters) + QStringLiteral("</td></tr>"),
                 64);
}

// Stacks names, details and logo as rows of one 440 px table. Each part is built before any row is
// written, because the padding of a row depends on whether its neighbour exists. With nothing
// filled in the result is empty.
QString klasik(const SignatureData &d, const QString &accent)
{
    QStringList nameLines;
    if (const QString name = esc(d.fullName); !name.isEmpty())
        nameLines << span(name, QStringLiteral("font-size:16px;font-weight:bold;color:#111827;"));
    if (const QString r = role(d); !r.isEmpty())
        nameLines << span(r, QStringLiteral("font-size:13px;color:#6B7280;"));
    if (const QString company = esc(d.company); !company.isEmpty())
        nameLines << span(company, QStringLiteral("font-size:13px;font-weight:bold;color:") + accent + u';');
    const QString names = nameLines.join(QLatin1String("<br>"));

    const QString grid = contactGrid(contacts(d, QStringLiteral("#374151")),
                                     QStringLiteral("color:") + accent + QStringLiteral(";font-weight:bold;"),
                                     QStringLiteral("#374151"));
    QString details = grid;
    // The 4 px gap is only for links that follow a contact grid.
    if (const QString social = socialHtml(d, accent, kBar); !social.isEmpty())
        details += QStringLiteral("<div style=\"padding-top:%1px;\">").arg(grid.isEmpty() ? 0 : 4) + social +
                   QStringLiteral("</div>");

    QString rows;
    if (!names.isEmpty())
        rows += row(names, QStringLiteral("padding:0 0 %1px 0;line-height:20px;").arg(details.isEmpty() ? 0 : 8));
    // The accent line is the top border of this row, so it appears with the details even when
    // there are no names above it.
    if (!details.isEmpty())
        rows += row(details, QStringLiteral("padding:8px 0 0 0;border-top:2px solid ") + accent +
                                 QStringLiteral(";font-size:12px;line-height:19px;color:#374151;"));
    // rows is tested before the logo is added to it, so a logo standing alone gets no space above.
    if (const QString logo = logoImg(d); !logo.isEmpty())
        rows += row(logo, QStringLiteral("padding:%1px 0 0 0;").arg(rows.isEmpty() ? 0 : 12));
    return rows.isEmpty() ? QString() : table(rows, 440);
}

// Two columns: logo or monogram on the left, text behind an accent-coloured border on the right.
// The right column is first collected as rows of an inner table, so that both cells can be left
// out independently. Contacts use the one-letter labels in an 18 px column.
QString modern(const SignatureData &d, const QString &accent)
{
    QStringList nameLines;
    if (const QString name = esc(d.fullName); !name.isEmpty())
        nameLines << span(name, QStringLiteral("font-size:18px;font-weight:bold;color:#111827;"));
    if (const QString r = role(d); !r.isEmpty())
        nameLines << span(r, QStringLiteral("font-size:13px;color:#6B7280;"));
    if (const QString company = esc(d.company); !company.isEmpty())
        nameLines << span(company, QStringLiteral("font-size:13px;font-weight:bold;color:") + accent + u';');
    const QString names = nameLines.join(QLatin1String("<br>"));

    QString contactRows;
    for (const Contact &c : contacts(d, QStringLiteral("#374151")))
        contactRows += QStringLiteral("<tr><td width=\"18\" valign=\"top\" style=\"") + kFont +
                       QStringLiteral("width:18px;vertical-align:top;font-size:12px;line-height:19px;font-weight:bold;color:") +
                       accent + QStringLiteral(";\">") + c.shortLabel + QStringLiteral("</td><td valign=\"top\" style=\"") +
                       kFont + QStringLiteral("vertical-align:top;font-size:12px;line-height:19px;color:#374151;\">") + c.html +
                       QStringLiteral("</td></tr>");
    const QString contactTable = contactRows.isEmpty() ? QString() : table(contactRows);
    const QString social = socialHtml(d, accent, kBar);

    QString rightRows;
    // The 8 px below the names are there only if contacts or links follow.
    if (!names.isEmpty())
        rightRows += row(names, QStringLiteral("padding:0 0 %1px 0;line-height:21px;")
                                    .arg(contactTable.isEmpty() && social.isEmpty() ? 0 : 8));
    if (!contactTable.isEmpty())
        rightRows += row(contactTable, QStringLiteral("padding:0;"));
    if (!social.isEmpty())
        rightRows += row(social, QStringLiteral("padding:%1px 0 0 0;font-size:12px;line-height:19px;")
                                     .arg(contactTable.isEmpty() ? 0 : 6));

    QString left;
    if (const QString logo = logoImg(d); !logo.isEmpty()) {
        const QString w = QString::number(std::clamp(d.logoWidth, kSignatureLogoWidthMin, kSignatureLogoWidthMax));
        left = QStringLiteral("<td valign=\"top\" width=\"") + w + QStringLiteral("\" style=\"") + kFont +
               QStringLiteral("width:") + w + QStringLiteral("px;vertical-align:top;padding:0 16px 0 0;\">") + logo +
               QStringLiteral("</td>");
    } else if (const QString letters = initials(has(d.fullName) ? d.fullName : d.company); !letters.isEmpty()) {
        left = QStringLiteral("<td valign=\"top\" width=\"64\" style=\"") + kFont +
               QStringLiteral("width:64px;vertical-align:top;padding:0 16px 0 0;\">") + monogram(letters, accent) +
               QStringLiteral("</td>");
    }
    QString right;
    if (!rightRows.isEmpty())
        right = QStringLiteral("<td valign=\"top\" style=\"") + kFont +
                QStringLiteral("vertical-align:top;padding:0 0 0 16px;border-left:3px solid ") + accent +
                QStringLiteral(";\">") + table(rightRows) + QStringLiteral("</td>");
    if (left.isEmpty() && right.isEmpty())
        return QString();
    return table(QStringLiteral("<tr>") + left + right + QStringLiteral("</tr>"));
}

// A coloured band on top and a bordered box below it, 460 px wide. The box holds the logo and,
// beside it, an inner table of names, contacts and links; it is left out when it would be empty,
// so that no bare border is drawn.
QString kurumsal(const SignatureData &d, const QString &accent)
{
    QString rows;
    // The band shows the company or, without one, the person's name.
    const QString band = has(d.company) ? d.company.trimmed() : d.fullName.trimmed();
    if (!band.isEmpty())
        rows += QStringLiteral("<tr><td bgcolor=\"") + accent + QStringLiteral("\" style=\"") + kFont +
                QStringLiteral("background-color:") + accent +
                QStringLiteral(";padding:9px 14px;color:#FFFFFF;font-size:15px;font-weight:bold;letter-spacing:0.4px;\">") +
                esc(band) + QStringLiteral("</td></tr>");

    QStringList nameLines;
    // The name is written here only when the company fills the band; otherwise the band already
    // shows it and it would appear twice.
    if (has(d.company) && has(d.fullName))
        nameLines << span(esc(d.fullName), QStringLiteral("font-size:15px;font-weight:bold;color:#111827;"));
    if (const QString r = role(d); !r.isEmpty())
        nameLines << span(r, QStringLiteral("font-size:13px;color:#6B7280;"));
    const QString names = nameLines.join(QLatin1String("<br>"));
    const QString grid = contactGrid(contacts(d, QStringLiteral("#111827")), QStringLiteral("color:#6B7280;"),
                                     QStringLiteral("#111827"));
    const QString social = socialHtml(d, accent, kBar);

    QString inner;
    if (!names.isEmpty())
        inner += row(names, QStringLiteral("padding:0 0 %1px 0;line-height:20px;")
                                .arg(grid.isEmpty() && social.isEmpty() ? 0 : 6));
    if (!grid.isEmpty())
        inner += row(grid, QStringLiteral("padding:0;"));
    // inner still holds only the earlier rows when it is tested, so links that come first get no
    // gap.
    if (!social.isEmpty())
        inner += row(social, QStringLiteral("padding:%1px 0 0 0;font-size:12px;line-height:19px;").arg(inner.isEmpty() ? 0 : 6));

    QString cells;
    if (const QString logo = logoImg(d); !logo.isEmpty()) {
        const QString w = QString::number(std::clamp(d.logoWidth, kSignatureLogoWidthMin, kSignatureLogoWidthMax));
        cells += QStringLiteral("<td valign=\"middle\" width=\"") + w + QStringLiteral("\" style=\"") + kFont +
                 QStringLiteral("width:") + w + QStringLiteral("px;vertical-align:middle;padding:0 16px 0 0;\">") + logo +
                 QStringLiteral("</td>");
    }
    if (!inner.isEmpty())
        cells += QStringLiteral("<td valign=\"top\" style=\"") + kFont + QStringLiteral("vertical-align:top;\">") +
                 table(inner) + QStringLiteral("</td>");
    if (!cells.isEmpty())
        rows += row(table(QStringLiteral("<tr>") + cells + QStringLiteral("</tr>")),
                    QStringLiteral("padding:12px 14px;border-left:1px solid #E5E7EB;border-right:1px solid #E5E7EB;"
                                   "border-bottom:1px solid #E5E7EB;"));
    return rows.isEmpty() ? QString() : table(rows, 460);
}

// Sets everything as small lines of text without labels: name, role and company; then contacts;
// then address; then links. Both levels go through join(), so empty items leave no stray dot and
// empty lines no stray break.
QString minimal(const SignatureData &d, const QString &accent)
{
    QStringList first;
    if (const QString name = esc(d.fullName); !name.isEmpty())
        first << span(name, QStringLiteral("font-size:13px;font-weight:bold;color:") + accent + u';');
    // Either may be empty here; join() drops it below.
    first << role(d) << esc(d.company);
    QStringList second;
    QString address;
    for (const Contact &c : contacts(d, QStringLiteral("#6B7280"))) {
        // The address can be long, so it gets a line of its own instead of a place among the dots.
        if (c.kind == 2)
            address = c.html;
        else
            second << c.html;
    }
    const QString text = join({join(first, kDot), join(second, kDot), address, socialHtml(d, QStringLiteral("#6B7280"), kDot)},
                              QStringLiteral("<br>"));
    QString rows;
    if (!text.isEmpty())
        rows += row(text, QStringLiteral("font-size:12px;line-height:18px;color:#6B7280;"));
    if (const QString logo = logoImg(d); !logo.isEmpty())
        rows += row(logo, QStringLiteral("padding:%1px 0 0 0;").arg(text.isEmpty() ? 0 : 8));
    return rows.isEmpty() ? QString() : table(rows, 440);
}

// The signature's fields as plain lines, in the same order as the designed layouts and without
// empty ones. Nothing is escaped: the text goes into a plain mail part, or through escText() in
// metin().
QStringList structuredLines(const SignatureData &d)
{
    QStringList out;
    auto add = [&out](const QString &line) {
        if (const QString trimmed = line.trimmed(); !trimmed.isEmpty())
            out << trimmed;
    };
    add(d.fullName);
    add(join({d.title.trimmed(), d.department.trimmed()}, QStringLiteral(" \u2013 ")));
    add(d.company);
    if (has(d.phone))
        add(QStringLiteral("Tel: ") + d.phone.trimmed());
    if (has(d.mobile))
        add(QStringLiteral("Mobil: ") + d.mobile.trimmed());
    if (has(d.email))
        add(QStringLiteral("E-posta: ") + d.email.trimmed());
    if (!displayUrl(d.website).isEmpty())
        add(QStringLiteral("Web: ") + normalizeUrl(d.website));
    if (const QStringList addressLines = lines(d.address); !addressLines.isEmpty())
        add(QStringLiteral("Adres: ") + addressLines.join(QLatin1String(", ")));
    for (const Network &network : kNetworks)
        if (const QString url = socialUrl(network, d.social.value(QString::fromLatin1(network.key))); !url.isEmpty())
            add(QString::fromLatin1(network.label) + QStringLiteral(": ") + url);
    return out;
}

// Text typed by the user replaces the generated lines completely; the fields are used only while
// it is blank. Both renderers call this, so the HTML and the plain form of this template say the
// same.
QString metinText(const SignatureData &d)
{
    const QString own = unifyLineEnds(d.plainText).trimmed();
    return own.isEmpty() ? structuredLines(d).join(u'\n') : own;
}

QString metin(const SignatureData &d)
{
    const QString text = metinText(d);
    if (text.isEmpty())
        return QString();
    return table(row(escText(text), QStringLiteral("font-size:13px;line-height:19px;color:#111827;")));
}

// Takes HTML that has already been through sanitizeSignatureHtml(), as it is inserted unescaped.
QString freeForm(const QString &cleaned)
{
    if (cleaned.isEmpty())
        return QString();
    // Markup that yields neither text nor an image counts as empty, so leftover empty tags do not
    // produce a signature. The search is case-sensitive and needs the tag name in lower case.
    if (htmlToText(cleaned).trimmed().isEmpty() && !cleaned.contains(QLatin1String("<img")))
        return QString();
    // The class is the scope of the signature's own style sheet (sanitizeSignatureHtml).
    return QStringLiteral("<div class=\"") + QLatin1String(kSignatureScope) + QStringLiteral("\" style=\"") + kFont +
           QStringLiteral("font-size:10pt;color:#1F2937;\">") + cleaned +
           QStringLiteral("</div>");
}

QString body(const SignatureData &d)
{
    const QString accent = signatureAccentHex(d.accentColor);
    // There is no default on purpose of the compiler's check: with the usual warnings on, a new
    // template without a case here is reported.
    switch (d.signatureTemplate) {
    case SignatureTemplate::klasik: return klasik(d, accent);
    case SignatureTemplate::modern: return modern(d, accent);
    case SignatureTemplate::kurumsal: return kurumsal(d, accent);
    case SignatureTemplate::minimal: return minimal(d, accent);
    case SignatureTemplate::metin: return metin(d);
    case SignatureTemplate::html: return freeForm(sanitizeSignatureHtml(d.customHtml));
    }
    // Reached only by a value that matches none of the cases; it renders as nothing.
    return QString();
}

} // namespace
} // namespace sigrender

// Drops the alpha byte and pads to six digits: 0xFF00000A becomes "#00000A". The result is a hash
// sign and six hex digits for every input, which is why the layouts can write it into styles and
// attributes unescaped.
QString signatureAccentHex(qint64 argb)
{
    return QStringLiteral("#%1").arg(quint32(argb) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// Gives the same letters as the monogram in modern(), so other callers need not repeat its rules.
QString signatureInitials(const QString &text)
{
    return sigrender::initials(text);
}

// The very test that logoImg() and bannerHtml() apply: a URI refused here would be left out of the
// rendered signature.
bool isSignatureImageUri(const QString &uri)
{
    return sigrender::isImageUri(uri);
}

// Puts the template's output, the banner and the disclaimer below one another. Without the last
// two the output is returned unwrapped, and so stays empty for an empty signature. The gaps of 12
// and 14 px are written only below something.
QString renderSignatureHtml(const SignatureData &data)
{
    using namespace sigrender;
    const QString main = body(data);
    const QString banner = bannerHtml(data);
    if (!has(data.disclaimer) && banner.isEmpty())
        return main;
    QString rows;
    if (!main.isEmpty())
        rows += row(main, QStringLiteral("padding:0;"));
    if (!banner.isEmpty())
        rows += row(banner, QStringLiteral("padding:%1px 0 0 0;").arg(rows.isEmpty() ? 0 : 12));
    // The outer table is never empty: this point is reached only with a banner or a disclaimer.
    if (has(data.disclaimer)) {
        const QString notice =
            table(row(escText(data.disclaimer), QStringLiteral("font-size:10px;line-height:14px;color:#9CA3AF;")), 440);
        rows += row(notice, QStringLiteral("padding:%1px 0 0 0;").arg(rows.isEmpty() ? 0 : 14));
    }
    return table(rows);
}

// The text twin of renderSignatureHtml(), with the same choice of template. The disclaimer follows
// after a blank line; join() leaves that out when either side is empty. Logo and banner have no
// place here.
QString renderSignaturePlain(const SignatureData &data)
{
    using namespace sigrender;
    QString main;
    switch (data.signatureTemplate) {
    case SignatureTemplate::metin: main = metinText(data); break;
    // Cleaned before the conversion, so that the text is taken from the same markup that the HTML
    // form shows.
    case SignatureTemplate::html: main = htmlToText(sanitizeSignatureHtml(data.customHtml)).trimmed(); break;
    // The designed layouts differ in looks and arrangement, so one list of lines serves them all.
    default: main = structuredLines(data).join(u'\n');
    }
    return join({main, unifyLineEnds(data.disclaimer).trimmed()}, QStringLiteral("\n\n"));
}

// Proposes a free name for a copy. An existing copy suffix is removed first, so copying "Satış
// (kopya)" while that name is in use gives "Satış (kopya 2)" and not a second suffix behind the
// first.
QString signatureCopyName(const QString &name, const QStringList &namesInUse)
{
    QString base = name.trimmed();
    if (base.endsWith(u')')) {
        const qsizetype open = base.lastIndexOf(QLatin1String("(kopya"));
        if (open >= 0) {
            // "(kopya" is six characters long, and the seventh one left out is the closing
            // bracket. For "Satış (kopya 3)" rest is " 3", for "Satış (kopya)" it is empty.
            const QStringView rest = QStringView(base).mid(open + 6, base.size() - open - 7);
            bool suffix = rest.isEmpty();
            // Otherwise only a space followed by digits counts, so a name ending in "(kopyalar)"
            // keeps its bracket.
            if (!suffix && rest.size() > 1 && rest.at(0) == u' ') {
                suffix = true;
                for (QChar c : rest.mid(1))
                    suffix = suffix && c >= u'0' && c <= u'9';
            }
            if (suffix)
                base = base.left(open).trimmed();
        }
    }
    QString candidate = base + QStringLiteral(" (kopya)");
    // Numbering starts at 2 because the unnumbered name is the first copy. Each number gives a new
    // name and the list is finite, so the loop ends; names are compared exactly, including case.
    for (int n = 2; namesInUse.contains(candidate); ++n)
        candidate = base + QStringLiteral(" (kopya %1)").arg(n);
    return candidate;
}
