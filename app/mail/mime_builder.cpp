/*
 * Writes a complete outgoing message as bytes, in two copies that differ only in the Bcc field.
 * Header values are first cleaned and turned into tokens, and foldedHeader then lays the tokens
 * out on lines; it checks nothing itself, so a value must pass headerSafe, addrSpec or idTokens
 * before it gets there. Body parts are built from the inside out: each is a byte string with its
 * own header, without a final line end, which multipart adds when it wraps the parts. No state is
 * shared between calls, but random ids and boundaries make each result different.
 */
#include "mail/mime_message.h"
#include "mail/mime_writer.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

// Outgoing messages are written here byte by byte rather than through GMime's writer, so that the
// exact form (Q-encoded words, folding, CRLF, RFC 2231 parameters) is ours and stable.
namespace {

constexpr qsizetype kFoldAt = 78;         // preferred header line length
// Encoded text per word: with "=?utf-8?Q?" and "?=" a word stays at most 62 octets, so even the
// first word after "Subject: " fits the preferred line length (RFC 2047 allows 75).
constexpr qsizetype kEncodedPayload = 50;
// Percent-encoded octets per RFC 2231 parameter piece, so that " filename*12*=utf-8''…;" fits 78.
constexpr qsizetype kParameterPiece = 48;
const QByteArray kCrlf = QByteArrayLiteral("\r\n");

bool isUtf8(const QByteArray &bytes)
{
    // Stateless treats the bytes as the whole input, so a character cut off at the end counts as
    // an error instead of waiting for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(bytes); // decoding runs when the result is taken
    return !decoder.hasError();
}

} // namespace

namespace mime_writer {

// Anything that could end or break a header line becomes a blank.
QString headerSafe(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // Each character is replaced, not removed, so words on either side of a line break stay
        // apart. A value of nothing but such characters trims to empty, and callers then leave it
        // out.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            c = u' ';
    }
    return out.trimmed();
}

// Blanks pass, tabs do not, and an empty text counts as printable.
bool isPrintableAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// The result has two hex digits per byte, so 12 bytes give 24 characters.
QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator *rng = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(rng->bounded(256));
    return raw.toHex();
}

// Lines are folded only between tokens, so a token longer than the limit stays whole on its line.
// No token may contain a line end.
QByteArray foldedHeader(const QByteArray &name, const QList<Token> &tokens)
{
    QByteArray out = name + ':';
    qsizetype lineLength = out.size();
    bool first = true;
    for (const Token &token : tokens) {
        // The comma goes out before the fold is decided, so it stays on the line of the token it
        // follows.
        if (!first && token.commaBefore) {
            out += ',';
            ++lineLength;
        }
        // With 70 characters on the line, a token of 7 still fits (70 + 1 + 7 = 78) and one of 8
        // moves to the next line. The first token is never moved, so no field starts with an empty
        // line.
        if (!first && lineLength + 1 + token.text.size() > kFoldAt) {
            out += kCrlf;
            // The blank written next is the white space that marks a continuation line; it is
            // counted together with the token.
            lineLength = 0;
        }
        out += ' ';
        out += token.text;
        lineLength += 1 + token.text.size();
        first = false;
    }
    return out + kCrlf;
}

// RFC 2047 Q-encoded words of UTF-8 text. Only letters, digits and "!*+-/" stay as they are, the
// set allowed in every header context (phrases included); a blank becomes "_". Characters are
// never split across words.
QList<Token> encodedWords(const QString &text)
{
    QList<Token> words;
    QByteArray current;
    // Whole code points are needed here: encoding the halves of a surrogate pair one by one would
    // not give valid UTF-8.
    const QList<uint> codePoints = text.toUcs4();
    for (const uint cp : codePoints) {
        const QByteArray utf8 = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1).toUtf8();
        QByteArray encoded;
        for (const char ch : utf8) {
            const uchar b = uchar(ch);
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '!' || b == '*' ||
                b == '+' || b == '-' || b == '/')
                encoded += char(b);
            else if (b == ' ')
                encoded += '_';
            else
                encoded += '=' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        }
        // The check comes before appending, so a character goes into one word or the next as a
        // whole. It takes at most 12 characters here (four octets as "=XX"), far below the limit,
        // so current is never empty when a word is closed.
        if (current.size() + encoded.size() > kEncodedPayload) {
            words.append({"=?utf-8?Q?" + current + "?="});
            current.clear();
        }
        current += encoded;
    }
    // Empty text still yields one word, so the list is never empty.
    if (!current.isEmpty() || words.isEmpty())
        words.append({"=?utf-8?Q?" + current + "?="});
    return words;
}

// Unstructured text (Subject): as words when plain ASCII, else as encoded words. Text that looks
// like an encoded word, or has a word too long for any line, is encoded too so it arrives as typed.
QList<Token> unstructured(const QString &text)
{
    bool encode = !isPrintableAscii(text) || text.contains(QLatin1String("=?"));
    QList<Token> tokens;
    if (!encode) {
        // Empty parts are kept on purpose: "a  b" splits into "a", "" and "b", and the blank that
        // foldedHeader puts before each token restores both blanks.
        for (const QString &word : text.split(u' ')) {
            // A mail line may hold 998 octets and a token cannot be folded, so 900 leaves room for
            // the field name. The tokens gathered so far are then discarded.
            if (word.size() > 900) {
                encode = true;
                break;
            }
            tokens.append({word.toLatin1()});
        }
    }
    return encode ? encodedWords(text) : tokens;
}

// The dot is not among these characters, so a name such as "J. Doe" is written as a quoted string,
// and addrSpec has to allow the dot itself.
bool isAtext(QChar c)
{
    static const QString specials = QStringLiteral("!#$%&'*+-/=?^_`{|}~");
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || specials.contains(c);
}

// The display name as atoms, one quoted string, or encoded words.
QList<Token> phrase(const QString &name)
{
    // Expects a name that headerSafe has trimmed and that is not empty. The result then holds at
    // least one token, which addressList relies on when it calls first().
    if (!isPrintableAscii(name) || name.contains(QLatin1String("=?")))
        return encodedWords(name);
    bool atoms = true;
    for (const QChar c : name) {
        if (c != u' ' && !isAtext(c))
            atoms = false;
    }
    if (atoms) {
        QList<Token> tokens;
        for (const QString &word : name.split(u' ', Qt::SkipEmptyParts))
            tokens.append({word.toLatin1()});
        return tokens;
    }
    QByteArray quoted = "\"";
    for (const QChar c : name) {
        // Inside a quoted string a bare quote would end it and a backslash would swallow the next
        // character, so both are escaped.
        if (c == u'"' || c == u'\\')
            quoted += '\\';
        quoted += char(c.unicode());
    }
    return {{quoted + '"'}};
}

// An addr-spec fit for a header: only the characters of a dot-atom, "@" and non-ASCII letters
// stay, so nothing in it can end the field or start another address or group; the domain in its
// ASCII form.
QByteArray addrSpec(const QString &email)
{
    QString cleaned;
    for (const QChar c : email) {
        const char16_t u = c.unicode();
        // Commas, colons, semicolons, angle brackets, quotes and blanks all fail this test.
        const bool keep = isAtext(c) || c == u'.' || c == u'@' || (u >= 0xA0 && u != 0x2028 && u != 0x2029 && !c.isSpace());
        if (keep)
            cleaned += c;
    }
    // The last "@" separates the domain, and only with something before it. If the domain has no
    // ASCII form, the address is written as UTF-8 as it stands; the part before the "@" is not
    // converted in either case.
    const qsizetype at = cleaned.lastIndexOf(u'@');
    if (at > 0) {
        const QString domain = cleaned.mid(at + 1);
        if (!isPrintableAscii(domain)) {
            const QByteArray ace = QUrl::toAce(domain);
            if (!ace.isEmpty())
                return cleaned.left(at).toUtf8() + '@' + ace;
        }
    }
    return cleaned.toUtf8();
}

QList<Token> addressList(const QList<MimeAddress> &list)
{
    QList<Token> tokens;
    for (const MimeAddress &address : list) {
        const QByteArray spec = addrSpec(address.email);
        if (spec.isEmpty())
            continue;
        const QString name = headerSafe(address.name);
        // Looks at the tokens written so far rather than the position in the list, so skipping an
        // unusable first address leaves no leading comma.
        const bool comma = !tokens.isEmpty();
        if (name.isEmpty()) {
            tokens.append({spec, comma});
            continue;
        }
        QList<Token> words = phrase(name);
        // The comma belongs before the first word of the name; the bracketed address after it
        // continues the same entry and takes none.
        words.first().commaBefore = comma;
        tokens += words;
        tokens.append({'<' + spec + '>'});
    }
    return tokens;
}

QByteArray rfc5322Date(qint64 msecs)
{
    // Fixed English names, because the date format demands them whatever the system's language.
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs);
    const QDate d = local.date();
    const QTime t = local.time();
    // Minutes from UTC. The sign is split off first because division would otherwise carry it into
    // both numbers: -210 gives "-", 03 and 30, so "-0330".
    const int offset = local.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    // Each arg call fills the lowest marker still left, so the calls must stay in this order.
    return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 %8%9%10")
        .arg(QLatin1String(days[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QChar(u'0'))
        .arg(t.minute(), 2, 10, QChar(u'0'))
        .arg(t.second(), 2, 10, QChar(u'0'))
        .arg(QChar(offset < 0 ? u'-' : u'+'))
        .arg(absOffset / 60, 2, 10, QChar(u'0'))
        .arg(absOffset % 60, 2, 10, QChar(u'0'))
        .toLatin1();
}

QByteArray messageIdDomain(const QString &email)
{
    // Without an "@" this takes the whole string, and the last line then chooses "localhost"
    // regardless of it.
    const QString domain = email.mid(email.lastIndexOf(u'@') + 1).trimmed().toLower();
    QByteArray ace = isPrintableAscii(domain) ? domain.toLatin1() : QUrl::toAce(domain);
    QByteArray out;
    // Keeps only characters that cannot close the angle brackets or break the line of the
    // Message-ID built around this domain.
    for (const char c : ace) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
            out += c;
    }
    return out.isEmpty() || !email.contains(u'@') ? QByteArrayLiteral("localhost") : out;
}

// Message ids as blank-separated tokens, everything but printable ASCII dropped.
QList<Token> idTokens(const QString &ids)
{
    QList<Token> tokens;
    // headerSafe turns line breaks into blanks, so ids from a folded field separate cleanly and
    // can be folded again between any two.
    for (const QString &id : headerSafe(ids).split(u' ', Qt::SkipEmptyParts)) {
        QByteArray ascii;
        for (const QChar c : id) {
            if (c.unicode() > 0x20 && c.unicode() < 0x7F)
                ascii += char(c.unicode());
        }
        if (!ascii.isEmpty())
            tokens.append({ascii});
    }
    return tokens;
}

// Body text with every line end as CRLF.
QByteArray crlfLines(const QString &text)
{
    QString normalized = text;
    // The order matters: pairs become single line feeds first, then lone carriage returns. The
    // other way round, each CRLF would count as two line ends.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QByteArray utf8 = normalized.toUtf8();
    utf8.replace('\n', kCrlf);
    return utf8;
}

// Expects the output of crlfLines. Besides the CRLF pairs, tab is the only control character
// allowed, and a line may hold at most 998 octets without its line end.
bool fits7bit(const QByteArray &crlfText)
{
    qsizetype lineLength = 0;
    for (qsizetype i = 0; i < crlfText.size(); ++i) {
        const uchar b = uchar(crlfText[i]);
        // Skips the line feed of the pair too, which the test below would refuse.
        if (b == '\r' && i + 1 < crlfText.size() && crlfText[i + 1] == '\n') {
            ++i;
            lineLength = 0;
            continue;
        }
        if (b >= 0x7F || (b < 0x20 && b != '\t'))
            return false;
        if (++lineLength > 998)
            return false;
    }
    return true;
}

// Real line ends stay as CRLF, and longer lines are divided by soft breaks ("=" at the end), which
// a reader removes again.
QByteArray quotedPrintable(const QByteArray &crlfText)
{
    QByteArray out;
    const QList<QByteArray> lines = crlfText.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        // The split consumed the line feed, so the carriage return of the pair goes as well. In
        // the last piece no line feed followed, so a carriage return there is content and gets
        // encoded.
        if (line.endsWith('\r') && n + 1 < lines.size())
            line.chop(1);
        qsizetype length = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const uchar b = uchar(line[i]);
            const bool last = i + 1 == line.size();
            QByteArray piece;
            // A blank or tab at the end of a line is encoded ("=20", "=09") because mail transport
            // may strip trailing white space.
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
                piece = QByteArray(1, char(b));
            else
                piece = '=' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
            // Content stops at 75 so that the "=" of a soft break makes 76, the most the encoding
            // allows. At length 73 an escape of three would reach 76, so the break comes first and
            // the escape stays whole.
            if (length + piece.size() > 75) {
                out += "=\r\n";
                length = 0;
            }
            out += piece;
            length += piece.size();
        }
        if (n + 1 < lines.size())
            out += kCrlf;
    }
    return out;
}

// The encoding depends on the text alone: one non-ASCII character or one overlong line switches
// the whole part to quoted-printable.
QByteArray textPart(const QString &text, const char *subtype)
{
    const QByteArray body = crlfLines(text);
    const bool plain = fits7bit(body);
    return QByteArray("Content-Type: text/") + subtype + "; charset=utf-8\r\n" +
           "Content-Transfer-Encoding: " + (plain ? "7bit" : "quoted-printable") + "\r\n\r\n" +
           (plain ? body : quotedPrintable(body));
}

QByteArray mediaType(const QString &mime)
{
    static const QRegularExpression valid(
        QStringLiteral("^[a-z0-9][a-z0-9!#$&^_.+-]{0,126}/[a-z0-9][a-z0-9!#$&^_.+-]{0,126}$"));
    // Parameters are cut off, so "Text/Plain; charset=x" becomes "text/plain"; attachmentPart adds
    // a charset of its own where one applies.
    const QString type = mime.section(u';', 0, 0).trimmed().toLower();
    // Multiparts and messages may not be base64-encoded; they travel as opaque files.
    if (!valid.match(type).hasMatch() || type.startsWith(QLatin1String("multipart/")) ||
        type.startsWith(QLatin1String("message/")))
        return QByteArrayLiteral("application/octet-stream");
    return type.toLatin1();
}

// A parameter value: a short quoted string when plain ASCII, else RFC 2231 (percent-encoded
// UTF-8, in numbered continuations when long). Each piece goes on its own folded line.
QByteArray parameter(const QByteArray &name, const QString &value)
{
    // Quotes and backslashes would need escaping, and "=?" could be taken for an encoded word, so
    // such values take the percent-encoded form even when short.
    const bool quotable = isPrintableAscii(value) && !value.contains(u'"') && !value.contains(u'\\') &&
                          value.size() <= 60 && !value.contains(QLatin1String("=?"));
    if (quotable)
        return ";\r\n " + name + "=\"" + value.toLatin1() + '"';
    QList<QByteArray> pieces{QByteArray()};
    for (const char ch : value.toUtf8()) {
        const uchar b = uchar(ch);
        QByteArray encoded;
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            QByteArrayView("!#$&+-.^_`|~").contains(char(b)))
            encoded = QByteArray(1, char(b));
        else
            encoded = '%' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        // Checked once per encoded octet, so a "%XX" is never split. An octet sequence may be,
        // since readers join the pieces before decoding.
        if (pieces.last().size() + encoded.size() > kParameterPiece)
            pieces.append(QByteArray());
        pieces.last() += encoded;
    }
    if (pieces.size() == 1)
        return ";\r\n " + name + "*=utf-8''" + pieces.first();
    QByteArray out;
    // Only piece 0 names the charset. A name of 100 plain letters gives pieces of 48, 48 and 4,
    // numbered 0 to 2.
    for (qsizetype i = 0; i < pieces.size(); ++i)
        out += ";\r\n " + name + '*' + QByteArray::number(i) + "*=" + (i == 0 ? "utf-8''" : "") + pieces[i];
    return out;
}

QByteArray attachmentPart(const OutgoingAttachment &attachment, const char *disposition, const QByteArray &contentId)
{
    const QString filename = headerSafe(attachment.filename);
    const QByteArray type = mediaType(attachment.mime);
    QByteArray out = "Content-Type: " + type;
    // A text file says how its bytes read: UTF-8 (ASCII included) when they decode as such.
    if (type.startsWith("text/") && isUtf8(attachment.data))
        out += ";\r\n charset=\"utf-8\"";
    // The name is written on both header fields, here and in the disposition, for readers that
    // look at only one of them. Without a filename both are left out.
    if (!filename.isEmpty())
        out += parameter("name", filename);
    out += QByteArray("\r\nContent-Disposition: ") + disposition;
    if (!filename.isEmpty())
        out += parameter("filename", filename);
    out += "\r\nContent-Transfer-Encoding: base64\r\n";
    if (!contentId.isEmpty())
        out += "Content-ID: <" + contentId + ">\r\n";
    out += "\r\n";
    const QByteArray encoded = attachment.data.toBase64();
    // Lines of 76 characters, the most base64 in mail may have. The last one gets no line end
    // because multipart adds it.
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        if (i > 0)
            out += kCrlf;
        out += encoded.mid(i, 76);
    }
    return out;
}

// The CRLF after each part belongs to the next delimiter, not to the part, so the content arrives
// without an extra line end.
QByteArray multipart(const QByteArray &boundary, const QList<QByteArray> &parts)
{
    QByteArray out;
    for (const QByteArray &part : parts)
        out += "--" + boundary + kCrlf + part + kCrlf;
    return out + "--" + boundary + "--" + kCrlf;
}

// "=_" cannot occur in base64 or quoted-printable text, and the random part keeps it out of 7bit text.
QByteArray newBoundary() { return "=_" + randomHex(12); }

QByteArray multipartPart(const char *subtype, const QList<QByteArray> &parts)
{
    // A container needs a boundary of its own, or a reader would take its delimiters for those of
    // the container around it.
    const QByteArray boundary = newBoundary();
    return QByteArray("Content-Type: multipart/") + subtype + ";\r\n boundary=\"" + boundary + "\"\r\n\r\n" +
           multipart(boundary, parts);
}

} // namespace mime_writer

using namespace mime_writer;

BuiltMime buildMime(const OutgoingMime &message)
{
    // A date of zero or below means now.
    const qint64 when = message.date > 0 ? message.date : QDateTime::currentMSecsSinceEpoch();
    // Sixteen random bytes give 32 hex digits. The angle brackets are part of the value, in the
    // header as well as in the result.
    const QByteArray messageId = '<' + randomHex(16) + '@' + messageIdDomain(message.from.email) + '>';

    QByteArray before; // header fields ahead of Bcc
    before += foldedHeader("From", addressList({message.from}));
    // A list that is empty, or becomes so after cleaning, leaves its field out altogether.
    if (const QList<Token> to = addressList(message.to); !to.isEmpty())
        before += foldedHeader("To", to);
    if (const QList<Token> cc = addressList(message.cc); !cc.isEmpty())
        before += foldedHeader("Cc", cc);
    // Kept apart because the submitted copy must not reveal these recipients; only the sent copy
    // gets them.
    QByteArray bcc;
    if (const QList<Token> tokens = addressList(message.bcc); !tokens.isEmpty())
        bcc = foldedHeader("Bcc", tokens);

    QByteArray after;
    after += "Date: " + rfc5322Date(when) + kCrlf;
    after += "Message-ID: " + messageId + kCrlf;
    const QString subject = headerSafe(message.subject);
    // An empty subject is written directly, since unstructured would return one empty token and
    // leave a blank after the colon.
    after += subject.isEmpty() ? QByteArrayLiteral("Subject:\r\n") : foldedHeader("Subject", unstructured(subject));
    if (const QList<Token> ids = idTokens(message.inReplyTo); !ids.isEmpty())
        after += foldedHeader("In-Reply-To", ids);
    if (const QList<Token> ids = idTokens(message.references); !ids.isEmpty())
        after += foldedHeader("References", ids);
    after += "MIME-Version: 1.0\r\n";

    QByteArray first;
    if (message.html.isEmpty()) {
        first = textPart(message.text, "plain");
    } else {
        const QByteArray alternative = newBoundary();
        // The plain text comes first because readers prefer the last alternative they can show.
        first = "Content-Type: multipart/alternative;\r\n boundary=\"" + alternative + "\"\r\n\r\n" +
                multipart(alternative, {textPart(message.text, "plain"), textPart(message.html, "html")});
    }
    QList<QByteArray> parts{first};
    for (const OutgoingAttachment &attachment : message.attachments)
        parts.append(attachmentPart(attachment));
    const QByteArray mixed = newBoundary();
    // This begins with the last header field, so it must directly follow the fields in after; the
    // empty line that ends the message header is in here. The mixed container is used even without
    // attachments.
    const QByteArray body = "Content-Type: multipart/mixed;\r\n boundary=\"" + mixed + "\"\r\n\r\n" +
                            multipart(mixed, parts);

    BuiltMime built;
    // Both copies share one body, date and id, so the stored message matches the one sent in all
    // but Bcc.
    built.submitted = before + after + body;
    built.sentCopy = before + bcc + after + body;
    built.messageId = QString::fromLatin1(messageId);
    return built;
}
