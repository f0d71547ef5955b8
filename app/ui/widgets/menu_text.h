#pragma once
#include "core/export.h"

#include <QString>

// Outside text (a folder's name, a subject, a domain, a service's label) as the text of a menu
// entry, a menu's title or a button: Qt reads a single "&" there as the mark of a shortcut
// letter (Alt plus the letter after it, which is underlined and the "&" dropped), so each one
// is doubled and the text shows as it is, "Ar&Ge" included.
TOLVI_EXPORT QString plainMenuText(const QString &text);
