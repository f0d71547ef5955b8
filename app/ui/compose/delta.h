#pragma once
#include "core/export.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// The body's interchange form: a list of inserts, each a text with an optional map of attributes.
// Inline attributes ride on the text they format; the attributes of a line (block attributes)
// ride on the "\n" that ends it. A whole document ends with a "\n".
//
// Inline: "bold", "italic", "underline", "strike" (true), "link" (the address), "color" and
// "background" ("#AARRGGBB"), "size" (the font size in pixels, a whole number).
// Block: "align" ("center", "right", "justify"), "header" (1 to 3), "blockquote" (true), "list"
// ("ordered", "bullet"), "indent" (1 to 8).
using DeltaAttributes = QVariantMap;

struct DeltaOp {
    QString insert;
    DeltaAttributes attributes;
    bool operator==(const DeltaOp &) const = default;
};

using Delta = QList<DeltaOp>;

namespace delta {

inline constexpr int kMaxIndent = 8;
// The font sizes a document may carry; others are dropped on output.
inline constexpr int kMinSize = 8;
inline constexpr int kMaxSize = 72;

inline QString bold() { return QStringLiteral("bold"); }
inline QString italic() { return QStringLiteral("italic"); }
inline QString underline() { return QStringLiteral("underline"); }
inline QString strike() { return QStringLiteral("strike"); }
inline QString link() { return QStringLiteral("link"); }
inline QString color() { return QStringLiteral("color"); }
inline QString background() { return QStringLiteral("background"); }
inline QString size() { return QStringLiteral("size"); }
inline QString align() { return QStringLiteral("align"); }
inline QString header() { return QStringLiteral("header"); }
inline QString blockquote() { return QStringLiteral("blockquote"); }
inline QString list() { return QStringLiteral("list"); }
inline QString indent() { return QStringLiteral("indent"); }

// Appends an insert, joined with the last one when their attributes are equal; empty text adds
// nothing.
TOLVI_EXPORT void append(Delta &ops, const QString &text, const DeltaAttributes &attributes = {});
// The total length of the inserted texts.
TOLVI_EXPORT qsizetype length(const Delta &ops);
// Whether a link may stand in the body and go out in mail: an http, https, mailto or tel address
// that starts with its scheme (nothing hidden before it).
TOLVI_EXPORT bool isAllowedLink(const QString &link);

} // namespace delta
