#pragma once
#include "core/export.h"

#include <QString>
#include <QtGlobal>

// A message beyond what the IMAP client reads in one answer (imap::Limits) is stored with this
// note as its body; the parts its structure lists still download, in ranges of kRangeBytes.
inline constexpr qint64 kRangeBytes = 8LL * 1024 * 1024;
TOLVI_EXPORT QString tooLargeNote();
