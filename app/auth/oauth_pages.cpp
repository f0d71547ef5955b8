/*
 * Builds the closing pages of a sign-in from one shared frame. Styles are inline and nothing else
 * is loaded, so a page displays fully even once the listener that served it has closed.
 */
#include "auth/oauth_pages.h"

namespace oauth {

namespace {

// body is inserted as markup, unescaped; callers must escape foreign text first.
QByteArray page(const QString &body)
{
    const QString head =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"tr\"><head><meta charset=\"utf-8\"><title>Tolvi Mail</title>"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<style>body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
                       "background:#f3f4f6;font-family:system-ui,-apple-system,'Segoe UI',sans-serif;color:#111827}"
                       ".card{background:#fff;border-radius:12px;padding:32px 40px;max-width:440px;text-align:center;"
                       "box-shadow:0 4px 24px rgba(0,0,0,.08)}h1{font-size:20px;margin:0 0 12px}p{margin:8px 0;"
                       "line-height:1.5}</style></head><body><div class=\"card\">");
    return (head + body + QStringLiteral("</div></body></html>\n")).toUtf8();
}

} // namespace

QByteArray successPage()
{
    return page(QStringLiteral("<h1>Hesap bağlandı</h1><p>Bu sekmeyi kapatıp Tolvi Mail'e dönebilirsiniz.</p>"));
}

QByteArray failPage(const QString &message)
{
    // Only the message is escaped, not the tags around it: "<b>" arrives as "&lt;b&gt;" and is
    // shown as text.
    return page(QStringLiteral("<h1>Bağlantı tamamlanamadı</h1><p>") + message.toHtmlEscaped() +
                QStringLiteral("</p><p>Tolvi Mail'e dönüp yeniden deneyin.</p>"));
}

} // namespace oauth
