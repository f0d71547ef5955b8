#pragma once
// A small check harness for the Windows-only files, which are free of Qt: each CHECK counts, a
// failure prints where and what, and main ends with the "N passed, N failed" line.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace check {

inline int passed = 0;
inline int failed = 0;
inline std::string current;

inline void record(bool ok, const char *what, const char *file, int line)
{
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAIL %s: %s (%s:%d)\n", current.c_str(), what, file, line);
}

struct Case {
    const char *name;
    std::function<void()> run;
};

inline int runAll(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        current = c.name;
        c.run();
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

} // namespace check

#define CHECK(condition) ::check::record(static_cast<bool>(condition), #condition, __FILE__, __LINE__)
