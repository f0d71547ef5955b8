#pragma once
#include "core/export.h"

#include <QColor>

class QWidget;
struct Theme;

// Colours with a meaning, in the theme in force at the calling widget (a dialog follows its
// window).

// Flagged mail, awaiting a reply, warnings.
TOLVI_EXPORT QColor flagColor(const QWidget *context);
// Completed steps.
TOLVI_EXPORT QColor successColor(const QWidget *context);
// Importance: the theme's error colour.
TOLVI_EXPORT QColor dangerColor(const QWidget *context);

// The same colours in a given theme (for the style sheet generated from it).
TOLVI_EXPORT QColor flagColor(const Theme &theme);
TOLVI_EXPORT QColor successColor(const Theme &theme);
