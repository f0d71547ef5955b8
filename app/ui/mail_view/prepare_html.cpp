#include "ui/mail_view/prepare_html.h"

#include <QRegularExpression>

namespace {

// Replaces every match of re in text by what make returns for it.
template <typename Make>
QString replaceAll(const QString &text, const QRegularExpression &re, Make make)
{
    QString out;
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).sliced(last, m.capturedStart() - last);
        out += make(m);
        last = m.capturedEnd();
    }
    if (last == 0)
        return text;
    out += QStringView(text).sliced(last);
    return out;
}

} // namespace

PreparedHtml prepareHtml(const QString &html, const InlineImages &inlineImages, bool allowRemote)
{
    static const QRegularExpression cid(QStringLiteral("(src\\s*=\\s*[\"'])cid:([^\"']+)([\"'])"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression remoteImage(
        QStringLiteral("(<img(?![A-Za-z0-9_])[^>]*?)\\ssrc\\s*=\\s*([\"'])https?://"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression remotePicture(QStringLiteral("url\\(\\s*\"?https?://"),
                                                  QRegularExpression::CaseInsensitiveOption);

    PreparedHtml out;
    out.html = replaceAll(html, cid, [&inlineImages](const QRegularExpressionMatch &m) {
        const auto image = inlineImages.constFind(m.captured(2).trimmed());
        if (image == inlineImages.constEnd())
            return m.captured(1) + m.captured(3);
        return m.captured(1) + QLatin1String("data:") + image->mime + QLatin1String(";base64,")
               + QString::fromLatin1(image->bytes.toBase64()) + m.captured(3);
    });
    if (allowRemote)
        return out;

    out.html = replaceAll(out.html, remoteImage, [&out](const QRegularExpressionMatch &m) {
        ++out.blocked;
        return m.captured(1) + QLatin1String(" data-blocked-src=") + m.captured(2) + QLatin1String("https://");
    });
    out.html.replace(remotePicture, QStringLiteral("url(about:blank#"));
    return out;
}
