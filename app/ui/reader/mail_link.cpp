#include "ui/reader/mail_link.h"

#include "core/hex_digit.h"
#include "net/mail_address.h"

#include <QByteArray>
#include <QStringDecoder>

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

} // namespace

MailLink classifyMailLink(const QString &url)
{
    static const QString scheme = QStringLiteral("mailto:");
    if (!url.startsWith(scheme))
        return {MailLink::Kind::external, url};
    QString address = url.sliced(scheme.size());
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
