#pragma once
// A second reader of style attributes, written after the CSS syntax a browser follows and apart
// from the program's own (render/mail_css.h): its tokens (strings, escapes, comments, unquoted
// url(…), numbers with their units, blocks and functions) and its declaration list, where only a
// ";" outside every block ends a declaration. Shared by the normaliser's table test and fuzzer,
// which check that both readers find the same declarations in what the normaliser writes.
#include <QStringList>

// The property names of the declarations a browser reads in a style attribute, in their order,
// escapes decoded and ASCII letters lower-cased; a piece without a name and a ":" is none.
QStringList cssDeclarationNames(const QString &style);
