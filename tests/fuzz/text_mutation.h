#pragma once
// A small mutation of text inputs for the fuzzers of the text readers (CSS, Markdown, the mail
// normaliser): tokens of the format inserted, runs deleted or repeated by the thousand, splices
// from other inputs, cuts and odd characters.

#include "fuzz_driver.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace fuzzdriver {

// A target whose inputs are texts: read from the corpus folder (UTF-8 files, raw UTF-16 ones
// named .utf16) and written out for replay as raw UTF-16, so lone surrogates survive. The
// caller adds check and mutate (and may add built-in seeds).
Target<QString> textTarget(const char *name, const char *failureStem, const QString &corpusDir);
QString readText(const QString &path);

QString mutateText(Random &random, QString text, const std::vector<QString> &corpus, const QStringList &tokens,
                   qsizetype maxLength);

} // namespace fuzzdriver
