#pragma once
#include "export.h"

#include <QString>

// The text cut to at most maxUnits UTF-16 code units. A surrogate pair is never split: when the
// cut would keep only its high half, that half goes too. Every length limit goes through this.
TOLVI_EXPORT QString clipUtf16(const QString &text, qsizetype maxUnits);
