#pragma once
#include "core/export.h"
#include "core/json_fwd.h"

#include <QString>
#include <optional>

// The JSON value in a model's answer: the content of its first fenced block (``` or ```json)
// when it has one, else the whole trimmed text; failing that the span from the first "[" to the
// last "]", then from the first "{" to the last "}". Nothing when none of them parses.
TOLVI_EXPORT std::optional<Json> extractJson(const QString &text);
