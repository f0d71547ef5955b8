#pragma once
#include "core/export.h"
#include "model/outgoing.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The files a popped-out composer hands to its compose window: below the folder
// "tolvi-mail-taslak-<key of the data folder>" of the user's own runtime folder (owner-only; the
// temporary folder with the user's id in the name where there is none), one sub-folder per hand-over, named by the time in
// milliseconds (a suffix keeps it unique), made owner-only, holding one file per attachment named
// by its position. Only files inside that folder are ever read back and deleted.
class TOLVI_EXPORT HandoverFolder {
public:
    // The base folder (made owner-only when missing); '' when it cannot be made.
    static QString base();
    // Writes the attachments into a new sub-folder: the draft's maps ("path", "filename", "mime").
    // Throws Failure when the folder or a file cannot be written; files already written stay.
    static QList<QMap<QString, QString>> write(const QList<OutgoingAttachment> &attachments);
    // Reads a handed-over file and deletes it; none when the path lies outside the base folder,
    // or it cannot be read or deleted.
    static std::optional<QByteArray> take(const QString &path);
    // Removes what earlier runs left behind (a crash between writing and reading): every
    // sub-folder of the base with the files inside it. Returns how many were removed.
    static int sweep();
    // Whether path names a file directly inside a sub-folder of the base (links not followed).
    static bool isInside(const QString &path);
};
