/*
 * Supplies the fixed palettes for text and highlight colours in a mail body, as pairs of a Turkish
 * label and a value.
 */
#include "ui/theme/document_colors.h"

// Alpha comes first: "#FFD93025" is opaque, with red D9, green 30 and blue 25.
QList<DocumentColor> documentTextColors()
{
    return {
        {QStringLiteral("Kırmızı"), QStringLiteral("#FFD93025")}, {QStringLiteral("Turuncu"), QStringLiteral("#FFE8710A")},
        {QStringLiteral("Yeşil"), QStringLiteral("#FF188038")},   {QStringLiteral("Mavi"), QStringLiteral("#FF1A73E8")},
        {QStringLiteral("Lacivert"), QStringLiteral("#FF174EA6")}, {QStringLiteral("Mor"), QStringLiteral("#FF9334E6")},
        {QStringLiteral("Kahverengi"), QStringLiteral("#FF8D4E00")}, {QStringLiteral("Gri"), QStringLiteral("#FF5F6368")},
    };
}

// Some labels occur in both palettes with different values, such as "Mavi", so a label alone does
// not identify a colour.
QList<DocumentColor> documentHighlightColors()
{
    return {
        {QStringLiteral("Sarı"), QStringLiteral("#FFFFF176")},   {QStringLiteral("Yeşil"), QStringLiteral("#FFC8E6C9")},
        {QStringLiteral("Mavi"), QStringLiteral("#FFBBDEFB")},   {QStringLiteral("Pembe"), QStringLiteral("#FFF8BBD0")},
        {QStringLiteral("Turuncu"), QStringLiteral("#FFFFE0B2")}, {QStringLiteral("Mor"), QStringLiteral("#FFE1BEE7")},
    };
}
