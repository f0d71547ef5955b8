// libFuzzer entry point over the same checks as the CI driver, for long coverage-guided runs
// by hand (target html_fuzz_libfuzzer, built only when clang++ is found).

#include "html_fuzz_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        htmlfuzz::checkInput(input, std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char *>(data), size)));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    }
    return 0;
}
