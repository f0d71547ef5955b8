#include "mail/gmime_support.h"

#include "mail/mime_message.h"

#include <QStringDecoder>
#include <vector>

namespace {

// Limits for outside data: a larger input is refused whole; deeper nesting is not descended into
// and parts beyond the count are not listed.
constexpr qsizetype kMaxInput = 64 * 1024 * 1024;
constexpr int kMaxDepth = 64;
constexpr int kMaxParts = 5000;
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

// Text of undeclared or unknown charset: UTF-8 with replacements, unless most of its non-ASCII
// text is invalid UTF-8, then the Turkish Windows code page (a superset of Latin-1's letters
// that matter here), then Latin-1.
QString decodeUndeclared(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    qsizetype nonAscii = 0, bad = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            ++nonAscii;
        if (c.unicode() == 0xFFFD)
            ++bad;
    }
    if (bad * 2 < nonAscii)
        return text;
    if (const auto converted = filtered(bytes, g_mime_filter_charset_new("windows-1254", "UTF-8")))
        return QString::fromUtf8(*converted);
    return QString::fromLatin1(bytes);
}

QString decodeText(const QByteArray &bytes, const char *charset)
{
    const QByteArray name = QByteArray(charset ? charset : "").trimmed().toLower();
    if (name.isEmpty() || name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii")
        return decodeUndeclared(bytes);
    const char *iconvName = g_mime_charset_iconv_name(name.constData());
    if (const auto converted = filtered(bytes, g_mime_filter_charset_new(iconvName, "UTF-8")))
        return QString::fromUtf8(*converted);
    return decodeUndeclared(bytes);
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

QString unfoldedHeader(GMimeObject *object, const char *name)
{
    GMimeHeaderList *list = g_mime_object_get_header_list(object);
    GMimeHeader *header = list ? g_mime_header_list_get_header(list, name) : nullptr;
    if (!header)
        return QString();
    const char *raw = g_mime_header_get_raw_value(header);
    if (!raw)
        return QStringLiteral("");
    QByteArray value(raw);
    value.replace("\r\n", "").replace('\n', "").replace('\r', "");
    return fromUtf8Or8bit(value.constData(), value.size()).trimmed();
}

QString lowerMimeType(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("application/octet-stream");
    gmime::CString mime(g_mime_content_type_get_mime_type(type));
    return QString::fromUtf8(mime.get()).toLower();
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

// Every multipart or embedded message needs a Content-Type naming it; counting the names bounds
// how deep the input can nest.
bool nestingWithinLimit(const QByteArray &raw)
{
    int openings = 0;
    static const QByteArrayView needles[] = {"multipart/", "message/"};
    const QByteArray lower = raw.toLower();
    for (const QByteArrayView needle : needles) {
        qsizetype from = 0;
        while ((from = lower.indexOf(needle, from)) >= 0) {
            if (++openings > kMaxNestingOpenings)
                return false;
            from += needle.size();
        }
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
                const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
                for (const QByteArrayView candidate : names) {
                    if (name == candidate) {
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

} // namespace

struct MimeMessage::Impl {
    struct Leaf {
        MimePart info;
        GMimeObject *object; // owned by the message tree
    };
    gmime::Ref<GMimeMessage> message;
    QList<Leaf> leaves;
    QString text, html;
};

MimeMessage::MimeMessage(std::shared_ptr<const Impl> impl) : d(std::move(impl)) {}

std::optional<MimeMessage> MimeMessage::parse(const QByteArray &raw)
{
    if (raw.isEmpty() || raw.size() > kMaxInput || !nestingWithinLimit(raw) || !addressFieldsWithinLimit(raw))
        return std::nullopt;
    gmime::ensureInit();
    gmime::Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
    gmime::Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    gmime::Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), gmime::parserOptions()));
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
    };
    std::vector<Item> stack;
    auto pushBody = [&stack](GMimeObject *body, const QString &messageSection, int depth, bool inAttachment) {
        if (!body)
            return;
        if (GMIME_IS_MULTIPART(body))
            stack.push_back({body, messageSection, depth, inAttachment});
        else
            stack.push_back({body, messageSection.isEmpty() ? QStringLiteral("1") : messageSection + QStringLiteral(".1"),
                             depth, inAttachment});
    };
    pushBody(g_mime_message_get_mime_part(impl->message.get()), QString(), 0, false);

    int visited = 0;
    bool haveText = false, haveHtml = false;
    while (!stack.empty() && ++visited <= kMaxParts * 2 && impl->leaves.size() < kMaxParts) {
        const Item item = stack.back();
        stack.pop_back();
        if (GMIME_IS_MULTIPART(item.object)) {
            if (item.depth >= kMaxDepth)
                continue;
            GMimeMultipart *multipart = GMIME_MULTIPART(item.object);
            for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i) {
                const QString n = QString::number(i + 1);
                stack.push_back({g_mime_multipart_get_part(multipart, i),
                                 item.section.isEmpty() ? n : item.section + u'.' + n, item.depth + 1,
                                 item.inAttachment});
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
        const bool attachment = item.inAttachment || info.disposition == QLatin1String("attachment");
        impl->leaves.append({info, item.object});

        if (GMIME_IS_MESSAGE_PART(item.object)) {
            if (item.depth >= kMaxDepth)
                continue;
            GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(item.object));
            if (inner)
                pushBody(g_mime_message_get_mime_part(inner), item.section, item.depth + 1, attachment);
            continue;
        }
        if (attachment)
            continue;
        const bool isText = info.mime == QLatin1String("text/plain");
        const bool isHtml = info.mime == QLatin1String("text/html");
        if ((isText && !haveText) || (isHtml && !haveHtml)) {
            const QByteArray bytes = leafContent(item.object).value_or(QByteArray());
            const QString decoded =
                decodeText(bytes, g_mime_object_get_content_type_parameter(item.object, "charset"));
            if (isText) {
                impl->text = decoded;
                haveText = true;
            } else {
                impl->html = decoded;
                haveHtml = true;
            }
        }
    }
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
    const char *subject = g_mime_message_get_subject(d->message.get());
    QString out = fromUtf8Or8bit(subject);
    out.replace(u'\r', u' ').replace(u'\n', u' ');
    return out.isNull() ? QStringLiteral("") : out;
}

QList<MimeAddress> MimeMessage::from() const { return addresses(g_mime_message_get_from(d->message.get())); }
QList<MimeAddress> MimeMessage::to() const { return addresses(g_mime_message_get_to(d->message.get())); }
QList<MimeAddress> MimeMessage::cc() const { return addresses(g_mime_message_get_cc(d->message.get())); }
QList<MimeAddress> MimeMessage::replyTo() const { return addresses(g_mime_message_get_reply_to(d->message.get())); }

std::optional<qint64> MimeMessage::date() const
{
    GDateTime *date = g_mime_message_get_date(d->message.get());
    if (!date)
        return std::nullopt;
    return qint64(g_date_time_to_unix(date)) * 1000 + g_date_time_get_microsecond(date) / 1000;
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
    for (const Impl::Leaf &leaf : d->leaves) {
        if (leaf.info.section == section)
            return leafContent(leaf.object);
    }
    return std::nullopt;
}
