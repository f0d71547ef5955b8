#pragma once
#include "core/export.h"

#include <QString>

class QPushButton;
class QToolButton;
class QWidget;

// The buttons of the screens, made in one place.

// A tool button that shows only an icon: its stable key, the tooltip that is also its
// accessible name, and a 20-pixel icon. Size and cursor are the caller's.
TOLVI_EXPORT QToolButton *iconToolButton(const QString &key, const QString &tip, QWidget *parent);

// A push button with its stable key and its text (also its accessible name), of the style
// sheet's variant ("" for the filled one, "outlined", "text", …), with the glyph before the text
// in the colour its variant asks (none: no icon), following the theme.
TOLVI_EXPORT QPushButton *textButton(const QString &key, const QString &text, const QString &variant, const QString &glyph,
                                     QWidget *parent);
