#pragma once
#include "core/export.h"

#include <QString>

// The program's icon files: "tolvi-mail.ico" (every size; the tray's icon and the window's) and
// "tolvi-mail.png" (256 pixels, for desktop entries), in "data/assets/tray" beside the executable,
// else where the build put them (host/assets holds the originals).
TOLVI_EXPORT QString programIconFile(const QString &name);
