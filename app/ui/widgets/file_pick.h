#pragma once
#include "core/export.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QWidget;

// Files asked of the user: the dialog's title, its type filters ("Görseller (*.png *.jpg)", the
// first one chosen; none: every file) and whether several may be picked.
struct FileRequest {
    QString title;
    QStringList filters;
    bool several = false;
    QString key = QStringLiteral("file-pick"); // the dialog's objectName: key + "_dialog"
};

// The system's file dialog over the window of context, awaited: the files picked (one at most
// unless several), empty when cancelled or when the window goes away.
TOLVI_EXPORT QCoro::Task<QStringList> pickFilesInWindow(QWidget *context, FileRequest request);
