#pragma once
#include "core/export.h"

#include <QString>

// The per-user data folder: TOLVI_DATA_DIR when it is set to a text that is not blank (trimmed),
// otherwise "tolvi_mail" in the platform's per-user data location. Missing folders on the way are
// created, each one owner-only (0700); a folder that already existed keeps its permissions.
// Throws Failure when the folder cannot be created.
TOLVI_EXPORT QString appDataDir();
// The same folder's path, without creating anything.
TOLVI_EXPORT QString appDataPath();

// The per-user private folder for temporary files ("tolvi_mail-<uid>" in the system's temporary
// location), created owner-only. Refuses, with a Failure, a folder that is a symbolic link, is not a
// folder, belongs to another user or stays open to group or others. Files go in with QSaveFile.
TOLVI_EXPORT QString privateTempDir();

// A new owner-only sub-folder of parent, named by the time in milliseconds (a suffix keeps it
// unique: mkdir fails on a name that exists, so two callers never share one); '' when none could
// be made.
TOLVI_EXPORT QString newStampedFolder(const QString &parent);
