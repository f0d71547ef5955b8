#pragma once
#include "core/export.h"

#include <QKeySequence>
#include <QString>

// Keys as the screens write them, the same in every language of Qt's own texts: the modifiers
// first ("Ctrl+", "Alt+", "Shift+", "Meta+"), then the key by its English name ("Delete", "Esc",
// "Enter", "F5", "K"); the combinations of a sequence joined by ", ". Empty for no keys. The
// shortcuts list, the palette and every tooltip that names a key write it through this.
TOLVI_EXPORT QString keyText(const QKeySequence &keys);
