#include "ui/theme/theme_colors.h"

#include "ui/theme/theme.h"

QColor flagColor(const QWidget *context)
{
    return QColor::fromRgba(themeOf(context).dark() ? 0xFFFBBF24 : 0xFFB45309);
}

QColor successColor(const QWidget *context)
{
    return QColor::fromRgba(themeOf(context).dark() ? 0xFF4ADE80 : 0xFF15803D);
}

QColor dangerColor(const QWidget *context)
{
    return themeOf(context).colors.error;
}
