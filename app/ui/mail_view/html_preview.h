#pragma once

#include "core/export.h"

#include <QString>
#include <optional>

// The top of a large body (as the mail has it or prepared), shown while the whole is still being
// prepared and normalised: the head (style
// sheets included) and about kPreviewBodyLength characters of the body, cut before a tag. The
// parser closes what the cut leaves open, so the first screen of the preview is the first
// screen of the whole. None for a body below kPreviewMinLength, or one whose body starts too
// late to save much.
namespace html_preview {

constexpr qsizetype kPreviewMinLength = 48'000;
constexpr qsizetype kPreviewBodyLength = 12'000;

TOLVI_EXPORT std::optional<QString> topOf(const QString &html);

} // namespace html_preview
