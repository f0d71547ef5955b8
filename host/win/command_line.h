#pragma once
#include <string>
#include <vector>

// The arguments after the program name as UTF-8, split by the system's rules for command lines.
// At most the first 32,767 UTF-16 units of an argument are converted; one holding an invalid
// sequence (an unpaired surrogate) becomes empty and keeps its place. A command line that cannot
// be split gives no arguments.
std::vector<std::string> utf8Arguments(const wchar_t *commandLine);

// Whether the arguments hold exactly "--hidden" (an argument that only contains it does not count).
bool startsHidden(const std::vector<std::string> &arguments);
