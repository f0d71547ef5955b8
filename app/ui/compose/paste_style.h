#pragma once

#include <QHash>
#include <QString>
#include <optional>

// How pasted HTML's style values are read: the style map, colours and their neutral shades,
// alignment and the bottom margin that decides a blank line after a paragraph.
namespace paste_style {

using StyleMap = QHash<QString, QString>;

// "a: b; c: d" as keys and values, trimmed and lower-cased, "!important" dropped; a later key
// replaces an earlier one.
StyleMap styleMap(const QString &style);

// A CSS colour value as 0xRRGGBB: "#rrggbb", "#rgb", rgb()/rgba() (a mostly transparent one,
// alpha below 0.5, counts as none) or one of a few names; none for anything else.
std::optional<quint32> readColor(const QString &value);
// Black, white and greys that carry no meaning as a text colour, or as a background.
bool isNeutralText(quint32 rgb);
bool isNeutralBackground(quint32 rgb);
// The body's colour form: "#FF" and six upper-case digits.
QString editorColor(quint32 rgb);

// "center", "right" or "justify" from text-align, the align attribute or a center element;
// empty for anything else.
QString alignOf(const QString &tag, const QString &alignAttribute, const StyleMap &style);

// The bottom margin, from margin-bottom or the margin shorthand, is zero ("0", "0px", "0.0cm").
bool zeroBottomMargin(const StyleMap &style);

} // namespace paste_style
