#pragma once
#include "core/export.h"

#include <QList>
#include <QString>

// The colours a user gives text in a mail body. They belong to the mail, not to the theme, so
// they are the same in light and dark; values in the body's form "#AARRGGBB".
struct DocumentColor {
    QString name;
    QString value;
};

TOLVI_EXPORT QList<DocumentColor> documentTextColors();
TOLVI_EXPORT QList<DocumentColor> documentHighlightColors();
