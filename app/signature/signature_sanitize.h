#pragma once
#include "core/export.h"

#include <QString>

// The user's own signature HTML (typed, pasted, imported from a file, written in the visual
// editor) made safe to put into a mail and to load into the editor page. An allow-list over the
// parsed document (the HTML worker parses it):
//
// - Kept: the elements of text, tables, lists, links and images, with their presentational
//   attributes and inline styles; style sheets (a head's and the body's own) with their rules.
// - Dropped with everything inside: scripts, frames, objects, forms and their controls, media,
//   templates, raw-text elements, the head's other elements (title, meta, link, base), and every
//   SVG and MathML subtree. Other elements are unwrapped: their content stays, the tag goes.
// - Attributes not on the list go (event handlers, srcdoc, formaction, id, name …). Link targets
//   are read after removing white space and control characters inside: only http, https,
//   mailto, tel and links without a scheme stay, another gets "#"; an image source must be
//   http, https or a base64 data URI of a PNG, JPEG, GIF, WebP or BMP image, or it goes.
// - A declaration of a style attribute or style sheet that loads something (url(), image-set(),
//   @import), runs something (expression(), behavior, -moz-binding, a script address), is
//   written with CSS escapes, or takes the element out of the flow (position fixed or
//   absolute) goes, and so does what moves it over the mail around it (top, left, right, bottom,
//   inset, z-index, negative margins); at-rules of a sheet go, except @media whose rules apply
//   to a desktop view. Every rule of a sheet is scoped under the signature's wrapper
//   (kSignatureScope, a class the renderer and the editor page put around it): "body" and
//   "html" stand for the wrapper, a rule on its siblings goes.
// - Office conditional comments go with what they hold, wherever they stand.
//
// Sanitising the result again gives the same text. Never fails; white space alone gives "".
inline constexpr const char *kSignatureScope = "tolvi-imza"; // the wrapper's class
inline constexpr const char *kSignatureScopeSelector = ".tolvi-imza";

TOLVI_EXPORT QString sanitizeSignatureHtml(const QString &html);
