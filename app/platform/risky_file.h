#pragma once
#include "core/export.h"

#include <QByteArrayView>
#include <QString>

// Which files may run as a program, a script or an installer when the desktop opens them. Such
// a file is only opened after the user confirms.

// The name without the trailing dots and blanks that Windows drops from a file name, so that
// "a.exe." is "a.exe" there.
TOLVI_EXPORT QString withoutTrailingDotsAndBlanks(QString text);

// The name's extension as the user sees it, in lower case: taken after neutralName and after
// dropping the trailing dots and blanks that Windows drops too; empty when it has none.
TOLVI_EXPORT QString visibleExtension(const QString &name);

// Whether the name's last extension lies where a shown name is cut off: past kShownNameUnits
// characters, or behind a run of kHidingBlanks blanks. Such a name is asked about whatever its
// extension, since the user cannot see what it is.
inline constexpr qsizetype kShownNameUnits = 64;
inline constexpr qsizetype kHidingBlanks = 3;
TOLVI_EXPORT bool hasHiddenExtension(const QString &name);

// A type that the system runs, installs, mounts or shows as a web page (which can run script
// or send) rather than merely shows, or a name whose extension is hidden.
TOLVI_EXPORT bool hasRiskyName(const QString &name);

// Whether the first bytes of a file are a program or a script whatever its name: a Windows
// (MZ), ELF or Mach-O executable, a "#!" script, or HTML or SVG markup near the start.
TOLVI_EXPORT bool looksExecutable(QByteArrayView head);

// How many bytes looksExecutable reads.
inline constexpr qsizetype kSniffBytes = 1024;

// Whether opening the file may run it: by its name, its first bytes, or the executable bit.
// Reads the start of the file: call it off the window's thread.
TOLVI_EXPORT bool isRiskyToOpen(const QString &file);

// The question asked before such a file opens, naming the file (isolated, neutralised).
TOLVI_EXPORT QString riskyOpenText(const QString &file);
