#pragma once
#include "core/export.h"
#include "core/json_fwd.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// JSON that keeps its key order (`Json`, core/json_fwd.h): request bodies and stored documents
// are written in the documented order, so QJsonObject (which sorts keys) is not used for them.

namespace json {

// How deep arrays and objects may nest in a value the helpers read or write: reading and
// writing a value recurse once per level, so a deeper one (outside text can nest a value as
// deep as its length) is refused like a value of the wrong type.
inline constexpr int kMaxDepth = 256;

// Parses text; nothing when it is not JSON or nests deeper than kMaxDepth.
TOLVI_EXPORT std::optional<Json> parse(const QString &text);
TOLVI_EXPORT std::optional<Json> parse(const QByteArray &utf8);

// Compact JSON text (UTF-8 kept as is, invalid UTF-8 replaced).
TOLVI_EXPORT QString dump(const Json &value);
TOLVI_EXPORT QByteArray dumpUtf8(const Json &value);

TOLVI_EXPORT Json fromQString(const QString &text);

// Any JSON value as text: strings as they are, numbers in decimal, booleans as true/false,
// arrays and objects as their JSON text; null, a missing value and a value nested deeper than
// kMaxDepth give the fallback.
TOLVI_EXPORT QString toText(const Json &value, const QString &fallback = QStringLiteral(""));
// The text under key of an object, or the fallback when the key is missing or null.
TOLVI_EXPORT QString text(const Json &object, const char *key, const QString &fallback = QStringLiteral(""));

// A JSON number as a 64-bit integer: fractions truncated toward zero, values beyond the
// 64-bit range clamped to its ends. Nothing for a value that is not a number.
TOLVI_EXPORT std::optional<qint64> toInt64(const Json &value);
// True only for the JSON value true under key.
TOLVI_EXPORT bool isTrue(const Json &object, const char *key);

} // namespace json
