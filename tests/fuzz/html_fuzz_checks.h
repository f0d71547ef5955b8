#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

// The invariants the HTML layer and the mail text functions must keep for any input. Used by
// the fuzz driver of CI and by the optional libFuzzer entry point.
namespace htmlfuzz {

struct CheckFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs parse, selector queries (against a slow reference matcher on small trees), tree edits,
// serialisation, htmlToText, makeSnippet and trimForAi over the input; throws CheckFailure when
// an invariant breaks. seed drives the random selectors and edits.
void checkInput(const QString &input, std::uint64_t seed);

// The trees checked so far in which an SVG or MathML element took the name of an HTML table or
// document element past the nesting guard (counted, not failed; see checkForeignNames).
long long foreignNamedTrees();

} // namespace htmlfuzz
