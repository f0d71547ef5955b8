/*
 * Derives an absolute path from one environment variable per platform, without checking that the
 * file exists.
 */
#include "platform/export_interpreter.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

QString exportInterpreterPath()
{
#ifdef Q_OS_WIN
    QString root = qEnvironmentVariable("SystemRoot");
    // A relative root would depend on the current directory, so it is replaced too.
    if (root.isEmpty() || !QDir::isAbsolutePath(root))
        root = QStringLiteral("C:\\Windows");
    return QDir::toNativeSeparators(root + QStringLiteral("/System32/WindowsPowerShell/v1.0/powershell.exe"));
#else
    const QString configured = qEnvironmentVariable("TOLVI_OUTLOOK_EXPORTER");
    if (configured.isEmpty() || !QFileInfo(configured).isAbsolute())
        return {};
    return configured;
#endif
}
