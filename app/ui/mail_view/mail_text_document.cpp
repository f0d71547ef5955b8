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

void MailTextDocument::addRemoteImage(const QUrl &url, const QImage &image)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    if (keep(key, image))
        remote_.insert(key, image);
}

void MailTextDocument::resetImages()
{
    decoded_.clear();
    refusedDecode_.clear();
    remote_.clear();
    wanted_.clear();
    wantedOrder_.clear();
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

std::optional<QImage> MailTextDocument::served(const QUrl &url)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    if (const auto it = decoded_.constFind(key); it != decoded_.constEnd())
        return *it;
    if (refusedDecode_.contains(key))
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"data") {
        const std::optional<QByteArray> bytes = mailimage::dataUrlImageBytes(key);
        if (!bytes)
            return std::nullopt;
        return keep(key, mailimage::decode(*bytes));
    }
    if (scheme == u"cid") {
        const auto it = inline_.constFind(url.path(QUrl::FullyDecoded).trimmed());
        if (it == inline_.constEnd())
            return std::nullopt;
        return keep(key, mailimage::decode(it->bytes));
    }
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
    const qreal height = lineHeight * 100;
    QTextCursor cursor(this);
    cursor.beginEditBlock();
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        const auto type = QTextBlockFormat::LineHeightTypes(block.blockFormat().lineHeightType());
        QTextBlockFormat format;
        if (holdsImage(block)) {
            if (type != QTextBlockFormat::ProportionalHeight)
                continue;
            format.setLineHeight(100, QTextBlockFormat::SingleHeight);
        } else if (type == QTextBlockFormat::SingleHeight) {
            format.setLineHeight(height, QTextBlockFormat::ProportionalHeight);
        } else {
            continue;
        }
        cursor.setPosition(block.position());
        cursor.mergeBlockFormat(format);
    }
    cursor.endEditBlock();
}
