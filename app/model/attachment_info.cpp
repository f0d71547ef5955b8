/*
 * Converts attachment descriptors to and from stored JSON text and works out their size label and
 * icon. encodeList and decodeList handle the array and leave each element to toJson and fromJson.
 * fromJson throws on a bad value, and decodeList turns that into an empty list, so its callers see
 * no exception from it.
 */
#include "model/attachment_info.h"

#include "core/failure.h"
#include "core/json.h"

#include <exception>

QString attachmentIconName(AttachmentIcon icon)
{
    switch (icon) {
    case AttachmentIcon::image: return QStringLiteral("image");
    case AttachmentIcon::pdf: return QStringLiteral("pdf");
    case AttachmentIcon::spreadsheet: return QStringLiteral("spreadsheet");
    case AttachmentIcon::document: return QStringLiteral("document");
    case AttachmentIcon::archive: return QStringLiteral("archive");
    case AttachmentIcon::mail: return QStringLiteral("mail");
    case AttachmentIcon::file: return QStringLiteral("file");
    }
    // Reached only by a value outside the enum. Without a default label, a compiler can warn when
    // a new enumerator has no case.
    return QStringLiteral("file");
}

AttachmentInfo AttachmentInfo::fromJson(const Json &object)
{
    if (!object.is_object())
        throw Failure(QStringLiteral("Ek bilgisi okunamadı: beklenen bir nesne değil."));
    AttachmentInfo a;
    // The fresh object's own value is the fallback, so the defaults are set in the struct alone.
    a.part = json::text(object, "part", a.part);
    a.filename = json::text(object, "filename", a.filename);
    a.mime = json::text(object, "mime", a.mime);
    if (auto it = object.find("size"); it != object.end() && !it->is_null()) {
        const std::optional<qint64> size = json::toInt64(*it);
        if (!size)
            throw Failure(QStringLiteral("Ek bilgisi okunamadı: boyut bir sayı değil."));
        a.size = *size;
    }
    a.isInline = json::isTrue(object, "inline");
    a.cid = json::text(object, "cid", a.cid);
    return a;
}

Json AttachmentInfo::toJson() const
{
    Json o = Json::object();
    o["part"] = part.toStdString();
    o["filename"] = filename.toStdString();
    o["mime"] = mime.toStdString();
    o["size"] = size;
    o["inline"] = isInline;
    o["cid"] = cid.toStdString();
    return o;
}

QString AttachmentInfo::encodeList(const QList<AttachmentInfo> &list)
{
    if (list.isEmpty())
        return QStringLiteral("");
    Json array = Json::array();
    for (const AttachmentInfo &a : list)
        array.push_back(a.toJson());
    return json::dump(array);
}

QList<AttachmentInfo> AttachmentInfo::decodeList(const QString &text)
{
    if (text.isEmpty())
        return {};
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed || !parsed->is_array())
        return {};
    QList<AttachmentInfo> list;
    try {
        for (const Json &element : *parsed) {
            // An array of the number 5 and one good object gives one entry, while an object with
            // an unreadable size throws and also discards the entries already appended.
            if (element.is_object())
                list.append(fromJson(element));
        }
    } catch (const std::exception &) {
        // One bad descriptor makes the whole stored value untrustworthy.
        return {};
    }
    return list;
}

// 1023 gives "1023 B", 1536 is 1.5 and rounds to "2 KB", 1048575 rounds up to "1024 KB", and
// 1048576 gives "1.0 MB". A negative size would take the first branch.
QString AttachmentInfo::sizeLabel() const
{
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" B");
    if (size > 1048575)
        return QString::number(double(size) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(qRound64(double(size) / 1024.0)) + QStringLiteral(" KB");
}

AttachmentIcon AttachmentInfo::icon() const
{
    const QString m = mime.toLower();
    const QString f = filename.toLower();
    // The name is already lower-cased, so "A.PDF" matches, and the suffixes passed in must be
    // lower case too.
    const auto endsWithAny = [&f](std::initializer_list<const char *> suffixes) {
        for (const char *s : suffixes) {
            if (f.endsWith(QLatin1String(s)))
                return true;
        }
        return false;
    };
    // The order decides when type and name disagree: an image type wins over a name ending in
    // ".pdf". Images are known by type alone, so a ".png" sent as application/octet-stream gets
    // the plain file icon.
    if (m.startsWith(QLatin1String("image/")))
        return AttachmentIcon::image;
    if (m == QLatin1String("application/pdf") || endsWithAny({".pdf"}))
        return AttachmentIcon::pdf;
    if (endsWithAny({".xls", ".xlsx", ".csv"}))
        return AttachmentIcon::spreadsheet;
    if (endsWithAny({".doc", ".docx"}))
        return AttachmentIcon::document;
    if (endsWithAny({".zip", ".rar", ".7z"}))
        return AttachmentIcon::archive;
    // Tested after the names, so an embedded message called "a.zip" shows as an archive.
    if (m == QLatin1String("message/rfc822"))
        return AttachmentIcon::mail;
    return AttachmentIcon::file;
}
