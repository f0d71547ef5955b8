#pragma once
#include <QString>

// Where a test finds the files of the tree and writes its own. The folders are compiled into
// one source of the support library (test_paths.cpp), not into the flags of every test unit,
// so a unit compiles the same in any clone and a compiler cache finds it from another folder.
namespace testpaths {

// The project's source folder and build folder, without a trailing slash.
QString sourceDir();
QString buildDir();
// tests/support, its certificates and the stand-in of the Outlook side.
QString supportDir();
QString certsDir();
QString outlookStandin();
// The folder a test program writes its screenshots to: screenshots/<area> in the build folder,
// the area given by the program's TOLVI_SCREENSHOT_AREA.
QString screenshotDir(const char *area);

} // namespace testpaths
