#include "mail/recipient.h"

#include "net/mail_address.h"

#include <QRegularExpression>

#include <algorithm>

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
    if (name.size() > 1 && name.startsWith(u'"') && name.endsWith(u'"')) {
        // A quoted string: a backslash stands before a quote or a backslash of the name.
        const QString inner = name.mid(1, name.size() - 2);
        name.clear();
        for (qsizetype i = 0; i < inner.size(); ++i) {
            if (inner.at(i) == u'\\' && i + 1 < inner.size())
                ++i;
            name += inner.at(i);
        }
        name = name.trimmed();
    }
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
    bool escaped = false; // the character after a backslash inside quotes is the name's own
    for (const QChar c : text) {
        if (escaped) {
            escaped = false;
        } else if (inQuotes && c == u'\\') {
            escaped = true;
        } else if (c == u'"') {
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

QList<Recipient> Recipient::parseStored(const QString &text)
{
    // A piece is whole once it ends in "<…>" or is a bare address; a name cut at an unquoted
    // comma waits for the rest of it.
    const auto whole = [](const QString &piece) {
        const QString t = piece.trimmed();
        return t.endsWith(u'>') || (!t.contains(u'<') && t.contains(u'@'));
    };
    QList<Recipient> out;
    QString pending;
    bool open = false;
    for (const QString &part : split(text)) {
        pending = open ? pending + u',' + part : part;
        open = !whole(pending);
        if (open)
            continue;
        if (!pending.trimmed().isEmpty())
            out.append(parse(pending));
        pending.clear();
    }
    if (!pending.trimmed().isEmpty())
        out.append(parse(pending));
    return out;
}

QString Recipient::listText(const QList<Recipient> &recipients)
{
    QStringList parts;
    for (const Recipient &r : recipients)
        parts << r.address();
    return parts.join(QStringLiteral(", "));
}

QString Recipient::address() const
{
    const QString cleaned = name.simplified();
    if (cleaned.isEmpty())
        return email;
    // A name with one of the specials of RFC 5322 is a quoted string, its quotes and
    // backslashes escaped.
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    if (std::none_of(cleaned.cbegin(), cleaned.cend(), [](QChar c) { return specials.contains(c); }))
        return cleaned + QStringLiteral(" <") + email + u'>';
    QString quoted = QStringLiteral("\"");
    for (const QChar c : cleaned) {
        if (c == u'"' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + QStringLiteral("\" <") + email + u'>';
}

bool Recipient::valid() const
{
    return net::plausibleMailAddress(email);
}
