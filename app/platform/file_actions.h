#pragma once
#include "core/export.h"
#include "platform/opener.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

// The few ways a link or an attachment leaves the client. The opener must outlive the task.
// Files are written on a thread of their own, never the window's.

// Only http, https, mailto and tel links (any letter case, read as cleanLink reads them) are
// handed to the system; any other text, scheme or a text that is no strict URI gives false and
// opens nothing.
TOLVI_EXPORT QCoro::Task<bool> openExternal(Opener &opener, QString url);

// Asks where to save (suggesting safeFileName(name)) and writes the bytes there atomically; the
// path written, or none when the user cancelled. Throws Failure when writing fails.
TOLVI_EXPORT QCoro::Task<std::optional<QString>> saveAs(Opener &opener, QString name, QByteArray bytes);

// Writes the bytes as safeFileName(name) into the per-user private temporary folder, atomically and
// owner-only, replacing a file of the same name; the file written. Throws Failure when writing fails.
TOLVI_EXPORT QCoro::Task<QString> writeTemp(QString name, QByteArray bytes);

// What became of a file to open: handed to its application, kept back because the user said no
// to the question before a file that may run, or refused by the desktop.
enum class FileOpen { opened, declined, failed };

// Opens a local file with the application registered for its type. A file that can run as a
// program or script (isRiskyToOpen: by its name or its content) is only handed over after the
// user confirms.
TOLVI_EXPORT QCoro::Task<FileOpen> openFile(Opener &opener, QString file);

// A name usable as a file name on Windows and elsewhere: forbidden and control characters become
// "_", what neutralName takes out goes, surrounding blanks and the trailing dots and blanks Windows drops are removed, device
// names get a "_" in front, and a name longer than 150 UTF-16 units is cut keeping its extension.
// Nothing left (also "." and "..") gives "dosya".
TOLVI_EXPORT QString safeFileName(const QString &name);
