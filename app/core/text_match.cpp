#include "core/text_match.h"

QString lowerForMatch(const QString &text)
{
    const QString lowered = text.toLower();
    QString out;
    out.reserve(lowered.size());
    for (const QChar c : lowered) {
        // The combining dot above that "İ" leaves behind, or that a decomposed "İ" carries;
        // on other letters it stays, so "İ" is the only letter whose lowering shrinks.
        if (c.unicode() == 0x0307 && out.endsWith(u'i'))
            continue;
        out.append(c.unicode() == 0x0131 ? QChar(u'i') : c); // "ı"
    }
    return out;
}

std::string lowerForMatchUtf8(std::string_view text)
{
    // Addresses and most names are ASCII: lower those bytes without leaving UTF-8.
    std::string out(text);
    for (char &b : out) {
        if (static_cast<unsigned char>(b) >= 0x80)
            return lowerForMatch(QString::fromUtf8(text.data(), qsizetype(text.size()))).toStdString();
        if (b >= 'A' && b <= 'Z')
            b = char(b + ('a' - 'A'));
    }
    return out;
}

QString escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

QString likeContains(const QString &text)
{
    return QStringLiteral("%") + escapeLike(lowerForMatch(text.trimmed())) + QStringLiteral("%");
}
