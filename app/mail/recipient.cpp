#include "mail/recipient.h"

#include "net/mail_address.h"

#include <QRegularExpression>

Recipient Recipient::parse(const QString &text)
{
    // The first group is greedy and stops at line breaks, so the last bracketed address at the end
    // of the line is taken. The pattern is anchored, and each "<" can only be followed up to the
    // next bracket, so matching stays linear.
    static const QRegularExpression pattern(QStringLiteral("^([^\\r\\n]*)<([^<>]*)>\\s*$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch m = pattern.match(trimmed);
    if (!m.hasMatch())
        return Recipient{QStringLiteral(""), trimmed};

    QString name = m.captured(1).trimmed();
    if (name.size() > 1 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2).trimmed();
    const QString email = m.captured(2).trimmed();
    if (name.toLower() == email.toLower())
        name = QStringLiteral("");
    return Recipient{name, email};
}

QStringList Recipient::split(const QString &text, LineBreaks breaks)
{
    const bool atBreaks = breaks == LineBreaks::separate;
    QStringList parts;
    QString buffer;
    bool inQuotes = false;
    bool inBrackets = false;
    for (const QChar c : text) {
        if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && c == u'<') {
            inBrackets = true;
        } else if (!inQuotes && c == u'>') {
            inBrackets = false;
        } else if (!inQuotes && !inBrackets && (c == u',' || c == u';' || (atBreaks && (c == u'\n' || c == u'\r')))) {
            parts.append(buffer);
            buffer.clear();
            continue;
        }
        buffer.append(c);
    }
    parts.append(buffer);
    return parts;
}

QList<Recipient> Recipient::parseList(const QString &text)
{
    QList<Recipient> out;
    for (const QString &part : split(text)) {
        if (!part.trimmed().isEmpty())
            out.append(parse(part));
    }
    return out;
}

QString Recipient::address() const
{
    QString cleaned = name;
    for (QChar &c : cleaned) {
        if (c == u',' || c == u';' || c == u'<' || c == u'>' || c == u'"')
            c = u' ';
    }
    cleaned = cleaned.simplified();
    if (cleaned.isEmpty())
        return email;
    return cleaned + QStringLiteral(" <") + email + u'>';
}

bool Recipient::valid() const
{
    return net::plausibleMailAddress(email);
}
