/*
 * Computes an import's progress as a clamped fraction: 12 of 10 gives 1.0.
 */
#include "import/import_progress.h"

#include <algorithm>

std::optional<double> ImportProgress::fraction() const
{
    if (total < 1)
        return std::nullopt;
    return std::clamp(double(done) / double(total), 0.0, 1.0);
}
