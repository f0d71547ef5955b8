#pragma once
// The test classes of one folder of tests/ are one program (tolvi_test_folder, tests/CMakeLists.txt).
// Each test source is compiled as it always was, with the main of its QTEST_MAIN; the build then
// renames that main after the source (tolvi_test_main_<name>) and links the folder's sources with
// a generated table of them, whose main calls runTestEntry. CTest runs `<program> <test name>`.

namespace tolvi::test {

using Entry = int (*)(int argc, char *argv[]);

struct NamedEntry {
    const char *name;
    Entry entry;
};

// Runs the entry named by the first argument, else by the program's own name (a link named after
// the test), else the only one; with a command line as the test's own program would have had.
int runTestEntry(int argc, char *argv[], const NamedEntry *entries, int count);

} // namespace tolvi::test
