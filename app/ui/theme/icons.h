#pragma once
#include "core/export.h"

#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>

class QPainter;
class QRectF;

// Every icon of the screens is a glyph of one packaged icon font (Material Icons), drawn by one
// QIconEngine in the colour asked for. Names are the stable keys the model and the screens use
// ("flag", "inbox", "handshake", …); an unknown name draws nothing.

// The font's codepoint for an icon name; 0 when the name is unknown.
TOLVI_EXPORT char32_t iconCodepoint(const QString &name);
// Draws the icon centred in rect, as large as the rect's shorter side.
TOLVI_EXPORT void paintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
// A QIcon of the glyph; disabled and selected modes are derived from color.
TOLVI_EXPORT QIcon themeIcon(const QString &name, const QColor &color);
// The icon of a button that shows its label beside it: the glyph at the left of the icon's
// size (iconBesideTextSize), the rest an even gap before the label (the style's own gap is two
// pixels, which lets the glyph touch the text).
inline constexpr int kIconTextGap = 6;
TOLVI_EXPORT QIcon themeIconBesideText(const QString &name, const QColor &color);
TOLVI_EXPORT QSize iconBesideTextSize(int glyph);
// The family name of the icon font, registered with the font database on first use.
TOLVI_EXPORT QString iconFontFamily();
