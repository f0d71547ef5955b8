#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Header text of mail as it comes from servers and old mailers: RFC 2047 encoded words, named
// charsets and undeclared 8-bit bytes. Used for the IMAP body structure's file names and for the
// MIME headers of whole messages. Pure functions; linear in their input.
namespace imap {

// "%XX" escapes resolved (RFC 2231 parameter values); anything else kept as it is.
TOLVI_EXPORT QByteArray percentDecode(QByteArrayView text);

// Whether a charset name is one of the names of ISO-8859-1.
TOLVI_EXPORT bool isLatin1Charset(QByteArrayView name);

// The charset to decode bytes declared as charset with: Turkish text is often sent as
// ISO-8859-1 while it is windows-1254, which differs from it in the six letters ğ ı ş Ğ İ Ş
// (bytes F0 FD FE D0 DD DE, ð ý þ Ð Ý Þ in Latin-1). Bytes declared as ISO-8859-1 that hold any
// of them are windows-1254; any other declaration is returned as it is.
TOLVI_EXPORT QByteArray effectiveCharset(QByteArrayView declared, QByteArrayView bytes);

// Bytes in a named charset (effectiveCharset applied). An empty, unknown or failing charset
// falls back to UTF-8 when the bytes are valid UTF-8, else windows-1254.
TOLVI_EXPORT QString decodeCharset(QByteArrayView bytes, QByteArrayView charset);

// An unfolded header value with its encoded words resolved: adjacent words (only white space
// between them) of one charset are decoded as one byte sequence, so a character split between
// them survives; base64 without its final padding is accepted; a broken word stays as written
// and the words after it are still decoded. Undeclared 8-bit text is UTF-8, else windows-1254.
TOLVI_EXPORT QString decodeHeaderText(QByteArrayView raw);

// The same header value for a parser of structured fields (address lists): every run of
// adjacent encoded words becomes one well-formed UTF-8 base64 word holding what decodeHeaderText
// reads there; everything else is kept byte for byte.
TOLVI_EXPORT QByteArray normalizeEncodedWords(QByteArrayView raw);

} // namespace imap
