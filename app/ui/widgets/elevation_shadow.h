#pragma once
#include "core/export.h"

#include <QColor>
#include <QImage>
#include <QSize>

// The shadow of a sheet raised to elevation 12 above the surface under it, as the Material
// shadows draw it: three layers (the key light's umbra and penumbra, offset downwards, and the
// ambient light around it), each a box of the shadow colour blurred into a soft edge on every
// side. The image is the box grown by kElevationShadowMargin on each side; the box itself lies
// at (margin, margin). strength scales the layers' opacity (a dark surface needs more).
inline constexpr int kElevationShadowMargin = 32;

TOLVI_EXPORT QImage elevationShadow(QSize box, QColor shadow, double strength = 1.0);
