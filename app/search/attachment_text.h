#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QString>

// Search text from the bytes of an attachment: plain and data formats, HTML, XML, Office Open
// XML and OpenDocument, PDF, RTF and attached mails. Pure functions without state, safe on
// any thread; every reader is linear in its input and bounded in what it holds.
namespace AttachmentText {

inline constexpr int kMaxChars = 204'800;     // one attachment's text
inline constexpr int kClipDefault = 409'600;  // a mail's whole attachment text

TOLVI_EXPORT bool supports(const QString &filename, const QString &mime);
// At most kMaxChars characters; '' for anything it cannot read. Never throws.
TOLVI_EXPORT QString extract(const QString &filename, const QString &mime, const QByteArray &bytes);
TOLVI_EXPORT QString clean(const QString &text);
TOLVI_EXPORT QString clip(const QString &text, int max = kClipDefault);
TOLVI_EXPORT QString xmlText(const QString &xml);
// The readers below may throw on malformed input; extract turns that into ''.
TOLVI_EXPORT QString office(const QString &extension, const QByteArray &bytes);
TOLVI_EXPORT QString rtf(const QString &text);
TOLVI_EXPORT QString eml(const QByteArray &bytes);
TOLVI_EXPORT QString pdf(const QByteArray &bytes);

// Exposed for tests.
TOLVI_EXPORT QString decodeText(const QByteArray &bytes);
TOLVI_EXPORT QString entities(const QString &text);
TOLVI_EXPORT QString natural(const QString &name);

} // namespace AttachmentText
