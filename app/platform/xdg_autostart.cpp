#include "platform/xdg_autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

XdgAutoStart::XdgAutoStart(QString configFolder, QString executable)
    : folder_(std::move(configFolder)), executable_(std::move(executable))
{
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    if (executable_.isEmpty())
        executable_ = QCoreApplication::applicationFilePath();
}

bool XdgAutoStart::supported() const
{
    return !qEnvironmentVariableIsSet("TOLVI_DATA_DIR");
}

QString XdgAutoStart::filePath() const
{
    return QDir(folder_).filePath(QStringLiteral("autostart/tolvi-mail.desktop"));
}

bool XdgAutoStart::isEnabled() const
{
    return QFile::exists(filePath());
}

QString XdgAutoStart::execLine(const QString &executable)
{
    QString quoted;
    for (const QChar c : executable) {
        if (c.category() == QChar::Other_Control)
            return {};
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + QStringLiteral("\" --hidden");
}

void XdgAutoStart::set(bool on)
{
    if (!supported())
        return;
    if (!on) {
        QFile::remove(filePath());
        return;
    }
    const QString exec = execLine(executable_);
    if (exec.isEmpty())
        return;
    QDir().mkpath(QFileInfo(filePath()).path());
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tolvi Mail\nExec=") + exec
        + QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    file.write(text.toUtf8());
    file.commit();
}
