// libFuzzer entry point over the same checks as the CI driver, for long coverage-guided runs
// by hand (target pdf_fuzz_libfuzzer, built only when clang++ is found).

#include "pdf_fuzz_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        pdffuzz::checkInput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
    return 0;
}
