/*
 * Picks one test from a table of entry points and calls it with a rebuilt command line. The name
 * is looked for in the first argument, then in the program's file name, and a table of one needs
 * no name.
 */
#include "support/test_entry.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// "…/tests/ui/test_ui_shell" → "test_ui_shell".
std::string baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const tolvi::test::NamedEntry *find(const tolvi::test::NamedEntry *entries, int count, const std::string &name)
{
    for (int i = 0; i < count; ++i)
        if (name == entries[i].name)
            return &entries[i];
    return nullptr;
}

} // namespace

int tolvi::test::runTestEntry(int argc, char *argv[], const NamedEntry *entries, int count)
{
    const char *program = argc > 0 ? argv[0] : "tests";
    const NamedEntry *chosen = nullptr;
    int first = 1;
    // A matching first argument is used up, so "ui test_a -v" passes on only "-v"; otherwise every
    // argument goes to the test.
    if (argc > 1 && (chosen = find(entries, count, argv[1])))
        first = 2;
    else if (!(chosen = find(entries, count, baseName(program))) && count == 1)
        chosen = entries;
    if (!chosen) {
        std::fprintf(stderr, "usage: %s <test> [Qt Test arguments]\ntests:\n", program);
        for (int i = 0; i < count; ++i)
            std::fprintf(stderr, "  %s\n", entries[i].name);
        return 2;
    }
    // The test's name first (Qt takes the application's name from it), then its own arguments.
    static std::string self;
    // Static, because args points into its buffer. With test_a chosen, "build/ui" becomes
    // "build/test_a".
    self = program;
    self.erase(self.find_last_of('/') + 1); // npos + 1 == 0: no folder, no prefix
    self += chosen->name;
    std::vector<char *> args{self.data()};
    for (int i = first; i < argc; ++i)
        args.push_back(argv[i]);
    // Taken before the closing null pointer is added, which argc does not count.
    const int size = static_cast<int>(args.size());
    args.push_back(nullptr);
    return chosen->entry(size, args.data());
}
