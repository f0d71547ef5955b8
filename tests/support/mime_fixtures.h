#pragma once
// Small helpers of the MIME tests.
#include "mail/mime_message.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// Fixtures are written with "\n"; mail on the wire has CRLF.
inline QByteArray crlf(const char *text)
{
    QByteArray raw(text);
    raw.replace("\n", "\r\n");
    return raw;
}

// The parsed message; a fixture that does not parse ends the test program.
inline MimeMessage parsed(const QByteArray &raw)
{
    const std::optional<MimeMessage> message = MimeMessage::parse(raw);
    if (!message)
        qFatal("fixture does not parse");
    return *message;
}

// "1=text/plain 2=image/png …": each part's IMAP section number and type.
inline QString sectionsOf(const MimeMessage &message)
{
    QStringList out;
    for (const MimePart &part : message.parts())
        out << part.section + u'=' + part.mime;
    return out.join(u' ');
}
