/*
 * Rebuilds a mail message from its exported JSON and the attachment files beside it, and works out
 * its id, date and target folder on the server. buildRfc822() lists the attachments, checks their
 * total encoded size, reads them into MIME parts, then writes the headers and nests the parts. The
 * caller passes in the id to write; normalizedMessageId() yields the form used for comparing, with
 * stableMessageId() behind it for messages that have none. Malformed attachment or recipient
 * entries are skipped, while a file that cannot be opened or too large a total throws.
 */
#include "import/message_rebuild.h"

#include "mail/mail_text.h"
#include "mail/mime_writer.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

using namespace mime_writer;

namespace {

// Any address under the reserved top-level domain "invalid" (RFC 2606).
const QString kPlaceholderAddress = QStringLiteral("bilinmeyen@outlook-aktarma.invalid");

MimeAddress addressOf(const QString &name, const QString &email)
{
    const QString address = email.trimmed();
    const QString shown = name.trimmed();
    MimeAddress out;
    out.email = address.contains(u'@') ? address : kPlaceholderAddress;
    out.name = !shown.isEmpty() && shown != address ? shown : QString();
    return out;
}

QList<MimeAddress> recipients(const Json &message, const char *key)
{
    QList<MimeAddress> list;
    const auto it = message.find(key);
    if (!message.is_object() || it == message.end() || !it->is_array())
        return list;
    for (const Json &entry : *it) {
        if (!entry.is_object())
            continue;
        const QString email = json::text(entry, "email");
        // Unlike the sender, a recipient without a usable address is left out, so the placeholder
        // never appears in To or Cc.
        if (email.contains(u'@'))
            list.append(addressOf(json::text(entry, "name"), email));
    }
    return list;
}

struct Attachment {
    OutgoingAttachment file;
    QByteArray contentId; // without brackets; '' for none
    bool isInline = false;
};

// The attachment files of the message that may be read: the export's own names, regular files
// inside att/ (after resolving links), with their sizes.
struct AttachmentFile {
    QString path;
    // Taken when the file is listed; it feeds the size check and later caps the read.
    qint64 size = 0;
    QString name;
    // As exported, perhaps still in angle brackets; bareContentId() cleans it.
    QString cid;
    bool isInline = false;
};

QList<AttachmentFile> attachmentFiles(const Json &message, const QString &exportFolder)
{
    // "m12-3-report.pdf" matches; "m12-3-a/b" does not, because the last part may hold no path
    // separators, control characters or other characters barred from file names.
    static const QRegularExpression exportName(QStringLiteral("^m\\d{1,9}-\\d{1,6}-[^/\\\\:*?\"<>|\\x00-\\x1f]{1,80}$"));
    QList<AttachmentFile> files;
    const auto it = message.find("attachments");
    if (!message.is_object() || it == message.end() || !it->is_array())
        return files;
    // Resolved first, so that the check below compares two paths without links. It is empty when
    // the folder does not exist, and the message then has no attachments.
    const QString attDir = QFileInfo(QDir(exportFolder).filePath(QStringLiteral("att"))).canonicalFilePath();
    if (attDir.isEmpty())
        return files;
    for (const Json &entry : *it) {
        if (!entry.is_object())
            continue;
        const QString file = json::text(entry, "file");
        if (!exportName.match(file).hasMatch() || file == QStringLiteral(".") || file == QStringLiteral(".."))
            continue;
        const QFileInfo info(attDir + u'/' + file);
        if (info.isSymLink() || !info.isFile())
            continue;
        const QString canonical = info.canonicalFilePath();
        // The resolved file must lie directly in att/, not in a folder below it.
        if (canonical.isEmpty() || QFileInfo(canonical).absolutePath() != attDir)
            continue;
        AttachmentFile a;
        a.path = canonical;
        a.size = info.size();
        a.name = entry.contains("name") && entry["name"].is_string() ? json::text(entry, "name") : QStringLiteral("ek");
        a.cid = json::text(entry, "cid").trimmed();
        a.isInline = json::isTrue(entry, "inline");
        files.append(a);
    }
    return files;
}

QString mimeTypeOf(const QString &name, const QByteArray &data)
{
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFileNameAndData(name, data.left(4096));
    return type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream");
}

// Strips one bracket from each end, then drops what a header may not carry: "<img 1@x>" becomes
// "img1@x". An id with no printable ASCII comes out empty, and the file is then attached as a
// regular one.
QByteArray bareContentId(const QString &cid)
{
    QString id = cid;
    if (id.startsWith(u'<'))
        id.remove(0, 1);
    if (id.endsWith(u'>'))
        id.chop(1);
    QByteArray ascii;
    for (const QChar c : id) { // a header value: printable ASCII only, never CR or LF
        if (c.unicode() > 0x20 && c.unicode() < 0x7F && c != u'<' && c != u'>')
            ascii += char(c.unicode());
    }
    return ascii;
}

} // namespace

Json ServerFolderTarget::toJson() const
{
    Json names = Json::array();
    for (const QString &p : path)
        names.push_back(p.toStdString());
    Json out = Json::object();
    out["role"] = enumName(role).toStdString();
    out["path"] = names;
    return out;
}

// Built only from the message's own fields, so each run gives the same message the same id.
// Changing the fields, their order or the 200-character cut would give new ids, and messages
// imported earlier would no longer be recognised.
QString stableMessageId(const Json &message)
{
    const QStringList parts{json::text(message, "fromEmail").toLower(), json::text(message, "date"),
                            json::text(message, "subject"), json::text(message, "text").left(200).trimmed()};
    const QByteArray digest = QCryptographicHash::hash(parts.join(u'|').toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("outlook.") + QString::fromLatin1(digest) + QStringLiteral("@tolvi-ice-aktarma");
}

QString normalizedMessageId(const Json &message)
{
    // As the header will carry it (line breaks and other controls can never be in a header), so
    // the id compared here is the one the server reads back.
    QString id = headerSafe(json::text(message, "messageId"));
    if (id.startsWith(u'<'))
        id.remove(0, 1);
    if (id.endsWith(u'>'))
        id.chop(1);
    // "<ABC@Host>" ends as "abc@host". An id such as "<>" is empty by now and gets the stable one.
    id = id.trimmed().toLower();
    return id.isEmpty() ? stableMessageId(message) : id;
}

// None for a missing, unreadable or "no date" value; buildRfc822() then writes the current time.
std::optional<QDateTime> exportedDate(const Json &message)
{
    const QString text = json::text(message, "date").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime when = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::ISODate);
    // Outlook writes 4501-01-01 for "no date".
    if (!when.isValid() || when.date().year() >= 4501)
        return std::nullopt;
    return when;
}

// A folder with a known role maps to that role with an empty path. Any other is placed below its
// nearest ancestor that has a role, or keeps its whole path when there is none.
ServerFolderTarget serverFolderFor(const OutlookFolder &folder, const QList<OutlookFolder> &all)
{
    if (folder.role != FolderRole::other)
        return {folder.role, {}};
    auto piecesOf = [](const QString &path) {
        QStringList pieces;
        for (const QString &piece : path.split(u'/')) {
            // Empty pieces are dropped for the folder and the ancestor alike, so the count cut off
            // at the end stays right.
            if (!piece.trimmed().isEmpty())
                pieces.append(piece);
        }
        return pieces;
    };
    const QStringList pieces = piecesOf(folder.path);
    const OutlookFolder *ancestor = nullptr;
    for (const OutlookFolder &f : all) {
        // The added slash keeps "Mail" from passing as the parent of "Mail2/A".
        if (f.role == FolderRole::other || f.id == folder.id || !folder.path.startsWith(f.path + u'/'))
            continue;
        // All candidates are prefixes of the same path, so the longest is the nearest.
        if (!ancestor || f.path.size() > ancestor->path.size())
            ancestor = &f;
    }
    if (!ancestor)
        return {FolderRole::other, pieces};
    // "Top/In/A/B" below the ancestor "Top/In" has four pieces; the first two are cut and A, B
    // remain.
    return {ancestor->role, pieces.mid(piecesOf(ancestor->path).size())};
}

QByteArray buildRfc822(const Json &message, const QString &exportFolder, const QString &id)
{
    const QString html = json::text(message, "html");
    QString plain = json::text(message, "text");
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // A message with only HTML still gets a readable plain-text version.
    if (plain.trimmed().isEmpty() && !html.isEmpty())
        plain = htmlToText(html);

    // Sizes first: nothing is read whole unless all of it can fit (base64 grows it by a third).
    const QList<AttachmentFile> files = attachmentFiles(message, exportFolder);
    qint64 encoded = 0;
    // Four characters for every three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8. Line breaks
    // are not counted.
    for (const AttachmentFile &f : files)
        encoded += (f.size + 2) / 3 * 4;
    if (encoded > kMaxRebuiltMessage)
        throw MessageTooLarge{};
    QList<QByteArray> inlineParts, regularParts;
    for (const AttachmentFile &f : files) {
        QFile file(f.path);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Ek okunamadı"));
        OutgoingAttachment a;
        a.filename = f.name;
        // Reads no more than the size counted above, even if the file has grown since.
        a.data = file.read(f.size);
        a.mime = mimeTypeOf(f.name, a.data);
        const QByteArray cid = bareContentId(f.cid);
        // The HTML refers to an inline part by its content id; without one nothing could show it,
        // so it becomes a regular attachment.
        if (f.isInline && !cid.isEmpty())
            inlineParts.append(attachmentPart(a, "inline", cid));
        else
            regularParts.append(attachmentPart(a, "attachment"));
    }

    QByteArray head;
    if (const QString inReplyTo = json::text(message, "inReplyTo").trimmed(); !inReplyTo.isEmpty()) {
        if (const QList<Token> ids = idTokens(inReplyTo); !ids.isEmpty())
            head += foldedHeader("In-Reply-To", ids);
    }
    head += foldedHeader("From", addressList({addressOf(json::text(message, "fromName"), json::text(message, "fromEmail"))}));
    if (const QList<Token> to = addressList(recipients(message, "to")); !to.isEmpty())
        head += foldedHeader("To", to);
    if (const QList<Token> cc = addressList(recipients(message, "cc")); !cc.isEmpty())
        head += foldedHeader("Cc", cc);
    const std::optional<QDateTime> when = exportedDate(message);
    head += "Date: " + rfc5322Date(when ? when->toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch()) + "\r\n";
    // Written as it came, spaces and non-ASCII (UTF-8) kept: the server lists the ids it holds
    // from this header, and the next run compares them with the exported ones.
    head += "Message-Id: <" + headerSafe(id).toUtf8() + ">\r\n";
    const QString subject = headerSafe(json::text(message, "subject"));
    head += subject.isEmpty() ? QByteArrayLiteral("Subject:\r\n") : foldedHeader("Subject", unstructured(subject));
    head += "MIME-Version: 1.0\r\n";

    // In an alternative part the preferred version comes last, so the HTML follows the plain text.
    const QByteArray text = html.isEmpty() ? textPart(plain, "plain")
                                           : multipartPart("alternative", {textPart(plain, "plain"), textPart(html, "html")});
    QByteArray body;
    if (!inlineParts.isEmpty() || !regularParts.isEmpty()) {
        QList<QByteArray> parts;
        // The text leads the related part because its first part is the root that the inline files
        // belong to. In full the nesting is mixed(related(alternative(plain, html), inline files),
        // other files).
        parts.append(inlineParts.isEmpty() ? text : multipartPart("related", QList<QByteArray>{text} + inlineParts));
        parts += regularParts;
        body = multipartPart("mixed", parts);
    } else if (!html.isEmpty()) {
        body = text;
    } else {
        body = multipartPart("mixed", {text});
    }
    // No blank line has been written after the headers: the body begins with its own content
    // headers, which complete the block.
    return head + body;
}
