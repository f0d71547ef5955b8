// libFuzzer entry point over the same checks as the CI driver, for long coverage-guided runs
// by hand (target imap_fuzz_libfuzzer, built only when clang++ is found).

#include "imap_fuzz_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        imapfuzz::checkInput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
    return 0;
}
