#pragma once
#include "core/export.h"

#include <QString>
#include <functional>
#include <optional>

// Rewrites a received mail's HTML for the mail view: scripts, event handlers and comments go,
// every style sheet is folded into inline
// style attributes with a cascade of its own (specificity, source order, !important,
// presentational attributes), only the @media blocks of a wide screen count, the invisible
// preheaders and spacers of mail templates are hidden, positioning and other layout the view
// cannot honour is dropped, absolute units become pixels, wide fixed-width boxes become fluid,
// and the remote images that prepareHtml blocked become grey placeholders or disappear.
//
// A pure function: it may run on any thread. Hostile input is bounded: only the first
// kMaxInputLength UTF-16 units are read (the data: pictures of its attributes, set aside while
// it is read, not counted), the body's elements past kMaxElements (in document
// order) are dropped, and the style rules stop at the limits of render/mail_css.h and a fixed
// budget of selector matching.
//
// Output: the inner HTML of the body, inside a div that carries the body's style when it has
// one; the input unchanged when it has no body.
namespace mailhtml {

inline constexpr qsizetype kMaxInputLength = 2'000'000;
inline constexpr int kMaxElements = 20'000;
// Elements tested against selectors, summed over the rules of one mail.
inline constexpr long long kMaxSelectorWork = 20'000'000;

// The source of the grey placeholder that stands for a blocked image (a data: URL of one pixel).
TOLVI_EXPORT const QString &blockedImageSource();

} // namespace mailhtml

TOLVI_EXPORT QString normalizeMailHtml(const QString &html);
// The same for a view viewWidth pixels wide: its @media conditions are tested against that
// width (mailcss::mediaApplies), and form controls (input, button, select, textarea) are dropped
// (a form's other content stays). 0 reads as the desktop rule above.
TOLVI_EXPORT QString normalizeMailHtml(const QString &html, int viewWidth);
// Asked between the steps of a normalisation and within its long loops (each style rule, every
// few hundred elements): true gives the work up, so that a body no one waits for any more stops
// costing its thread. May be called on the normalising thread only.
using NormalizeStop = std::function<bool()>;
// The same, or nothing when stop answered true before the end (never a part of the result).
TOLVI_EXPORT std::optional<QString> normalizeMailHtml(const QString &html, int viewWidth, const NormalizeStop &stop);
