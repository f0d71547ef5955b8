/*
 * Picks the flag, success and danger colours by theme; the widget overloads look up the theme in
 * force with themeOf and take the colour from that.
 */
#include "ui/theme/theme_colors.h"

#include "ui/theme/theme.h"

QColor flagColor(const Theme &theme)
{
    return QColor::fromRgba(theme.dark() ? 0xFFFBBF24 : 0xFFB45309);
}

QColor successColor(const Theme &theme)
{
    return QColor::fromRgba(theme.dark() ? 0xFF4ADE80 : 0xFF15803D);
}

QColor flagColor(const QWidget *context)
{
    return flagColor(themeOf(context));
}

QColor successColor(const QWidget *context)
{
    return successColor(themeOf(context));
}

QColor dangerColor(const QWidget *context)
{
    return themeOf(context).colors.error;
}
