#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QString>

// The text of an imported signature file (.htm, .html, .txt), read in this order: a byte-order
// mark (UTF-8, UTF-16 LE or BE); else the charset its markup declares in the first 1024 bytes
// (<meta charset=…> or a content type's charset=…, when it names UTF-8, UTF-16, windows-1254,
// ISO-8859-9 or windows-1252 / ISO-8859-1 / ASCII, which HTML reads as windows-1252); else the
// bytes as strict UTF-8; else windows-1254, the Turkish code page that Office saves signatures
// in. Turkish text is never read as Latin-1 by guess.
TOLVI_EXPORT QString decodeSignatureHtmlFile(const QByteArray &bytes);

// Imported files above this are refused by the designer before they are read.
inline constexpr qint64 kSignatureHtmlFileMaxBytes = 524288;
