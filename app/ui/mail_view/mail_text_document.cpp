/*
 * Answers Qt's requests for a mail's images while holding them to one pixel budget. A request runs
 * from loadResource to served, which tries what is decoded, refused or pending before it hands the
 * mail's own bytes to admit or signals a remote address. Results return through addDecodedImage
 * and addRemoteImage. pixels_ covers room held for images still to come as well as images kept, so
 * an entry leaving pending_ or remotePending_ without its image must give its pixels back. The
 * maps are keyed by the fully encoded URL text.
 */
#include "ui/mail_view/mail_text_document.h"

#include "ui/mail_view/mail_image.h"

#include <QTextBlock>
#include <QTextCursor>

namespace {

QImage nothing()
{
    static const QImage empty = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }();
    return empty;
}

// What an image being decoded shows meanwhile: the grey of the mail's image placeholders.
QImage placeholder()
{
    static const QImage grey = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(QColor(238, 240, 243));
        return image;
    }();
    return grey;
}

} // namespace

MailTextDocument::MailTextDocument(QObject *parent) : QTextDocument(parent) {}

void MailTextDocument::setInlineImages(InlineImages images)
{
    inline_ = std::move(images);
}

void MailTextDocument::setRemoteAllowed(bool allowed)
{
    remoteAllowed_ = allowed;
}

bool MailTextDocument::reserveRemote(const QUrl &url, QSize size)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    // A repeated reservation replaces the earlier one instead of adding to it.
    releaseRemote(url);
    // Widened before multiplying: a header may claim 65536 x 65536, which overflows an int.
    const qint64 pixels = qint64(size.width()) * size.height();
    // An exact fit is admitted: two images of 4096 x 4096 use up the 33,554,432 pixels, and the
    // next one is refused.
    if (size.isEmpty() || pixels_ + pixels > kMaxDecodedPixels) {
        refusedDecode_.insert(key);
        return false;
    }
    pixels_ += pixels;
    remotePending_.insert(key, pixels);
    return true;
}

void MailTextDocument::releaseRemote(const QUrl &url)
{
    if (const auto it = remotePending_.constFind(url.toString(QUrl::FullyEncoded)); it != remotePending_.constEnd()) {
        pixels_ -= *it;
        remotePending_.erase(it);
    }
}

void MailTextDocument::addRemoteImage(const QUrl &url, const QImage &image)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    // The reservation goes back before keep counts the real image, or its pixels would weigh twice
    // against the limit.
    releaseRemote(url);
    if (keep(key, image))
        remote_.insert(key, image);
}

void MailTextDocument::addDecodedImage(const QUrl &url, const QImage &image)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    const auto it = pending_.constFind(key);
    // No longer pending, as after resetImages: the late result is dropped, and pixels_ stays
    // untouched because no room is held for it.
    if (it == pending_.constEnd())
        return;
    const qint64 kept = *it;
    pending_.erase(it);
    // An image larger than the room its header earned is refused like a null one. On success
    // nothing is added to pixels_, since admit has already counted it.
    if (image.isNull() || qint64(image.width()) * image.height() > kept) {
        pixels_ -= kept;
        refusedDecode_.insert(key);
        addResource(QTextDocument::ImageResource, url, nothing());
        return;
    }
    decoded_.insert(key, image);
    own_.insert(key, image);
    // Replaces the placeholder that loadResource stored under this name; otherwise the document
    // would go on serving the grey.
    addResource(QTextDocument::ImageResource, url, image);
}

void MailTextDocument::addOwnImage(const QString &source, const QImage &image)
{
    // Once kept, the image is found in decoded_ by served, which then never reaches admit for it.
    if (keep(source, image))
        own_.insert(source, image);
}

void MailTextDocument::resetImages()
{
    decoded_.clear();
    own_.clear();
    pending_.clear();
    remotePending_.clear();
    refusedDecode_.clear();
    remote_.clear();
    wanted_.clear();
    wantedOrder_.clear();
    // Goes with the clearing above: the count must not outlive the entries it stands for. inline_
    // and remoteAllowed_ keep their values.
    pixels_ = 0;
}

std::optional<QImage> MailTextDocument::keep(const QString &key, QImage image)
{
    const qint64 pixels = qint64(image.width()) * image.height();
    if (image.isNull() || pixels_ + pixels > kMaxDecodedPixels) {
        refusedDecode_.insert(key);
        return std::nullopt;
    }
    pixels_ += pixels;
    decoded_.insert(key, image);
    return image;
}

std::optional<QImage> MailTextDocument::admit(const QString &key, const QUrl &url, const QByteArray &bytes)
{
    const std::optional<QSize> size = mailimage::size(bytes);
    const qint64 pixels = size ? qint64(size->width()) * size->height() : 0;
    if (!size || pixels_ + pixels > kMaxDecodedPixels) {
        refusedDecode_.insert(key);
        return std::nullopt;
    }
    pixels_ += pixels;
    if (decodeElsewhere_) {
        // Entered before the signal, because addDecodedImage accepts only keys it finds here.
        pending_.insert(key, pixels);
        Q_EMIT decodeWanted(url, bytes);
        return placeholder();
    }
    const QImage image = mailimage::decode(bytes);
    if (image.isNull()) {
        pixels_ -= pixels;
        refusedDecode_.insert(key);
        return std::nullopt;
    }
    decoded_.insert(key, image);
    own_.insert(key, image);
    return image;
}

std::optional<QImage> MailTextDocument::served(const QUrl &url)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    if (const auto it = decoded_.constFind(key); it != decoded_.constEnd())
        return *it;
    // A refused image ends here, so that a new layout does not size or decode its bytes again.
    if (refusedDecode_.contains(key))
        return std::nullopt;
    if (pending_.contains(key))
        return placeholder();
    const QString scheme = url.scheme().toLower();
    if (scheme == u"data") {
        const std::optional<QByteArray> bytes = mailimage::dataUrlImageBytes(key);
        if (!bytes)
            return std::nullopt;
        return admit(key, url, *bytes);
    }
    if (scheme == u"cid") {
        // Looked up by the decoded path: cid:logo%40mail finds the part logo@mail.
        const auto it = inline_.constFind(url.path(QUrl::FullyDecoded).trimmed());
        if (it == inline_.constEnd())
            return std::nullopt;
        return admit(key, url, it->bytes);
    }
    // The first request signals the address and still answers nothing; the image is served once
    // addRemoteImage has put it in decoded_.
    if ((scheme == u"http" || scheme == u"https") && remoteAllowed_ && !wanted_.contains(url)) {
        wanted_.insert(url);
        wantedOrder_.append(url);
        Q_EMIT remoteImageWanted(url);
    }
    return std::nullopt;
}

QVariant MailTextDocument::loadResource(int type, const QUrl &name)
{
    // Never QTextDocument::loadResource: it reads local files.
    if (type != QTextDocument::ImageResource)
        return QString();
    const std::optional<QImage> image = served(name);
    // A refusal is not stored as a resource, so a later request for the name comes back here and
    // can find a remote image that has arrived meanwhile.
    if (!image)
        return nothing();
    addResource(type, name, *image);
    return *image;
}

namespace {

bool holdsImage(const QTextBlock &block)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isImageFormat())
            return true;
    }
    return false;
}

} // namespace

void MailTextDocument::applyLineHeight(qreal lineHeight)
{
    // Qt takes proportional heights in percent: 1.45 becomes 145.
    const qreal height = lineHeight * 100;
    QTextCursor cursor(this);
    cursor.beginEditBlock();
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        const auto type = QTextBlockFormat::LineHeightTypes(block.blockFormat().lineHeightType());
        QTextBlockFormat format;
        if (holdsImage(block)) {
            // Only a proportional height is undone on an image's line; a fixed or minimum height
            // set by the mail stays.
            if (type != QTextBlockFormat::ProportionalHeight)
                continue;
            format.setLineHeight(100, QTextBlockFormat::SingleHeight);
        } else if (type == QTextBlockFormat::SingleHeight) {
            format.setLineHeight(height, QTextBlockFormat::ProportionalHeight);
        } else {
            continue;
        }
        cursor.setPosition(block.position());
        // Merged rather than set, so the block's margins, alignment and other properties survive.
        cursor.mergeBlockFormat(format);
    }
    cursor.endEditBlock();
}
