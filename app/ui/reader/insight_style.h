#pragma once

#include "core/export.h"

#include <QString>

struct Theme;

// The style sheet of the insight card and the translation bar: the card's frame, the outlined
// chips (property chip=true on a frame or tool button), result tiles (role=tile) and the bar
// (objectName translation-bar), all in the theme's colours.
TOLVI_EXPORT QString insightStyleSheet(const Theme &theme);
