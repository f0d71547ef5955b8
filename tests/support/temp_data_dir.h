#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points TOLVI_DATA_DIR at a fresh temporary folder for the life of the object and puts
// the previous value back afterwards.
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_;
};
