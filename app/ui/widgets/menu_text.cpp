/*
 * Doubles ampersands in a copy, already doubled ones too: "A&&B" becomes "A&&&&B".
 */
#include "ui/widgets/menu_text.h"

QString plainMenuText(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}
