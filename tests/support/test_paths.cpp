/*
 * Joins test paths onto two root folders that the macros TOLVI_TEST_SOURCE_ROOT and
 * TOLVI_TEST_BUILD_ROOT fix at compile time; nothing here checks that a folder exists or creates
 * it.
 */
#include "test_paths.h"

namespace testpaths {

QString sourceDir() { return QStringLiteral(TOLVI_TEST_SOURCE_ROOT); }
QString buildDir() { return QStringLiteral(TOLVI_TEST_BUILD_ROOT); }
QString supportDir() { return sourceDir() + QStringLiteral("/tests/support"); }
QString certsDir() { return supportDir() + QStringLiteral("/certs"); }
QString outlookStandin() { return supportDir() + QStringLiteral("/outlook_standin.py"); }
QString screenshotDir(const char *area)
{
    return buildDir() + QStringLiteral("/screenshots/") + QString::fromUtf8(area);
}

} // namespace testpaths
