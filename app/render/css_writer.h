#pragma once
#include "core/export.h"

#include <QString>
#include <QStringView>

// The writer of CSS declaration lists that the readers of render/mail_css.h read back: each
// declaration it writes reads back, there and in a browser's CSS reader, as exactly that
// declaration and nothing more. A value that cannot be written so is left out, never mended
// into something else.
namespace mailcss {

// A property name of ASCII letters, digits, "-" and "_" that a CSS reader takes as one name
// ("color", "-webkit-x", "--brand"); no escapes.
TOLVI_EXPORT bool isPlainProperty(QStringView property);

// Whether value, written after "name:" in a declaration list, ends where it is meant to and
// reads the same in both readers: its strings closed and without a line break, its brackets
// balanced, no ";" outside a string or parentheses, no comment, no backslash at its end or in
// a function's name, an unquoted url(…) of the characters a CSS reader keeps in one, and no
// importance marker at its end.
TOLVI_EXPORT bool isWritableValue(QStringView value);

// Appends "property:value" to text, after a ";" when text is not empty, with " !important"
// after it when important; false (text unchanged) when the declaration cannot be written safely.
TOLVI_EXPORT bool appendDeclaration(QString &text, QStringView property, QStringView value, bool important = false);

} // namespace mailcss
