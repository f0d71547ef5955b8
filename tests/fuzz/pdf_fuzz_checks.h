#pragma once

#include <QByteArray>
#include <QList>
#include <stdexcept>

// The invariants the PDF text reader must keep for any bytes. Used by the fuzz driver of CI and
// by the optional libFuzzer entry point.
namespace pdffuzz {

struct CheckFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the input with the default bounds and with scaled-down ones; throws CheckFailure when
// an invariant breaks (an exception other than the reader's own failure, an output beyond its
// bound, a smaller output limit that does not give a prefix, re-inflated streams that read
// differently from held ones).
void checkInput(const QByteArray &input);

// Small PDFs that reach every part of the reader: operators, escapes, maps, filters, images.
QList<QByteArray> seeds();

} // namespace pdffuzz
