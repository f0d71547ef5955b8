#include "mail/gmime_support.h"

#include "mail/mail_text.h"
#include "mail/mime_message.h"
#include "net/imap/encoded_words.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Limits for outside data: a larger input is refused whole; deeper nesting is not descended into
// and parts beyond the count are not read (beyond a larger one, not listed). The depth matches
// what IMAP servers number in a body structure (over a hundred levels for deep mail).
constexpr qsizetype kMaxInput = 64 * 1024 * 1024;
constexpr int kMaxDepth = 256;
constexpr int kMaxParts = 5000;
// Leaves beyond kMaxParts are listed (section, type, names: what the attachment list shows) up to
// this many, so a mail of thousands of attachments can say how many it has; their content is
// not read into the body.
constexpr int kMaxListedParts = 50000;
// GMime's parser compares each line that begins with "--" against every open boundary, so deep
// nesting makes a large input slow to parse: an input with more multipart or message openings
// than real mail has is refused before parsing.
constexpr int kMaxNestingOpenings = 1000;

QString fromUtf8Or8bit(const char *text, qsizetype len)
{
    if (!text)
        return QString();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString out = utf8.decode(QByteArrayView(text, len));
    if (!utf8.hasError())
        return out;
    gmime::CString decoded(g_mime_utils_decode_8bit(gmime::parserOptions(), text, size_t(len)));
    return QString::fromUtf8(decoded.get());
}

QString fromUtf8Or8bit(const char *text)
{
    return text ? fromUtf8Or8bit(text, qsizetype(strlen(text))) : QString();
}

// Bytes passed through a GMime filter (charset conversion), or nothing when there is no filter.
std::optional<QByteArray> filtered(const QByteArray &bytes, GMimeFilter *filter)
{
    if (!filter)
        return std::nullopt;
    gmime::Ref<GMimeFilter> owner(filter);
    gmime::Ref<GMimeStream> sink(g_mime_stream_mem_new());
    gmime::Ref<GMimeStream> through(g_mime_stream_filter_new(sink.get()));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(through.get()), filter);
    if (g_mime_stream_write(through.get(), bytes.constData(), size_t(bytes.size())) < 0)
        return std::nullopt;
    g_mime_stream_flush(through.get());
    GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(sink.get()));
    return QByteArray(reinterpret_cast<const char *>(array->data), qsizetype(array->len));
}

QString decodeText(const QByteArray &bytes, const char *charset)
{
    const QByteArray declared = QByteArray(charset ? charset : "").trimmed().toLower();
    const QByteArray name = imap::effectiveCharset(declared, bytes);
    if (name.isEmpty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
        return imap::decodeCharset(bytes, {});
    const char *iconvName = g_mime_charset_iconv_name(name.constData());
    if (const auto converted = filtered(bytes, g_mime_filter_charset_new(iconvName, "UTF-8")))
        return QString::fromUtf8(*converted);
    return imap::decodeCharset(bytes, {});
}

QByteArray streamBytes(GMimeStream *mem)
{
    GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    return QByteArray(reinterpret_cast<const char *>(array->data), qsizetype(std::min<guint>(array->len, kMaxInput)));
}

// The leaf's content with the transfer encoding undone.
std::optional<QByteArray> leafContent(GMimeObject *object)
{
    gmime::Ref<GMimeStream> sink(g_mime_stream_mem_new());
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (!inner)
            return std::nullopt;
        if (g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, sink.get()) < 0)
            return std::nullopt;
        return streamBytes(sink.get());
    }
    if (!GMIME_IS_PART(object))
        return std::nullopt;
    GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(object));
    if (!content)
        return std::nullopt;
    if (g_mime_data_wrapper_write_to_stream(content, sink.get()) < 0)
        return std::nullopt;
    return streamBytes(sink.get());
}

qint64 encodedSize(GMimeObject *object)
{
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (!inner)
            return 0;
        gmime::Ref<GMimeStream> counter(g_mime_stream_null_new());
        const ssize_t n = g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, counter.get());
        return n < 0 ? 0 : qint64(n);
    }
    if (!GMIME_IS_PART(object))
        return 0;
    GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(object));
    GMimeStream *stream = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (!stream)
        return 0;
    const gint64 n = g_mime_stream_length(stream);
    return n < 0 ? 0 : qint64(n);
}

// The raw bytes of the first field of that name, unfolded; none when absent.
std::optional<QByteArray> rawHeader(GMimeObject *object, const char *name)
{
    GMimeHeaderList *list = g_mime_object_get_header_list(object);
    GMimeHeader *header = list ? g_mime_header_list_get_header(list, name) : nullptr;
    if (!header)
        return std::nullopt;
    QByteArray value(g_mime_header_get_raw_value(header) ? g_mime_header_get_raw_value(header) : "");
    value.replace("\r\n", "").replace('\n', "").replace('\r', "");
    return value.trimmed();
}

QString unfoldedHeader(GMimeObject *object, const char *name)
{
    const std::optional<QByteArray> value = rawHeader(object, name);
    if (!value)
        return QString();
    const QString text = fromUtf8Or8bit(value->constData(), value->size());
    return text.isNull() ? QStringLiteral("") : text;
}

// A type without a subtype ("Content-Type: text") is text/plain by the MIME rules; GMime reads
// it as application/octet-stream and drops its parameters.
bool bareTextType(GMimeObject *object)
{
    const std::optional<QByteArray> value = rawHeader(object, "Content-Type");
    return value && value->split(';').first().trimmed().toLower() == "text";
}

QString lowerMimeType(GMimeObject *object)
{
    if (bareTextType(object))
        return QStringLiteral("text/plain");
    GMimeContentType *type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("application/octet-stream");
    gmime::CString mime(g_mime_content_type_get_mime_type(type));
    return QString::fromUtf8(mime.get()).toLower();
}

QByteArray partCharset(GMimeObject *object)
{
    if (bareTextType(object)) {
        const QByteArray value = rawHeader(object, "Content-Type").value_or(QByteArray());
        const QByteArray withSubtype = "text/plain" + value.mid(value.indexOf(';') < 0 ? value.size() : value.indexOf(';'));
        gmime::Ref<GMimeContentType> type(g_mime_content_type_parse(gmime::parserOptions(), withSubtype.constData()));
        const char *charset = type ? g_mime_content_type_get_parameter(type.get(), "charset") : nullptr;
        return QByteArray(charset ? charset : "");
    }
    const char *charset = g_mime_object_get_content_type_parameter(object, "charset");
    return QByteArray(charset ? charset : "");
}

QString partFilename(GMimeObject *object)
{
    const char *name = GMIME_IS_PART(object) ? g_mime_part_get_filename(GMIME_PART(object)) : nullptr;
    if (!name)
        name = g_mime_object_get_content_disposition_parameter(object, "filename");
    if (!name)
        name = g_mime_object_get_content_type_parameter(object, "name");
    return fromUtf8Or8bit(name);
}

// "Name <>", as bounces send it: GMime finds no address there, but the name is worth keeping.
std::optional<MimeAddress> nameWithEmptyAddress(const QByteArray &value)
{
    const QByteArray trimmed = value.trimmed();
    if (!trimmed.endsWith('>'))
        return std::nullopt;
    const qsizetype open = trimmed.lastIndexOf('<');
    if (open < 0 || !trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed().isEmpty())
        return std::nullopt;
    QByteArray phrase = trimmed.left(open).trimmed();
    if (phrase.contains(',') && !phrase.startsWith('"'))
        return std::nullopt; // a list, not one mailbox
    if (phrase.size() >= 2 && phrase.startsWith('"') && phrase.endsWith('"')) {
        QByteArray unquoted;
        for (qsizetype i = 1; i + 1 < phrase.size(); ++i) {
            if (phrase[i] == '\\' && i + 2 < phrase.size())
                ++i;
            unquoted += phrase[i];
        }
        phrase = unquoted;
    }
    return MimeAddress{imap::decodeHeaderText(phrase).trimmed(), QStringLiteral("")};
}

QList<MimeAddress> addresses(InternetAddressList *list)
{
    QList<MimeAddress> out;
    if (!list)
        return out;
    // Groups are flattened into their members; the stack keeps the walk iterative.
    struct Pending {
        InternetAddressList *list;
        int next;
    };
    std::vector<Pending> stack{{list, 0}};
    while (!stack.empty() && out.size() < kMaxParts) {
        Pending &top = stack.back();
        if (top.next >= internet_address_list_length(top.list)) {
            stack.pop_back();
            continue;
        }
        InternetAddress *address = internet_address_list_get_address(top.list, top.next++);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            if (stack.size() < size_t(kMaxDepth))
                stack.push_back({internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), 0});
            continue;
        }
        if (!INTERNET_ADDRESS_IS_MAILBOX(address))
            continue;
        const char *addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
        out.append(MimeAddress{fromUtf8Or8bit(internet_address_get_name(address)).trimmed(),
                               fromUtf8Or8bit(addr).trimmed()});
    }
    return out;
}

// The addresses of a field of the message's header. The value goes to GMime's address parser with
// its encoded words made well-formed first, so names decode as the subject does.
QList<MimeAddress> addressField(GMimeMessage *message, const char *name)
{
    const std::optional<QByteArray> value = rawHeader(GMIME_OBJECT(message), name);
    if (!value || value->trimmed().isEmpty())
        return {};
    const QByteArray normalized = imap::normalizeEncodedWords(*value);
    gmime::Ref<InternetAddressList> list(internet_address_list_parse(gmime::parserOptions(), normalized.constData()));
    QList<MimeAddress> out = addresses(list.get());
    if (out.isEmpty()) {
        if (std::optional<MimeAddress> named = nameWithEmptyAddress(*value))
            out << *named;
    }
    return out;
}

// Whether text ends with the lower-case ASCII word in any letter case.
bool endsWithAsciiNoCase(QByteArrayView text, QByteArrayView lowerWord)
{
    if (text.size() < lowerWord.size())
        return false;
    const char *at = text.data() + text.size() - lowerWord.size();
    for (qsizetype i = 0; i < lowerWord.size(); ++i) {
        const char c = at[i];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != lowerWord[i])
            return false;
    }
    return true;
}

// Every multipart or embedded message needs a Content-Type naming it; counting the names bounds
// how deep the input can nest. Each "multipart/" and "message/", in any letter case, is counted
// at its '/', without a lowered copy of the whole input (the sync runs this on every message).
bool nestingWithinLimit(const QByteArray &raw)
{
    int openings = 0;
    const char *const begin = raw.constData();
    const char *const end = begin + raw.size();
    for (const char *p = begin; p < end;) {
        const char *slash = static_cast<const char *>(std::memchr(p, '/', size_t(end - p)));
        if (!slash)
            break;
        const QByteArrayView before(begin, slash - begin);
        if ((endsWithAsciiNoCase(before, "multipart") || endsWithAsciiNoCase(before, "message"))
            && ++openings > kMaxNestingOpenings)
            return false;
        p = slash + 1;
    }
    return true;
}

// GMime parses address groups recursively, one level per "name:" inside a group, so an
// address field of tens of thousands of colons exhausts the stack. Any line that starts an
// address field (in the top header or in an embedded message) and its continuation lines may
// hold at most kMaxAddressColons colons outside quoted strings.
constexpr int kMaxAddressColons = 200;

bool addressFieldsWithinLimit(const QByteArray &raw)
{
    static const QByteArrayView names[] = {"from", "to", "cc", "bcc", "reply-to", "sender",
                                           "resent-from", "resent-to", "resent-cc", "resent-bcc",
                                           "resent-sender", "return-path", "disposition-notification-to"};
    bool inAddress = false;
    int colons = 0;
    qsizetype pos = 0;
    const qsizetype n = raw.size();
    while (pos < n) {
        qsizetype end = raw.indexOf('\n', pos);
        if (end < 0)
            end = n;
        const QByteArrayView line(raw.constData() + pos, end - pos);
        qsizetype valueStart = 0;
        if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            // a continuation keeps the field it belongs to
        } else {
            inAddress = false;
            colons = 0;
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && colon <= 40) {
                const QByteArrayView name = line.first(colon).trimmed();
                for (const QByteArrayView candidate : names) {
                    if (name.compare(candidate, Qt::CaseInsensitive) == 0) {
                        inAddress = true;
                        valueStart = colon + 1;
                        break;
                    }
                }
            }
        }
        if (inAddress) {
            bool quoted = false;
            for (qsizetype i = valueStart; i < line.size(); ++i) {
                const char c = line[i];
                if (c == '\\' && quoted) {
                    ++i;
                } else if (c == '"') {
                    quoted = !quoted;
                } else if (c == ':' && !quoted && ++colons > kMaxAddressColons) {
                    return false;
                }
            }
        }
        pos = end + 1;
    }
    return true;
}

// Fields of a header block that no parser may be given: the MIME structure (the body is read as
// plain text instead) and address fields beyond the colon limit.
bool droppedInFallback(const QByteArray &lowerName)
{
    return lowerName.startsWith("content-") || lowerName == "mime-version";
}

bool isFieldName(QByteArrayView name)
{
    if (name.isEmpty() || name.size() > 76)
        return false;
    for (const char c : name)
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7f || c == ':')
            return false;
    return true;
}

// Where a header line names its field: the name's length and the colon's position; nothing when
// the line starts no field. White space between the name and the colon is the obsolete syntax
// (RFC 5322 4.5.3), "Subject : …", and no part of the name.
struct FieldStart {
    qsizetype nameLength = 0;
    qsizetype colon = 0;
};

std::optional<FieldStart> fieldStartOf(QByteArrayView line)
{
    if (line.isEmpty() || line[0] == ' ' || line[0] == '\t')
        return std::nullopt;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    qsizetype length = colon;
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t'))
        --length;
    if (!isFieldName(line.first(length)))
        return std::nullopt;
    return FieldStart{length, colon};
}

// The line with its field's name written against the colon, as parsers read it.
QByteArray withNameAtColon(QByteArrayView line, const FieldStart &field)
{
    return line.first(field.nameLength).toByteArray() + line.sliced(field.colon).toByteArray();
}

// A message for a header block that does not parse: its lines that are header fields (with their
// continuations) that a parser may be given, an empty line, then the header's other lines and the
// rest of the input as the body. Without keepStructure the MIME fields are left out too, so the
// body is read as plain text (for input beyond the nesting limit).
QByteArray readableFallback(const QByteArray &raw, bool keepStructure)
{
    QByteArray header, unreadable;
    bool keeping = false; // whether the field being continued is kept
    bool inField = false;
    qsizetype pos = 0;
    const qsizetype n = raw.size();
    while (pos < n) {
        qsizetype end = raw.indexOf('\n', pos);
        const qsizetype next = end < 0 ? n : end + 1;
        if (end < 0)
            end = n;
        QByteArrayView line(raw.constData() + pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = next;
        if (line.isEmpty())
            break;
        const std::optional<FieldStart> field = fieldStartOf(line);
        if (inField && (line[0] == ' ' || line[0] == '\t')) {
            if (keeping)
                header += line.toByteArray() + "\r\n";
        } else if (field) {
            inField = true;
            keeping = keepStructure || !droppedInFallback(line.first(field->nameLength).toByteArray().toLower());
            if (keeping)
                header += withNameAtColon(line, *field) + "\r\n";
        } else {
            inField = false;
            unreadable += line.toByteArray() + "\r\n";
        }
    }
    if (!addressFieldsWithinLimit(header)) {
        // Drop the address fields and keep the rest; the header is small, so it is simpler to
        // rebuild it without them than to find the one that is too long.
        static const QByteArrayView addressNames[] = {"from", "to", "cc", "bcc", "reply-to", "sender", "resent-",
                                                      "return-path", "disposition-notification-to"};
        QByteArray kept;
        bool keep = true;
        for (const QByteArray &line : header.split('\n')) {
            if (line.isEmpty())
                continue;
            if (line[0] != ' ' && line[0] != '\t') {
                const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
                keep = true;
                for (const QByteArrayView a : addressNames)
                    if (name == a || (a.endsWith('-') && name.startsWith(a)))
                        keep = false;
            }
            if (keep)
                kept += line + '\n';
        }
        header = kept;
    }
    return header + "\r\n" + unreadable + raw.mid(pos);
}

// A header block with a line in it that is neither a field nor a continuation (a long value
// wrapped without indentation, say): the parser would end the header there and read the rest
// of it as the body. When fields follow that line up to the empty line that ends the block,
// the line is made a continuation of the field before it, so the rest of the header and the
// body stay what they are. A field written with white space before its colon ("Subject : …")
// is a field, not such a line, and gets its name against the colon. Nothing when the block
// needs no repair.
std::optional<QByteArray> withBrokenLinesFolded(const QByteArray &raw)
{
    struct Edit {
        qsizetype at;   // where the line starts
        qsizetype drop; // bytes of white space to drop after the name (0: fold the line instead)
        qsizetype keep; // the name's length
    };
    QList<qsizetype> broken; // starts of broken lines waiting for a field after them
    QList<Edit> edits;       // in the order of the input
    bool seenField = false;
    qsizetype pos = 0;
    const qsizetype n = raw.size();
    while (pos < n) {
        qsizetype end = raw.indexOf('\n', pos);
        if (end < 0)
            return std::nullopt; // no end of the header block: it is not one we can trust
        QByteArrayView line(raw.constData() + pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        if (line[0] == ' ' || line[0] == '\t') {
            // a continuation
        } else if (const std::optional<FieldStart> field = fieldStartOf(line)) {
            seenField = true;
            for (const qsizetype at : broken)
                edits << Edit{at, 0, 0};
            broken.clear();
            if (field->nameLength < field->colon)
                edits << Edit{pos, field->colon - field->nameLength, field->nameLength};
        } else if (seenField) {
            broken << pos;
        } else {
            return std::nullopt; // the input does not start with a header
        }
        pos = end + 1;
    }
    // Broken lines after the last field stay as they are (edits holds only those before a field),
    // in the order of the input.
    if (pos >= n || edits.isEmpty())
        return std::nullopt;
    QByteArray repaired;
    repaired.reserve(raw.size() + edits.size());
    qsizetype from = 0;
    for (const Edit &e : edits) {
        if (e.drop == 0) {
            repaired.append(raw.constData() + from, e.at - from);
            repaired += ' ';
            from = e.at;
        } else {
            repaired.append(raw.constData() + from, e.at + e.keep - from);
            from = e.at + e.keep + e.drop;
        }
    }
    repaired.append(raw.constData() + from, n - from);
    return repaired;
}

// One text part that may belong to the body, as the walk met it.
struct TextLeaf {
    int alternative; // the multipart/alternative it is a choice of; 0 for none
    bool embedded;   // inside a message/rfc822 part
    enum Kind { plain, html, otherText } kind;
    QString content;
};

QString plainToHtml(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("<br>\n"));
    return QStringLiteral("<div>") + escaped + QStringLiteral("</div>");
}

// The text and HTML bodies: every inline text part in order, an alternative counting once (its
// plain choice for the text, its HTML choice for the HTML). A single part or alternative is
// given as it is; several are joined, each converted to the other form where it lacks one. The
// parts of embedded messages count only when the message itself has none.
std::pair<QString, QString> assembleBody(const std::vector<TextLeaf> &leaves)
{
    struct Piece {
        QString text, html;
        bool haveText = false, haveHtml = false, textIsPlain = false;
    };
    std::vector<Piece> pieces;
    for (const bool embedded : {false, true}) {
        int group = -1;
        for (const TextLeaf &leaf : leaves) {
            if (leaf.embedded != embedded)
                continue;
            if (leaf.alternative == 0 || leaf.alternative != group || pieces.empty())
                pieces.push_back(Piece());
            group = leaf.alternative;
            Piece &piece = pieces.back();
            if (leaf.kind == TextLeaf::html) {
                if (!piece.haveHtml)
                    piece.html = leaf.content;
                piece.haveHtml = true;
            } else if (!piece.haveText || (leaf.kind == TextLeaf::plain && !piece.textIsPlain)) {
                piece.text = leaf.content;
                piece.haveText = true;
                piece.textIsPlain = leaf.kind == TextLeaf::plain;
            }
        }
        if (!pieces.empty())
            break;
    }
    if (pieces.empty())
        return {QString(), QString()};
    if (pieces.size() == 1)
        return {pieces.front().text, pieces.front().html};
    QStringList texts, htmls;
    bool anyHtml = false;
    for (const Piece &piece : pieces) {
        anyHtml = anyHtml || piece.haveHtml;
        texts << (piece.haveText ? piece.text : htmlToText(piece.html));
        htmls << (piece.haveHtml ? piece.html : plainToHtml(piece.text));
    }
    return {texts.join(QStringLiteral("\n\n")), anyHtml ? htmls.join(u'\n') : QString()};
}

} // namespace

struct MimeMessage::Impl {
    struct Leaf {
        MimePart info;
        GMimeObject *object; // owned by the message tree
    };
    gmime::Ref<GMimeMessage> message;
    QList<Leaf> leaves;
    QHash<QString, qsizetype> bySection; // the first leaf of each section
    QString text, html;
};

MimeMessage::MimeMessage(std::shared_ptr<const Impl> impl) : d(std::move(impl)) {}

namespace {

gmime::Ref<GMimeMessage> gmimeParse(const QByteArray &raw)
{
    gmime::ensureInit();
    gmime::Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
    gmime::Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    return gmime::Ref<GMimeMessage>(g_mime_parser_construct_message(parser.get(), gmime::parserOptions()));
}

} // namespace

std::optional<MimeMessage> MimeMessage::parse(const QByteArray &input)
{
    if (input.size() > kMaxInput)
        return std::nullopt;
    const std::optional<QByteArray> repaired = withBrokenLinesFolded(input);
    const QByteArray &raw = repaired ? *repaired : input;
    gmime::Ref<GMimeMessage> message;
    const bool nestingReadable = nestingWithinLimit(raw);
    if (!raw.isEmpty() && nestingReadable && addressFieldsWithinLimit(raw))
        message = gmimeParse(raw);
    if (!message && nestingReadable) {
        // Its embedded messages are parsed too: their address fields must be within the limit.
        const QByteArray readable = readableFallback(raw, true);
        if (addressFieldsWithinLimit(readable))
            message = gmimeParse(readable);
    }
    if (!message)
        message = gmimeParse(readableFallback(raw, false));
    if (!message)
        return std::nullopt;

    auto impl = std::make_shared<Impl>();
    impl->message = std::move(message);

    // Sections follow IMAP's BODY[] numbering: a multipart's children are <section>.n (n from 1;
    // plain n at the top); a single-part body of a message is "1", or <section>.1 inside an
    // embedded message.
    struct Item {
        GMimeObject *object;
        QString section;
        int depth;
        bool inAttachment;
        bool embedded;
        int alternative;
        bool choice = false; // its parent is a multipart/alternative
    };
    std::vector<Item> stack;
    auto pushBody = [&stack](GMimeObject *body, const QString &messageSection, int depth, bool inAttachment,
                             bool embedded) {
        if (!body)
            return;
        if (GMIME_IS_MULTIPART(body))
            stack.push_back({body, messageSection, depth, inAttachment, embedded, 0});
        else
            stack.push_back({body, messageSection.isEmpty() ? QStringLiteral("1") : messageSection + QStringLiteral(".1"),
                             depth, inAttachment, embedded, 0});
    };
    pushBody(g_mime_message_get_mime_part(impl->message.get()), QString(), 0, false, false);

    int visited = 0;
    int alternatives = 0;
    std::vector<TextLeaf> texts;
    while (!stack.empty() && ++visited <= kMaxListedParts * 2 && impl->leaves.size() < kMaxListedParts) {
        const Item item = stack.back();
        stack.pop_back();
        if (GMIME_IS_MULTIPART(item.object)) {
            if (item.depth >= kMaxDepth)
                continue;
            int alternative = item.alternative;
            const bool isAlternative = lowerMimeType(item.object) == QLatin1String("multipart/alternative");
            if (isAlternative)
                alternative = ++alternatives;
            GMimeMultipart *multipart = GMIME_MULTIPART(item.object);
            for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i) {
                const QString n = QString::number(i + 1);
                stack.push_back({g_mime_multipart_get_part(multipart, i),
                                 item.section.isEmpty() ? n : item.section + u'.' + n, item.depth + 1,
                                 item.inAttachment, item.embedded, alternative, isAlternative});
            }
            continue;
        }

        MimePart info;
        info.section = item.section;
        info.mime = lowerMimeType(item.object);
        info.filename = partFilename(item.object);
        info.disposition = fromUtf8Or8bit(g_mime_object_get_disposition(item.object)).trimmed().toLower();
        info.contentId = unfoldedHeader(item.object, "Content-ID");
        if (info.contentId.isNull())
            info.contentId = QStringLiteral("");
        info.size = encodedSize(item.object);
        info.inAlternative = item.choice;
        const bool attachment = item.inAttachment || info.disposition == QLatin1String("attachment");
        if (!impl->bySection.contains(info.section))
            impl->bySection.insert(info.section, impl->leaves.size());
        impl->leaves.append({info, item.object});

        if (GMIME_IS_MESSAGE_PART(item.object)) {
            if (item.depth >= kMaxDepth)
                continue;
            GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(item.object));
            if (inner)
                pushBody(g_mime_message_get_mime_part(inner), item.section, item.depth + 1, attachment, true);
            continue;
        }
        if (attachment || !info.mime.startsWith(QLatin1String("text/")) || impl->leaves.size() > kMaxParts)
            continue;
        const QByteArray bytes = leafContent(item.object).value_or(QByteArray());
        const QByteArray charset = partCharset(item.object);
        const TextLeaf::Kind kind = info.mime == QLatin1String("text/plain") ? TextLeaf::plain
                                    : info.mime == QLatin1String("text/html") ? TextLeaf::html
                                                                              : TextLeaf::otherText;
        texts.push_back({item.alternative, item.embedded, kind, decodeText(bytes, charset.constData())});
    }
    std::tie(impl->text, impl->html) = assembleBody(texts);
    return MimeMessage(std::move(impl));
}

std::optional<QString> MimeMessage::header(const QString &name) const
{
    const QByteArray key = name.toUtf8();
    QString value = unfoldedHeader(GMIME_OBJECT(d->message.get()), key.constData());
    // GMime keeps the top-level Content-* fields with the body part, not with the message.
    if (value.isNull()) {
        if (GMimeObject *body = g_mime_message_get_mime_part(d->message.get()))
            value = unfoldedHeader(body, key.constData());
    }
    if (value.isNull())
        return std::nullopt;
    return value;
}

QString MimeMessage::subject() const
{
    const std::optional<QByteArray> raw = rawHeader(GMIME_OBJECT(d->message.get()), "Subject");
    if (!raw)
        return QStringLiteral("");
    QString out = imap::decodeHeaderText(*raw);
    out.replace(u'\r', u' ').replace(u'\n', u' ');
    out = out.trimmed();
    return out.isNull() ? QStringLiteral("") : out;
}

QList<MimeAddress> MimeMessage::from() const { return addressField(d->message.get(), "From"); }
QList<MimeAddress> MimeMessage::to() const { return addressField(d->message.get(), "To"); }
QList<MimeAddress> MimeMessage::cc() const { return addressField(d->message.get(), "Cc"); }
QList<MimeAddress> MimeMessage::replyTo() const { return addressField(d->message.get(), "Reply-To"); }

std::optional<qint64> MimeMessage::date() const
{
    GDateTime *date = g_mime_message_get_date(d->message.get());
    if (!date)
        return std::nullopt;
    return qint64(g_date_time_to_unix(date)) * 1000 + g_date_time_get_microsecond(date) / 1000;
}

std::optional<qint64> MimeMessage::receivedDate() const
{
    GMimeHeaderList *list = g_mime_object_get_header_list(GMIME_OBJECT(d->message.get()));
    const int count = list ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader *header = g_mime_header_list_get_header_at(list, i);
        const char *name = header ? g_mime_header_get_name(header) : nullptr;
        if (!name || g_ascii_strcasecmp(name, "Received") != 0)
            continue;
        QByteArray value(g_mime_header_get_raw_value(header) ? g_mime_header_get_raw_value(header) : "");
        value.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
        const qsizetype semicolon = value.lastIndexOf(';');
        if (semicolon < 0)
            continue;
        const QByteArray when = value.mid(semicolon + 1).trimmed();
        GDateTime *date = g_mime_utils_header_decode_date(when.constData());
        if (!date)
            continue;
        const qint64 ms = qint64(g_date_time_to_unix(date)) * 1000 + g_date_time_get_microsecond(date) / 1000;
        g_date_time_unref(date);
        return ms;
    }
    return std::nullopt;
}

QString MimeMessage::messageId() const { return header(QStringLiteral("Message-ID")).value_or(QStringLiteral("")); }
QString MimeMessage::inReplyTo() const { return header(QStringLiteral("In-Reply-To")).value_or(QStringLiteral("")); }
QString MimeMessage::references() const { return header(QStringLiteral("References")).value_or(QStringLiteral("")); }

QString MimeMessage::textBody() const { return d->text.isNull() ? QStringLiteral("") : d->text; }
QString MimeMessage::htmlBody() const { return d->html.isNull() ? QStringLiteral("") : d->html; }

QList<MimePart> MimeMessage::parts() const
{
    QList<MimePart> out;
    out.reserve(d->leaves.size());
    for (const Impl::Leaf &leaf : d->leaves)
        out.append(leaf.info);
    return out;
}

std::optional<QByteArray> MimeMessage::partContent(const QString &section) const
{
    const auto at = d->bySection.constFind(section);
    if (at == d->bySection.cend())
        return std::nullopt;
    return leafContent(d->leaves.at(*at).object);
}

QByteArray decodeTransferEncoding(const QByteArray &partHeader, const QByteArray &content)
{
    const std::optional<MimeMessage> header = MimeMessage::parse(partHeader + "\r\n");
    const QByteArray name =
        header ? header->header(QStringLiteral("Content-Transfer-Encoding")).value_or(QString()).trimmed().toLatin1()
               : QByteArray();
    const GMimeContentEncoding encoding = g_mime_content_encoding_from_string(name.constData());
    if (encoding != GMIME_CONTENT_ENCODING_BASE64 && encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE
        && encoding != GMIME_CONTENT_ENCODING_UUENCODE)
        return content;
    GMimeEncoding state;
    g_mime_encoding_init_decode(&state, encoding);
    constexpr qsizetype kStep = 1 << 20;
    QByteArray out;
    out.reserve(qsizetype(g_mime_encoding_outlen(&state, size_t(content.size()))));
    QByteArray buffer;
    for (qsizetype at = 0; at < content.size(); at += kStep) {
        const qsizetype n = std::min(kStep, content.size() - at);
        buffer.resize(qsizetype(g_mime_encoding_outlen(&state, size_t(n))));
        const bool last = at + n >= content.size();
        const size_t written = last ? g_mime_encoding_flush(&state, content.constData() + at, size_t(n), buffer.data())
                                    : g_mime_encoding_step(&state, content.constData() + at, size_t(n), buffer.data());
        out.append(buffer.constData(), qsizetype(written));
    }
    return out;
}
