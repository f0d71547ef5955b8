#pragma once
#include "export.h"

#include <QString>
#include <QStringView>

// Turkish-aware search folding: "İ" and "I" fold to "i", the text is lower-cased, the
// Turkish and circumflexed letters lose their marks and U+0307 is dropped. The stored
// search index and every query go through the same folding.
TOLVI_EXPORT QString foldText(QStringView text);
