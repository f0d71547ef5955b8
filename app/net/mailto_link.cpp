#include "net/mailto_link.h"

#include "core/hex_digit.h"
#include "core/link_scheme.h"
#include "net/mail_address.h"

#include <QByteArray>
#include <QStringDecoder>

namespace {

// Percent-decoding that refuses a "%" without two hex digits after it and bytes that are no UTF-8.
std::optional<QString> strictPercentDecoded(QStringView text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.append(in[i]);
            continue;
        }
        // Both digits must exist before they are read; "%4" at the end gives -1 and refuses the
        // text.
        const int high = i + 2 < in.size() ? hexDigit(in[i + 1]) : -1;
        const int low = i + 2 < in.size() ? hexDigit(in[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out.append(char(high * 16 + low));
        i += 2;
    }
    // Stateless makes a UTF-8 sequence cut off at the end an error, instead of keeping it for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(out);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

// Keeps the characters that are not control or format characters, and those of keep.
QString withoutControls(const QString &text, QStringView keep = {})
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Surrogate halves have a category of their own, so characters outside the 16-bit range
        // pass through whole.
        const bool control = c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
        if (!control || keep.contains(c))
            out.append(c);
    }
    return out;
}

// Adds the comma-separated addresses of a field; false when one is not plausible.
bool addAddresses(QStringView field, QStringList &into)
{
    for (QStringView part : field.split(u',')) {
        const std::optional<QString> decoded = strictPercentDecoded(part);
        if (!decoded)
            return false;
        const QString address = withoutControls(*decoded).trimmed();
        if (address.isEmpty())
            continue;
        if (!net::plausibleMailAddress(address))
            return false;
        if (!into.contains(address, Qt::CaseInsensitive))
            into.append(address);
    }
    return true;
}

} // namespace

std::optional<MailtoLink> parseMailtoLink(const QString &url)
{
    const QString link = cleanLink(url);
    if (!hasLinkScheme(link, QLatin1StringView("mailto")))
        return std::nullopt;
    // A view into link, as are the pieces cut from it below, so link has to outlive them.
    const QStringView rest = QStringView(link).sliced(link.indexOf(u':') + 1);
    const qsizetype query = rest.indexOf(u'?');
    MailtoLink out;
    if (!addAddresses(query < 0 ? rest : rest.first(query), out.to))
        return std::nullopt;
    if (query < 0)
        return out;
    bool haveSubject = false;
    bool haveBody = false;
    for (QStringView field : rest.sliced(query + 1).split(u'&')) {
        const qsizetype equals = field.indexOf(u'=');
        // A malformed name refuses the link even for a field that would be dropped, while the
        // value of a dropped field is never decoded: "x%=1" fails, "x=%" passes.
        const std::optional<QString> name = strictPercentDecoded(equals < 0 ? field : field.first(equals));
        const QStringView value = equals < 0 ? QStringView() : field.sliced(equals + 1);
        if (!name)
            return std::nullopt;
        const QString key = name->trimmed().toLower();
        if (key == u"to" || key == u"cc" || key == u"bcc") {
            // The "to" field adds to the list begun with the addresses before "?", so repeats are
            // dropped across both.
            QStringList &list = key == u"to" ? out.to : key == u"cc" ? out.cc : out.bcc;
            if (!addAddresses(value, list))
                return std::nullopt;
        } else if (key == u"subject" || key == u"body") {
            // Decoded before the check for a repeat, so a malformed second subject or body still
            // refuses the link.
            const std::optional<QString> decoded = strictPercentDecoded(value);
            if (!decoded)
                return std::nullopt;
            bool &seen = key == u"subject" ? haveSubject : haveBody;
            if (seen)
                continue;
            seen = true;
            if (key == u"subject") {
                out.subject = withoutControls(*decoded).trimmed();
            } else {
                QString body = *decoded;
                // The order matters: replacing a lone "\r" first would turn "\r\n" into two line
                // ends, and removing controls first would delete the "\r" and join two lines.
                body.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
                body.replace(u'\r', u'\n');
                out.body = withoutControls(body, u"\n\t");
            }
        }
    }
    return out;
}
