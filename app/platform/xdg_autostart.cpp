/*
 * Turns start at login on and off by writing or deleting one desktop entry. The file holds the
 * whole setting, so isEnabled reads it afresh on each call and nothing is cached. To switch on,
 * set builds the text from execLine and iconLine, whose empty results mean that the path cannot be
 * written.
 */
#include "platform/xdg_autostart.h"

#include "platform/program_icon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

XdgAutoStart::XdgAutoStart(QString configFolder, QString executable, QString icon)
    : folder_(std::move(configFolder)), executable_(std::move(executable)), icon_(std::move(icon))
{
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
    if (executable_.isEmpty())
        executable_ = QCoreApplication::applicationFilePath();
    if (icon_.isEmpty())
        icon_ = programIconFile(QStringLiteral("tolvi-mail.png"));
}

// While this is false, set leaves the file alone; isEnabled does not ask it.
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
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An entry the desktop's own settings turned off stays in place with Hidden=true.
    bool inEntry = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine(64 * 1024).trimmed();
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("Hidden") && line.mid(6).trimmed().startsWith('='))
            return line.mid(line.indexOf('=') + 1).trimmed() != "true";
    }
    // A file without a Hidden key counts as on.
    return true;
}

QString XdgAutoStart::execLine(const QString &executable)
{
    QString quoted;
    for (const QChar c : executable) {
        if (c.category() == QChar::Other_Control)
            return {};
        // Quoting comes first and the doubling after the loop second, so the added backslashes are
        // doubled too: "$" ends as two backslashes and "$", and one backslash ends as four.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + QStringLiteral("\" --hidden");
}

QString XdgAutoStart::iconLine(const QString &path)
{
    QString out;
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            return {};
        if (c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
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
    // An unusable path leaves an existing entry as it was.
    if (exec.isEmpty())
        return;
    QDir().mkpath(QFileInfo(filePath()).path());
    // QSaveFile replaces the old entry only at commit, so a failed write keeps it. The new text
    // has no Hidden key, so switching on also undoes Hidden=true.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Tolvi Mail\nExec=") + exec;
    const QString icon = iconLine(icon_);
    // An unusable icon path costs only the icon; the entry is still written.
    if (!icon.isEmpty())
        text += QStringLiteral("\nIcon=") + icon;
    text += QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    file.write(text.toUtf8());
    file.commit();
}
