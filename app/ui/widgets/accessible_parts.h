#pragma once
#include "core/export.h"

// Names for the parts Qt builds inside its own controls, which a screen reader would otherwise
// meet without a name: a scroll bar reads its direction, a drop-down's list reads its box's
// name, a text field's clear button reads "Metni temizle", and an icon a field shows as
// decoration (an action without text or tooltip) reads as a picture, not as a button.
// Installed once for the application; it acts when an assistive technology asks for a part.
TOLVI_EXPORT void installAccessibleParts();
