#pragma once
#include "core/export.h"

#include <QString>

// The text cut to at most maxUnits UTF-16 code units. A surrogate pair is never split: when the
// cut would keep only its high half, that half goes too. Every length limit goes through this.
TOLVI_EXPORT QString clipUtf16(const QString &text, qsizetype maxUnits);

// The text as it is when it holds at most maxUnits units, else cut by clipUtf16 and marked with "…".
TOLVI_EXPORT QString clipMarked(const QString &text, qsizetype maxUnits);

// A time (milliseconds since the epoch) as local ISO-8601 with milliseconds and no offset, as the
// AI is shown dates: "2025-03-03T12:00:00.000".
TOLVI_EXPORT QString localIsoText(qint64 ms);
