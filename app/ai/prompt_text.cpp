/*
 * Prepares mail text and header fields for prompts by quoting lines that imitate a marker,
 * flattening line breaks and joining a name with an address.
 */
#include "ai/prompt_text.h"

#include "core/fold.h"

QString neutralizeMarkers(const QString &text, const QStringList &markers)
{
    QStringList folded;
    for (const QString &m : markers) {
        const QString f = foldText(m.trimmed());
        if (!f.isEmpty())
            folded << f;
    }
    // Blank markers were dropped above, since every line starts with an empty string and would be
    // quoted.
    if (folded.isEmpty())
        return text;
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        const QString f = foldText(line.trimmed());
        for (const QString &m : folded) {
            if (f.startsWith(m)) {
                line.prepend(QStringLiteral("> "));
                break;
            }
        }
    }
    return lines.join(u'\n');
}

QString oneLine(QString text)
{
    // The pair goes first, so a CRLF becomes one blank, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString addressLine(const QString &name, const QString &email)
{
    return name + QStringLiteral(" <") + email + u'>';
}
