/*
 * Cuts the leading part off a long HTML text, or gives nothing when the text is short or the cut
 * falls past its middle.
 */
#include "ui/mail_view/html_preview.h"

namespace html_preview {

std::optional<QString> topOf(const QString &html)
{
    if (html.size() < kPreviewMinLength)
        return std::nullopt;
    const qsizetype body = html.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    // Without a body tag indexOf gives -1, and counting starts at 0.
    const qsizetype cut = html.indexOf(u'<', std::max<qsizetype>(body, 0) + kPreviewBodyLength);
    if (cut < 0 || cut > html.size() / 2)
        return std::nullopt;
    return html.left(cut);
}

} // namespace html_preview
