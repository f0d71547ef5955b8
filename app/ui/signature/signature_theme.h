#pragma once
#include "core/export.h"

#include <functional>

class QWidget;
struct Theme;

// followTheme for a picture that changes while the widget lives (a button's glyph, a mark): the
// latest apply runs now and on each change of theme, and a widget keeps one follower however
// often its picture changes (followTheme adds one per call).
TOLVI_EXPORT void followThemeLatest(QWidget *widget, std::function<void(const Theme &)> apply);
