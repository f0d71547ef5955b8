#pragma once
#include "core/export.h"

#include <QString>

class QToolButton;
class QWidget;

// A tool button that shows only an icon: its stable key, the tooltip that is also its
// accessible name, and a 20-pixel icon. Size and cursor are the caller's.
TOLVI_EXPORT QToolButton *iconToolButton(const QString &key, const QString &tip, QWidget *parent);
