#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QString>
#include <optional>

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

// Bounds of the archive reader: an entry or a whole file never inflates past these, whatever
// sizes the archive declares, and only the first kMaxZipEntries entries are looked at.
inline constexpr qint64 kMaxEntryBytes = 32ll << 20;
inline constexpr qint64 kMaxArchiveBytes = 64ll << 20;
inline constexpr qint64 kMaxZipEntries = 10'000;

// The Office reader's text, and for spreadsheets the text its garbage check judges: the same
// text without the worksheets' cell values that are a single digit (shared-string indexes,
// small numbers, booleans), which would otherwise count as one-character words and could make
// a real sheet look like garbage. The values stay in `text`.
struct OfficeText {
    QString text;
    std::optional<QString> judged;
};
TOLVI_EXPORT OfficeText officeText(const QString &extension, const QByteArray &bytes);
// clean(text), but the garbage check counts the words of `judged`; when `judged` holds no word
// with a letter or digit, the words of the text itself are counted.
TOLVI_EXPORT QString clean(const QString &text, const QString &judged);

// Exposed for tests.
TOLVI_EXPORT QString decodeText(const QByteArray &bytes);
TOLVI_EXPORT QString entities(const QString &text);
TOLVI_EXPORT QString natural(const QString &name);

} // namespace AttachmentText
