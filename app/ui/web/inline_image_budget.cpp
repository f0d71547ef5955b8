#include "ui/web/inline_image_budget.h"

#include "render/mail_html_normalizer.h"
#include "ui/mail_view/mail_image.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <optional>

namespace mailweb {

namespace {

enum class Attribute { src, width, height, alt };

// An attribute's value as the serialiser wrote it (in double quotes, & and " escaped).
QString attributeOf(const QString &tag, Attribute name)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("\\ssrc=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("\\swidth=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("\\sheight=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("\\salt=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption),
    };
    const QRegularExpressionMatch m = patterns[int(name)].match(tag);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString unescaped(QString value)
{
    return value.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
}

bool isInlineSource(const QString &source)
{
    return source.startsWith(u"data:", Qt::CaseInsensitive) || source.startsWith(u"cid:", Qt::CaseInsensitive);
}

// The bytes an inline source stands for; nothing for a cid: part the mail has not (its request
// fails, at no cost) or a data: address that is no image.
std::optional<QByteArray> bytesOf(const QString &source, const InlineImages &inlineImages)
{
    if (source.startsWith(u"data:", Qt::CaseInsensitive))
        return mailimage::dataUrlImageBytes(source);
    // As the scheme handler reads it: the content id after the scheme, decoded and trimmed.
    const QString id = QUrl::fromPercentEncoding(source.mid(4).toUtf8()).trimmed();
    const auto it = inlineImages.constFind(id);
    if (it == inlineImages.cend())
        return std::nullopt;
    return it->bytes;
}

std::optional<int> declared(const QString &tag, Attribute name)
{
    bool ok = false;
    const int value = attributeOf(tag, name).trimmed().toInt(&ok);
    return ok && value > 0 ? std::optional(value) : std::nullopt;
}

// The grey box of a blocked image, written as the normaliser writes it (the page makes a box
// with the alt text of it): the declared or natural size, fitted into the placeholder's limits.
QString placeholder(const QString &tag, std::optional<QSize> natural)
{
    const std::optional<int> w = declared(tag, Attribute::width);
    const std::optional<int> h = declared(tag, Attribute::height);
    QSize size(120, 36);
    if (w && h)
        size = QSize(*w, *h);
    else if (natural && (w || h))
        size = w ? QSize(*w, int(qint64(*w) * natural->height() / natural->width()))
                 : QSize(int(qint64(*h) * natural->width() / natural->height()), *h);
    else if (natural)
        size = *natural;
    else if (w || h)
        size = QSize(w.value_or(120), h.value_or(int(w.value_or(120) * 0.3)));
    if (size.width() > kPlaceholderWidth || size.height() > kPlaceholderHeight)
        size = size.scaled(kPlaceholderWidth, kPlaceholderHeight, Qt::KeepAspectRatio);
    size = size.expandedTo(QSize(1, 1));
    const QString alt = attributeOf(tag, Attribute::alt).trimmed();
    return QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"\" style=\"max-width:100%\"%4>")
        .arg(mailhtml::blockedImageSource())
        .arg(size.width())
        .arg(size.height())
        .arg(alt.isEmpty() ? QString() : QStringLiteral(" title=\"%1\"").arg(alt));
}

} // namespace

bool hasInlineImages(const QString &normalizedBody)
{
    return normalizedBody.contains(QLatin1String(" src=\"data:"), Qt::CaseInsensitive)
        || normalizedBody.contains(QLatin1String(" src=\"cid:"), Qt::CaseInsensitive);
}

QString budgetInlineImages(const QString &normalizedBody, const InlineImages &inlineImages)
{
    if (!hasInlineImages(normalizedBody))
        return normalizedBody;
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    struct Decision {
        bool admitted = true;
        std::optional<QSize> natural;
    };
    // By source as written: the engine decodes one source once, however often it is shown.
    QHash<QString, Decision> decided;
    qint64 left = kMaxMailPixels;
    QString out;
    qsizetype last = 0;
    for (auto it = img.globalMatch(normalizedBody); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString tag = m.captured(0);
        const QString source = unescaped(attributeOf(tag, Attribute::src));
        if (!isInlineSource(source) || source == mailhtml::blockedImageSource())
            continue;
        auto found = decided.constFind(source);
        if (found == decided.cend()) {
            Decision d;
            const std::optional<QByteArray> bytes = bytesOf(source, inlineImages);
            if (bytes) {
                d.natural = mailimage::headerSize(*bytes);
                const qint64 pixels = d.natural ? qint64(d.natural->width()) * d.natural->height() : -1;
                d.admitted = pixels >= 0 && pixels <= kMaxImagePixels && pixels <= left;
                if (d.admitted)
                    left -= pixels;
            }
            found = decided.insert(source, d);
        }
        if (found->admitted)
            continue;
        out += QStringView(normalizedBody).sliced(last, m.capturedStart() - last);
        out += placeholder(tag, found->natural);
        last = m.capturedEnd();
    }
    if (last == 0)
        return normalizedBody;
    out += QStringView(normalizedBody).sliced(last);
    return out;
}

} // namespace mailweb
