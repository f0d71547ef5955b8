/*
 * Reduces pasted text to a bare password: separators go first, so length and alphabet are judged
 * on what remains.
 */
#include "auth/app_password.h"

namespace {

constexpr int kAppPasswordLength = 16;

bool isSeparator(QChar c)
{
    return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x200B) || c == QLatin1Char('-');
}

} // namespace

std::optional<QString> normalizeGoogleAppPassword(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if (!isSeparator(c))
            kept += c;
    }
    kept = kept.toLower();
    if (kept.size() != kAppPasswordLength)
        return std::nullopt;
    for (const QChar c : kept) {
        // Letters outside a to z, such as ş, survive lower-casing and are refused here.
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            return std::nullopt;
    }
    return kept;
}
