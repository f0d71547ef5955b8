#pragma once
// What every output of the signature sanitiser keeps when parsed again; shared by its table test
// and its fuzzer.
#include <QString>

// Empty when the sanitised HTML keeps every invariant, else what it broke: only HTML elements and
// none of the dropped kinds, no event handler, srcdoc, formaction or id, addresses of the allowed
// schemes only (images also data:image/), no style attribute or sheet that loads or runs
// something.
QString signatureOutputFault(const QString &sanitized);
