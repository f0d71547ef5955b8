#pragma once
#include "core/export.h"

#include <QString>

// Masks passwords, tokens and similar values in a text before it is stored, shown or printed.
// Never fails; a text without secrets comes back unchanged.
TOLVI_EXPORT QString redactSecrets(const QString &text);
