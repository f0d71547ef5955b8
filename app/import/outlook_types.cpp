/*
 * Adds up a store's folder counts and picks its owner address from two candidate strings.
 */
#include "import/outlook_types.h"

#include <QRegularExpression>

qint64 OutlookStore::total() const
{
    qint64 sum = 0;
    for (const OutlookFolder &f : folders)
        sum += f.count;
    return sum;
}

QString OutlookStore::ownerOf(const QString &email, const QString &name)
{
    // A dot is needed after the "@", so "Ali Veli" and "ali@host" both fail.
    static const QRegularExpression address(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    for (const QString &candidate : {email.trimmed(), name.trimmed()}) {
        if (address.match(candidate).hasMatch())
            return candidate.toLower();
    }
    return {};
}
