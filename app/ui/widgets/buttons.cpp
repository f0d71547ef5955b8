/*
 * Makes buttons whose key becomes the objectName and whose tooltip or text is repeated as the
 * accessible name. Only textButton() sets an icon, in a callback given to followTheme(), so the
 * glyph's colour comes from the theme passed in; iconToolButton() leaves the icon to its caller.
 */
#include "ui/widgets/buttons.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"

#include <QPushButton>
#include <QToolButton>

QToolButton *iconToolButton(const QString &key, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIconSize(QSize(20, 20));
    return button;
}

QPushButton *textButton(const QString &key, const QString &text, const QString &variant, const QString &glyph, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(key);
    button->setAccessibleName(text);
    if (!variant.isEmpty())
        button->setProperty("variant", variant);
    if (!glyph.isEmpty()) {
        // No variant means the filled button, whose glyph takes onPrimary; any other variant gets
        // primary.
        const bool filled = variant.isEmpty();
        followTheme(button, [button, glyph, filled](const Theme &t) {
            button->setIcon(themeIconBesideText(glyph, filled ? t.colors.onPrimary : t.colors.primary));
            button->setIconSize(iconBesideTextSize(18));
        });
    }
    return button;
}
