#include "ui/reader/mail_link.h"

#include "core/hex_digit.h"
#include "core/link_scheme.h"
#include "core/neutral_name.h"
#include "net/host_domain.h"
#include "net/mail_address.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QUrl>

namespace {

// Percent-decoding that refuses a "%" without two hex digits after it and bytes that are no UTF-8.
std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.append(in[i]);
            continue;
        }
        const int high = i + 2 < in.size() ? hexDigit(in[i + 1]) : -1;
        const int low = i + 2 < in.size() ? hexDigit(in[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(char(high * 16 + low));
        i += 2;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(out);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

// The host a link's visible text names: the text is one address ("www.banka.com.tr",
// "https://banka.com.tr/giris", "banka.com.tr:8080/a"), with or without a web scheme, whose host
// ends in a listed public suffix. Empty for any other text ("buraya tıklayın", "rapor.pdf").
QString hostShownBy(const QString &text)
{
    QString shown = neutralName(text).trimmed();
    // Punctuation around an address in running text is no part of it.
    while (!shown.isEmpty() && QStringView(u"<>()[]\"'.,;:!?").contains(shown.back()))
        shown.chop(1);
    while (!shown.isEmpty() && QStringView(u"<>()[]\"'").contains(shown.front()))
        shown.remove(0, 1);
    if (shown.isEmpty() || shown.size() > 2048)
        return {};
    for (const QChar c : shown)
        if (c.isSpace())
            return {};
    QString scheme = linkScheme(shown);
    if (!scheme.isEmpty() && scheme != u"http" && scheme != u"https") {
        // "banka.com.tr:8080/a" reads as a scheme, but is a host and its port.
        const qsizetype colon = scheme.size();
        if (!scheme.contains(u'.') || colon + 1 >= shown.size() || !shown.at(colon + 1).isDigit())
            return {};
        scheme.clear();
    }
    const QUrl url(scheme.isEmpty() ? QStringLiteral("http://") + shown : shown);
    const QString host = url.host();
    if (!url.isValid() || host.isEmpty() || !host.contains(u'.'))
        return {};
    if (scheme.isEmpty() && !hasListedSuffix(host))
        return {};
    return host;
}

// Two hosts are one site when their registrable domains agree (hosts without one: when equal).
bool sameSite(const QString &a, const QString &b)
{
    const QString domainA = registrableDomain(a);
    const QString domainB = registrableDomain(b);
    if (domainA.isEmpty() || domainB.isEmpty())
        return QUrl::toAce(a).toLower() == QUrl::toAce(b).toLower();
    return domainA == domainB;
}

} // namespace

MailLink classifyMailLink(const QString &url)
{
    const QString link = cleanLink(url);
    if (!hasLinkScheme(link, QLatin1StringView("mailto")))
        return {MailLink::Kind::external, url};
    QString address = link.sliced(link.indexOf(u':') + 1);
    if (const qsizetype query = address.indexOf(u'?'); query >= 0)
        address.truncate(query);
    const std::optional<QString> decoded = percentDecoded(address);
    if (!decoded)
        return {};
    QString clean;
    clean.reserve(decoded->size());
    for (const QChar c : *decoded)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            clean.append(c);
    clean = clean.trimmed();
    if (!net::plausibleMailAddress(clean))
        return {};
    return {MailLink::Kind::compose, clean};
}

std::optional<LinkMismatch> linkMismatch(const QString &href, const QString &text)
{
    const QString link = cleanLink(href);
    if (!isWebLink(link))
        return std::nullopt;
    const QString target = QUrl(link).host();
    if (target.isEmpty())
        return std::nullopt;
    const QString shown = hostShownBy(text);
    if (shown.isEmpty() || sameSite(shown, target))
        return std::nullopt;
    return LinkMismatch{shown, target};
}

ConfirmRequest linkMismatchQuestion(const LinkMismatch &mismatch)
{
    ConfirmRequest request;
    request.title = QStringLiteral("Bağlantı başka bir adrese gidiyor");
    request.text = QStringLiteral("Bağlantının metni %1 adresini gösteriyor, ama sizi %2 adresine götürüyor. "
                                  "Yine de açılsın mı?")
                       .arg(isolatedName(mismatch.shownHost), isolatedName(mismatch.targetHost));
    request.acceptText = QStringLiteral("Yine de aç");
    request.key = QStringLiteral("link_mismatch");
    return request;
}
