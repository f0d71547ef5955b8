#pragma once
// Grammar-based generation of hostile mail markup, beside the mutation of the fuzz driver: the
// shapes on which tree builders go wrong, built on purpose instead of waited for. Foreign content
// (svg and math with title, desc, mi, mtext, annotation-xml and foreignObject) inside tables,
// selects, templates and framesets; raw-text elements holding markup; CDATA; comments with odd
// ends; unclosed and stray tags; attribute soup; style sheets the mail normaliser reads.

#include "fuzz_driver.h"

#include <QString>

namespace htmlgrammar {

// A document of about budget elements.
QString document(fuzzdriver::Random &random, int budget = 40);
// A style sheet of about budget rules (selectors, @media, comments, broken blocks).
QString styleSheet(fuzzdriver::Random &random, int budget = 12);
// One declaration list, as a style attribute holds it.
QString declarations(fuzzdriver::Random &random);
// A text in the Markdown dialect of the AI's answers, of about budget lines.
QString markdown(fuzzdriver::Random &random, int budget = 30);

} // namespace htmlgrammar
