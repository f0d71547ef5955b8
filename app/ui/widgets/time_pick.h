#pragma once

#include "core/export.h"

#include <QString>
#include <QTime>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

// A time of day picked inside the window of context, in 24-hour form and preset to preset: the
// time of "Tamam", none for "Vazgeç", Esc or a click beside the panel.
TOLVI_EXPORT QCoro::Task<std::optional<QTime>> pickTimeInWindow(QWidget *context, QString title, QTime preset);
