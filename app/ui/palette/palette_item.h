#pragma once
#include "core/export.h"

#include <QList>
#include <QString>
#include <functional>

// One entry of the command palette. group is shown on the right when there is no shortcut; icon
// is an icon name of the theme's icon font. action runs the entry and takes no arguments.
struct PaletteItem {
    QString title;
    QString detail;
    QString shortcut;
    QString group;
    QString icon;
    std::function<void()> action;
};

// The entries whose folded title and detail hold every token of the folded query, best first:
// per token 3 when the title starts with it, 2 when the title holds it, else 1 (the detail).
// Equal scores keep their input order; a query without tokens returns the items as they are.
// shortcut and group are never searched.
TOLVI_EXPORT QList<PaletteItem> filterPalette(const QList<PaletteItem> &items, const QString &query);
