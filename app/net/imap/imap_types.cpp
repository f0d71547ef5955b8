#include "net/imap/imap_types.h"

#include <QMap>
#include <QStringDecoder>

namespace imap {

namespace {

QString findParam(const Params &params, const QString &name)
{
    for (const auto &[key, value] : params)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return QString();
}

// Bytes in a named charset; unknown charsets fall back to UTF-8 when the bytes are valid UTF-8,
// else Latin-1, so a name never disappears.
QString decodeCharset(const QByteArray &bytes, const QString &charset)
{
    const QString name = charset.trimmed();
    if (!name.isEmpty()) {
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            if (!decoder.hasError())
                return text;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray percentDecode(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
            out += char(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out;
}

// One RFC 2047 encoded word "=?charset?B|Q?text?=", or nothing when word is not one.
std::optional<QString> decodeEncodedWord(const QString &word)
{
    if (!word.startsWith(QLatin1String("=?")) || !word.endsWith(QLatin1String("?=")) || word.size() < 8)
        return std::nullopt;
    const QString inner = word.mid(2, word.size() - 4);
    const QStringList pieces = inner.split(u'?');
    if (pieces.size() != 3)
        return std::nullopt;
    QString charset = pieces[0];
    if (const qsizetype star = charset.indexOf(u'*'); star >= 0) // RFC 2231 language suffix
        charset.truncate(star);
    const QString encoding = pieces[1].toUpper();
    const QByteArray text = pieces[2].toLatin1();
    QByteArray bytes;
    if (encoding == u"B") {
        auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
            return std::nullopt;
        bytes = result.decoded;
    } else if (encoding == u"Q") {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '_') {
                bytes += ' ';
            } else if (c == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
                bytes += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                i += 2;
            } else {
                bytes += c;
            }
        }
    } else {
        return std::nullopt;
    }
    return decodeCharset(bytes, charset);
}

// Resolves the encoded words in a text; white space between two encoded words is dropped.
QString decodeEncodedWords(const QString &text)
{
    if (!text.contains(QLatin1String("=?")))
        return text;
    QString out;
    qsizetype i = 0;
    bool lastWasWord = false;
    QString pendingSpace;
    while (i < text.size()) {
        const qsizetype start = text.indexOf(QLatin1String("=?"), i);
        if (start < 0)
            break;
        // An encoded word ends at the "?=" after its charset and encoding fields.
        const qsizetype q1 = text.indexOf(u'?', start + 2);
        const qsizetype q2 = q1 < 0 ? -1 : text.indexOf(u'?', q1 + 1);
        const qsizetype end = q2 < 0 ? -1 : text.indexOf(QLatin1String("?="), q2 + 1);
        if (end < 0)
            break;
        const QString between = text.mid(i, start - i);
        const auto decoded = decodeEncodedWord(text.mid(start, end + 2 - start));
        if (!decoded) {
            out += between + text.mid(start, 2);
            i = start + 2;
            lastWasWord = false;
            continue;
        }
        if (!(lastWasWord && between.trimmed().isEmpty()))
            out += between;
        out += *decoded;
        i = end + 2;
        lastWasWord = true;
    }
    out += text.mid(i);
    return out;
}

// The value of a parameter, following RFC 2231 (name*, name*0, name*1*, …) before the plain form.
QString extendedParam(const Params &params, const QString &name)
{
    const QString lower = name.toLower();
    QString single;
    bool haveSingle = false;
    QMap<int, std::pair<QString, bool>> segments; // index → value, percent-encoded
    for (const auto &[rawKey, value] : params) {
        const QString key = rawKey.toLower();
        if (key == lower + u'*') {
            single = value;
            haveSingle = true;
            continue;
        }
        if (!key.startsWith(lower + u'*'))
            continue;
        QString rest = key.mid(lower.size() + 1);
        bool encoded = false;
        if (rest.endsWith(u'*')) {
            encoded = true;
            rest.chop(1);
        }
        bool ok = false;
        const int index = rest.toInt(&ok);
        if (ok && index >= 0 && index < 1000 && !segments.contains(index))
            segments.insert(index, {value, encoded});
    }
    if (haveSingle || segments.contains(0)) {
        const bool firstEncoded = haveSingle || segments.value(0).second;
        QString first = haveSingle ? single : segments.value(0).first;
        QString charset;
        if (firstEncoded) {
            // charset'language'text
            const qsizetype a = first.indexOf(u'\'');
            const qsizetype b = a < 0 ? -1 : first.indexOf(u'\'', a + 1);
            if (b >= 0) {
                charset = first.left(a);
                first = first.mid(b + 1);
            }
        }
        QByteArray bytes = firstEncoded ? percentDecode(first.toUtf8()) : first.toUtf8();
        if (!haveSingle) {
            for (auto it = segments.begin(); it != segments.end(); ++it) {
                if (it.key() == 0)
                    continue;
                bytes += it->second ? percentDecode(it->first.toUtf8()) : it->first.toUtf8();
            }
        }
        return decodeCharset(bytes, charset);
    }
    return decodeEncodedWords(findParam(params, name));
}

} // namespace

QString BodyPart::filename() const
{
    QString name = extendedParam(dispositionParams, QStringLiteral("filename"));
    if (name.isEmpty())
        name = extendedParam(params, QStringLiteral("name"));
    return name;
}

QList<const BodyPart *> BodyPart::walk() const
{
    QList<const BodyPart *> out;
    std::vector<const BodyPart *> stack{this};
    while (!stack.empty()) {
        const BodyPart *part = stack.back();
        stack.pop_back();
        out.append(part);
        for (auto it = part->children.rbegin(); it != part->children.rend(); ++it)
            stack.push_back(&*it);
    }
    return out;
}

bool Message::hasFlag(const QString &flag) const
{
    return flags && flags->contains(flag, Qt::CaseInsensitive);
}

bool Mailbox::hasAttribute(const QString &attribute) const
{
    return attributes.contains(attribute, Qt::CaseInsensitive);
}

} // namespace imap
