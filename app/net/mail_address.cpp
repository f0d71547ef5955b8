#include "net/mail_address.h"

#include <QRegularExpression>

namespace net {

bool plausibleMailAddress(const QString &email)
{
    // Possessive runs over characters that exclude "@" keep the match linear; the dot rule is
    // checked on the captured domain, where a pattern would have to backtrack over every dot.
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s<>,;\"]++@([^@\\s<>,;\"]++)\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = pattern.match(email);
    if (!m.hasMatch())
        return false;
    const QString domain = m.captured(1);
    const qsizetype dot = domain.indexOf(u'.', 1);
    return dot > 0 && dot < domain.size() - 1;
}

} // namespace net
