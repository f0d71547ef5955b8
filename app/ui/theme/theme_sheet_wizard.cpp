/*
 * Adds the add-account wizard's rules to the style sheet that themeStyleSheet builds for a theme.
 * A base rule gives a widget its shape and a more specific one its state, with colours and several
 * radii taken from the theme; the badge rules come from a loop over the mail providers. Widgets
 * opt in through dynamic properties, which are matched when a widget is polished, so a later
 * change has to go through setStyleProperty.
 */
#include "discovery/mail_provider.h"
#include "ui/theme/theme_sheet.h"

// The add-account wizard: notices, provider tiles and chips, the Gmail switch, badges and the
// numbered step cards.
void writeWizardRules(SheetWriter &w)
{
    const ThemeColors &c = w.c;
    const ThemeMetrics &m = w.m;
    w.rule(QStringLiteral("QFrame[role=\"notice\"]"), QStringLiteral("border-radius: 10px; border: none;"));
    w.rule(QStringLiteral("QFrame[role=\"notice\"][kind=\"info\"]"), QStringLiteral("background: %1;").arg(css(c.secondaryContainer, 0.6)));
    w.rule(QStringLiteral("QFrame[role=\"notice\"][kind=\"error\"]"), QStringLiteral("background: %1;").arg(css(c.errorContainer)));
    // Labels are matched by their own "notice" property, so setting the kind on the frame alone
    // does not colour the text.
    w.rule(QStringLiteral("QLabel[notice=\"info\"]"), QStringLiteral("color: %1;").arg(css(c.onSecondaryContainer)));
    w.rule(QStringLiteral("QLabel[notice=\"error\"]"), QStringLiteral("color: %1;").arg(css(c.onErrorContainer)));
    // The two strings fill %1 and %2 in one call; the numeric radius then takes the lowest marker
    // left, %3.
    w.rule(QStringLiteral("QLabel[role=\"soon\"]"),
           QStringLiteral("background: %1; color: %2; border-radius: %3px; padding: 1px 6px;")
               .arg(css(c.tertiaryContainer), css(c.onTertiaryContainer))
               .arg(m.chipRadius));
    w.rule(QStringLiteral("QAbstractButton[role=\"provider-tile\"]"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
               .arg(css(c.surfaceContainerLow), css(c.outlineVariant))
               .arg(m.cardRadius));
    // Replaces the tile's fill instead of lying over it, so what is behind the tile shows through
    // the tint.
    w.rule(QStringLiteral("QAbstractButton[role=\"provider-tile\"]:hover"), QStringLiteral("background: %1;").arg(css(c.primary, 0.08)));
    w.rule(QStringLiteral("QAbstractButton[role=\"provider-tile\"]:focus"), QStringLiteral("border: 2px solid %1;").arg(css(c.primary)));
    for (const MailProvider provider : kMailProviders) {
        const MailProviderPreset preset = mailProviderPreset(provider);
        // The label's "preset" property must equal preset.key exactly. A provider added to
        // kMailProviders gets its badge rule here without further work.
        w.rule(QStringLiteral("QLabel[role=\"preset-badge\"][preset=\"%1\"]").arg(preset.key),
               QStringLiteral("background: %1; border-radius: 20px;").arg(css(preset.color, 0.12)));
    }
    w.rule(QStringLiteral("QAbstractButton[variant=\"chip\"]"),
           QStringLiteral("background: transparent; border: 1px solid %1; border-radius: %2px;")
               .arg(css(c.outlineVariant))
               .arg(m.controlRadius));
    w.rule(QStringLiteral("QAbstractButton[variant=\"chip\"]:hover"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.08)));
    // On the label itself: a pseudo-state of an ancestor in a selector is not read, so a rule
    // "chip:disabled QLabel" would dim every chip's text, enabled or not.
    w.rule(QStringLiteral("QAbstractButton[variant=\"chip\"] QLabel:disabled"), QStringLiteral("color: %1;").arg(css(c.onSurface, 0.38)));
    w.rule(QStringLiteral("QAbstractButton[variant=\"chip\"]:focus"), QStringLiteral("border: 2px solid %1;").arg(css(c.primary)));
    w.rule(QStringLiteral("QPushButton[variant=\"text\"]:disabled"),
           QStringLiteral("background: transparent;"));
    w.rule(QStringLiteral("QPushButton[variant=\"tonal\"]"),
           QStringLiteral("background: %1; color: %2;").arg(css(c.secondaryContainer), css(c.onSecondaryContainer)));
    w.rule(QStringLiteral("QPushButton[variant=\"segment\"]"),
           QStringLiteral("background: transparent; color: %1; border: 1px solid %2; border-radius: 0; font-weight: 500;")
               .arg(css(c.onSurface), css(c.outline)));
    // The ids outweigh the segment rule's radius of 0 and round the outer corners only, so the two
    // halves meet in a straight edge.
    w.rule(QStringLiteral("QPushButton#gmail-mode-oauth"), QStringLiteral("border-top-left-radius: 18px; border-bottom-left-radius: 18px;"));
    // Without a left border the shared edge is the other half's 1 px line, not 2 px.
    w.rule(QStringLiteral("QPushButton#gmail-mode-apppw"),
           QStringLiteral("border-top-right-radius: 18px; border-bottom-right-radius: 18px; border-left: none;"));
    w.rule(QStringLiteral("QPushButton[variant=\"segment\"]:checked"),
           QStringLiteral("background: %1; color: %2;").arg(css(c.secondaryContainer), css(c.onSecondaryContainer)));
    w.rule(QStringLiteral("QLabel[step=\"waiting\"]"), QStringLiteral("color: %1;").arg(css(c.outline)));
    w.rule(QStringLiteral("QLabel[step=\"current\"]"), QStringLiteral("font-weight: 600;"));
    // A radius of 12 px makes a full circle of a 24 px square label.
    w.rule(QStringLiteral("QLabel[role=\"step-number\"]"),
           QStringLiteral("background: %1; color: %2; border-radius: 12px;").arg(css(c.primary), css(c.onPrimary)));
}
