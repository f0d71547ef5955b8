#include "ui/mail_view/html_preview.h"

namespace html_preview {

std::optional<QString> topOf(const QString &prepared)
{
    if (prepared.size() < kPreviewMinLength)
        return std::nullopt;
    const qsizetype body = prepared.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    const qsizetype cut = prepared.indexOf(u'<', std::max<qsizetype>(body, 0) + kPreviewBodyLength);
    if (cut < 0 || cut > prepared.size() / 2)
        return std::nullopt;
    return prepared.left(cut);
}

} // namespace html_preview
