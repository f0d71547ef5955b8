#pragma once
#include "core/export.h"
#include "ui/mail_view/prepare_html.h"

#include <QString>

// The pixel budget of a mail's own images on the web engine: the engine decodes a data: or cid:
// picture whole, whatever size its header claims (a 1.5 MB PNG of 20000 x 20000 kept the one
// renderer busy for a minute at 3.4 GB, and every mail after it waited). So before a body goes
// into a page, each distinct data: or cid: source of its img elements is sized by its header
// alone (no decode) and admitted while it stays within kMaxImagePixels and the mail's images
// together within kMaxMailPixels; an image past either, or one whose header gives no size, is
// replaced with the grey placeholder of a blocked image (its declared size, fitted into
// kPlaceholderWidth x kPlaceholderHeight). Remote images have a budget of their own (the
// fetcher's). A pass over the body and a header read per image: on a pool, not the window's
// thread.
namespace mailweb {

inline constexpr qint64 kMaxImagePixels = 4096LL * 4096;
inline constexpr qint64 kMaxMailPixels = 2 * kMaxImagePixels;
inline constexpr int kPlaceholderWidth = 640;
inline constexpr int kPlaceholderHeight = 480;

// The normalised body with the images past the budget replaced; the images its cid: sources name.
TOLVI_EXPORT QString budgetInlineImages(const QString &normalizedBody, const InlineImages &inlineImages);

// Whether a normalised body has an img element with a data: or cid: source (a quick test, so
// that a body without one skips the pool).
TOLVI_EXPORT bool hasInlineImages(const QString &normalizedBody);

} // namespace mailweb
