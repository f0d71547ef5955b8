#include "signature/signature_file_pictures.h"

#include "core/failure.h"
#include "signature/signature_image.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace sigpictures {
namespace {

// The address an attribute value names: character references of the few kinds Office writes
// decoded, then its percent-encoding.
QString addressOf(QString value)
{
    value.replace(QLatin1String("&amp;"), QLatin1String("&"));
    value.replace(QLatin1String("&#39;"), QLatin1String("'"));
    value.replace(QLatin1String("&quot;"), QLatin1String("\""));
    return QUrl::fromPercentEncoding(value.trimmed().toUtf8());
}

// A relative address without a scheme, a host or a query: a file beside the signature.
bool isLocalRelative(const QString &address)
{
    if (address.isEmpty() || address.startsWith(u'/') || address.startsWith(u'\\') || address.startsWith(u'#'))
        return false;
    if (address.contains(u'?') || address.contains(u':'))
        return false; // a scheme ("cid:", "data:", "https:"), a drive letter
    return true;
}

struct Taken {
    QString dataUri; // '' when not taken in
    QString why;
};

Taken take(const QString &address, const QDir &folder, const QString &root)
{
    const QString path = QDir::cleanPath(folder.filePath(QString(address).replace(u'\\', u'/')));
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // Only files inside the signature's own folder, however the address was written.
    if (canonical.isEmpty() || !info.isFile())
        return {QString(), QStringLiteral("bulunamadı")};
    if (!canonical.startsWith(root))
        return {QString(), QStringLiteral("imzanın klasörü dışında")};
    if (info.size() > kSignatureImageMaxFileBytes)
        return {QString(), QStringLiteral("20 MB'tan büyük")};
    QFile file(canonical);
    if (!file.open(QIODevice::ReadOnly))
        return {QString(), QStringLiteral("okunamadı")};
    const QByteArray bytes = file.read(kSignatureImageMaxFileBytes + 1);
    if (signatureImageMime(bytes).isEmpty())
        return {QString(), QStringLiteral("görsel değil")};
    try {
        const std::optional<SignatureImage> image =
            shrinkSignatureImageSync(bytes, kSignatureBannerMaxWidth, kSignatureBannerMaxBytes);
        if (!image)
            return {QString(), QStringLiteral("okunamadı")};
        return {signatureImageDataUri(*image), QString()};
    } catch (const std::exception &e) {
        return {QString(), failureText(e)};
    }
}

// The value of the src attribute inside one tag's text (from after "<img" to before its ">"):
// its start and length, its quote (none for an unquoted value). One pass, no backtracking.
struct Source {
    qsizetype start = -1;
    qsizetype length = 0;
    bool quoted = true;
};

Source sourceIn(QStringView tag)
{
    Source out;
    for (qsizetype i = 0; i + 3 <= tag.size(); ++i) {
        const QChar c = tag.at(i);
        if (c == u'"' || c == u'\'') { // another attribute's quoted value
            const qsizetype end = tag.indexOf(c, i + 1);
            if (end < 0)
                return out;
            i = end;
            continue;
        }
        if (!(i > 0 && tag.at(i - 1).isSpace()) || tag.mid(i, 3).compare(u"src", Qt::CaseInsensitive) != 0)
            continue;
        qsizetype at = i + 3;
        while (at < tag.size() && tag.at(at).isSpace())
            ++at;
        if (at >= tag.size() || tag.at(at) != u'=')
            continue; // "srcset", a bare "src"
        ++at;
        while (at < tag.size() && tag.at(at).isSpace())
            ++at;
        if (at >= tag.size())
            return out;
        const QChar quote = tag.at(at);
        if (quote == u'"' || quote == u'\'') {
            const qsizetype end = tag.indexOf(quote, at + 1);
            if (end < 0)
                return out;
            return {at + 1, end - at - 1, true};
        }
        qsizetype end = at;
        while (end < tag.size() && !tag.at(end).isSpace())
            ++end;
        return {at, end - at, false};
    }
    return out;
}

} // namespace
} // namespace sigpictures

SignatureFilePictures embedSignatureFilePictures(const QString &html, const QString &folder)
{
    using namespace sigpictures;
    SignatureFilePictures out;
    const QDir dir(folder);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty()) {
        out.html = html;
        return out;
    }
    const QString root = canonicalFolder.endsWith(u'/') ? canonicalFolder : canonicalFolder + u'/';
    QHash<QString, Taken> done; // one read per file, however often it is shown
    QString result;
    qsizetype copied = 0;
    for (qsizetype open = html.indexOf(QLatin1String("<img"), 0, Qt::CaseInsensitive); open >= 0;) {
        const qsizetype close = html.indexOf(u'>', open + 4);
        if (close < 0)
            break; // no tag ends after it: nothing more to read
        const QStringView tag = QStringView(html).mid(open + 4, close - open - 4);
        const Source src = tag.isEmpty() || tag.front().isSpace() ? sourceIn(tag) : Source{};
        const qsizetype next = html.indexOf(QLatin1String("<img"), close, Qt::CaseInsensitive);
        if (src.start < 0) {
            open = next;
            continue;
        }
        const QString address = addressOf(tag.mid(src.start, src.length).toString());
        if (isLocalRelative(address)) {
            if (!done.contains(address)) {
                Taken taken = done.size() >= kSignatureFileMaxPictures
                                  ? Taken{QString(), QStringLiteral("en fazla %1 görsel").arg(kSignatureFileMaxPictures)}
                                  : take(address, dir, root);
                if (taken.dataUri.isEmpty())
                    out.missed << QFileInfo(address).fileName() + QStringLiteral(" (") + taken.why + u')';
                else
                    ++out.embedded;
                done.insert(address, std::move(taken));
            }
            if (const QString &uri = done.value(address).dataUri; !uri.isEmpty()) {
                const qsizetype valueAt = open + 4 + src.start;
                result += QStringView(html).mid(copied, valueAt - copied);
                result += src.quoted ? uri : u'"' + uri + u'"';
                copied = valueAt + src.length;
            }
        }
        open = next;
    }
    result += QStringView(html).mid(copied);
    out.html = result;
    return out;
}
