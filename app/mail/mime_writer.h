#pragma once
#include "core/export.h"
#include "mail/mime_message.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The pieces outgoing messages are written from, byte by byte (CRLF line ends). Every text may
// hold anything from outside: CR, LF and other controls never reach a header.
namespace mime_writer {

// One token of a header value and what separates it from the previous one: a blank, or a comma
// and a blank (between addresses). Folding only happens in front of a token, on that blank.
struct Token {
    QByteArray text;
    bool commaBefore = false;
};

// Controls, line and paragraph separators become blanks; trimmed.
TOLVI_EXPORT QString headerSafe(const QString &text);
TOLVI_EXPORT bool isPrintableAscii(const QString &text);
// "Name: value" folded at 78 columns, with its CRLF.
TOLVI_EXPORT QByteArray foldedHeader(const QByteArray &name, const QList<Token> &tokens);
// Unstructured text (Subject): plain words, or RFC 2047 Q-encoded words when it holds non-ASCII.
TOLVI_EXPORT QList<Token> unstructured(const QString &text);
// Addresses joined with ", "; display names as atoms, a quoted string or encoded words.
TOLVI_EXPORT QList<Token> addressList(const QList<MimeAddress> &list);
TOLVI_EXPORT QByteArray rfc5322Date(qint64 msecs);
// Message ids as blank-separated tokens, only printable ASCII kept.
TOLVI_EXPORT QList<Token> idTokens(const QString &ids);
// A text part: utf-8, 7bit when every line fits (ASCII, at most 998 octets), else quoted-printable.
TOLVI_EXPORT QByteArray textPart(const QString &text, const char *subtype);
// A base64 part with its RFC 2231 file name; a content id (without brackets) adds Content-ID.
TOLVI_EXPORT QByteArray attachmentPart(const OutgoingAttachment &attachment, const char *disposition = "attachment",
                                       const QByteArray &contentId = {});
// A multipart part (its Content-Type with a random boundary, then the parts).
TOLVI_EXPORT QByteArray multipartPart(const char *subtype, const QList<QByteArray> &parts);

} // namespace mime_writer
