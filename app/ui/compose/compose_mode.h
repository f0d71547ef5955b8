#pragma once
#include "core/export.h"

#include <QString>

// The form in which composers open, stored by name under the setting "compose_mode".
enum class ComposeMode { dialog, fullscreen, window };

struct TOLVI_EXPORT ComposeModes {
    // The mode of that exact name; dialog for anything else, a missing setting included.
    static ComposeMode from(const QString &text);
    static QString name(ComposeMode mode);
    static QString label(ComposeMode mode);
    static QString description(ComposeMode mode);
};
