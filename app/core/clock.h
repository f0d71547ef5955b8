#pragma once
#include "core/export.h"

#include <QtGlobal>
#include <functional>

// Current time in milliseconds since the epoch. Injected wherever time is stamped or
// compared, so tests can hold or advance it.
using Clock = std::function<qint64()>;

TOLVI_EXPORT Clock systemClock();
