#pragma once
#include "core/export.h"

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

// Turkish-aware search folding: "İ" and "I" fold to "i", the text is lower-cased, the
// Turkish and circumflexed letters lose their marks and U+0307 is dropped. The stored
// search index and every query go through the same folding.
TOLVI_EXPORT QString foldText(QStringView text);

// The same folding over UTF-8 text, for the SQL function the index triggers call. Bytes
// that are not valid UTF-8 are copied unchanged.
TOLVI_EXPORT std::string foldUtf8(std::string_view text);
