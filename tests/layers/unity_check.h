#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

// A unity build compiles the sources of one layer of app/ in groups as one unit, so names a
// source keeps to itself (anonymous namespace, static, const at namespace scope) meet those of
// the other sources of its group. The same name twice is an error at best and, for functions
// that overload, a call that silently goes to the other file's helper.

// The names the C++ source text defines for itself alone. A reading of the text, not a parser:
// comments and literals are skipped, and what the code style of app/ writes is found.
QSet<QString> fileLocalNames(const QString &source);

// Every name that two sources of one layer define for themselves, one line each
// ("<layer>: <name> in <file>, <file>…"), leaving out the files listed in app/unity_alone.txt,
// which are compiled on their own.
QStringList unityClashes(const QString &root);
