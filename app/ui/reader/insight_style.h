#pragma once

#include "core/export.h"

#include "ui/theme/theme.h"

#include <QString>
#include <optional>

class QWidget;

// The style sheet of the insight card and the translation bar: the card's frame, the outlined
// chips (property chip=true on a frame or tool button), result tiles (role=tile) and the bar
// (objectName translation-bar), all in the theme's colours.
TOLVI_EXPORT QString insightStyleSheet(const Theme &theme);

// Gives widget that style sheet when its theme's brightness differs from styled (then updated);
// true when it did.
TOLVI_EXPORT bool applyInsightStyle(QWidget *widget, std::optional<Brightness> &styled);
