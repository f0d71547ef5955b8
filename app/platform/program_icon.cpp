/*
 * Looks beside the executable first; the path returned when that file is missing is not checked,
 * so it may name nothing.
 */
#include "platform/program_icon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString programIconFile(const QString &name)
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets/tray/") + name);
    if (QFileInfo(beside).isFile())
        return beside;
#ifdef TOLVI_ICON_BUILD_PATH
    return QDir(QStringLiteral(TOLVI_ICON_BUILD_PATH)).filePath(name);
#else
    return beside;
#endif
}
