#pragma once
#include "core/export.h"
#include "signature/signature_data.h"

#include <QString>
#include <QStringList>

// What a signature document becomes in a mail. Pure functions: no state, no storage, no failure;
// any document gives some output, the empty text included.
//
// The HTML is written for mail programs: nested tables with role="presentation", inline styles
// only (no classes, no style sheet), Arial on every cell, hexadecimal colours, pixel sizes,
// images as data URIs (only PNG, JPEG, GIF and WebP base64 data URIs are shown). The html
// template's own HTML goes through sanitizeSignatureHtml first, which parses it in the HTML
// worker: render that template off the GUI thread when its HTML is large.

// The signature as e-mail HTML; empty when the document has nothing to show.
TOLVI_EXPORT QString renderSignatureHtml(const SignatureData &data);
// Its plain-text twin, lines separated by "\n"; the legal notice after a blank line.
TOLVI_EXPORT QString renderSignaturePlain(const SignatureData &data);
// The first free name for a copy: "Ad (kopya)", then "Ad (kopya 2)", "Ad (kopya 3)" …; a name
// that already ends in such a suffix is copied from its base.
TOLVI_EXPORT QString signatureCopyName(const QString &name, const QStringList &namesInUse);

// The accent colour as the HTML writes it: "#" and six upper-case hexadecimal digits of its low
// 24 bits (the alpha is dropped).
TOLVI_EXPORT QString signatureAccentHex(qint64 argb);
// The initials the modern template shows without a logo: the first letters of the first two
// words, upper-cased the Turkish way ("ıi" → "Iİ"); empty when the text has none.
TOLVI_EXPORT QString signatureInitials(const QString &text);
// The HTML with every data: URI taken out of it (what a thumbnail or a reading for text needs):
// a signature with pictures is megabytes of them.
TOLVI_EXPORT QString signatureHtmlWithoutDataUris(const QString &html);
// Whether a data URI (white space ignored) is a base64 PNG, JPEG, GIF or WebP image the
// renderers show.
TOLVI_EXPORT bool isSignatureImageUri(const QString &uri);
