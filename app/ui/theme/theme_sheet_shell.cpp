#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_sheet.h"

// The main window's screens: top bar, status and error bars, notices, the welcome screen, the
// sidebar, the message list's pane and the command palette.
void writeShellRules(SheetWriter &w)
{
    const ThemeColors &c = w.c;
    const ThemeMetrics &m = w.m;
    const bool dark = w.theme.dark();

    // Top bar: the search field as a pill, the assistant's toggle as a round tonal button.
    w.rule(QStringLiteral("QLineEdit#global-search"),
           QStringLiteral("background: %1; border: 1px solid transparent; border-radius: 19px; padding: 0 6px;").arg(css(c.surfaceContainerHigh)));
    w.rule(QStringLiteral("QLineEdit#global-search:hover"), QStringLiteral("border: 1px solid %1;").arg(css(c.outlineVariant)));
    w.rule(QStringLiteral("QLineEdit#global-search:focus"),
           QStringLiteral("background: %1; border: 2px solid %2; padding: 0 5px;").arg(css(c.surface), css(c.primary)));
    w.rule(QStringLiteral("QToolButton#top-ai"), QStringLiteral("background: %1; border-radius: 18px;").arg(css(c.secondaryContainer)));
    w.rule(QStringLiteral("QToolButton#top-ai:hover"), QStringLiteral("background: %1;").arg(css(c.secondaryContainer.darker(dark ? 80 : 106))));
    w.rule(QStringLiteral("QToolButton#top-ai:checked"), QStringLiteral("background: %1;").arg(css(c.primary)));
    w.rule(QStringLiteral("QToolButton#top-ai:checked:hover"), QStringLiteral("background: %1;").arg(css(c.primary.lighter(dark ? 95 : 115))));

    // Status bar: quiet text; the sign-in warning in the flag colour; the import's state.
    w.rule(QStringLiteral("ElidedLabel#status-text, QLabel#status-count"), QStringLiteral("color: %1;").arg(css(c.onSurfaceVariant)));
    w.rule(QStringLiteral("QToolButton#status-login, QToolButton#status-ai"),
           QStringLiteral("color: %1; padding: 0 6px; border-radius: 6px;").arg(css(c.onSurfaceVariant)));
    w.rule(QStringLiteral("QToolButton#status-login"), QStringLiteral("color: %1; font-weight: 600;").arg(css(flagColor(w.theme))));
    w.rule(QStringLiteral("QAbstractButton#status-import"), QStringLiteral("border-radius: 6px;"));
    w.rule(QStringLiteral("QAbstractButton#status-import:hover"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.08)));
    w.rule(QStringLiteral("QLabel#status-import-text"), QStringLiteral("color: %1; font-weight: 600;").arg(css(c.primary)));
    w.rule(QStringLiteral("QLabel#status-import-text[error=\"true\"]"), QStringLiteral("color: %1;").arg(css(c.error)));

    // Error bar: text and buttons in the error container's text colour.
    w.rule(QStringLiteral("QLabel#error-text"),
           QStringLiteral("color: %1; padding-top: 2px; selection-background-color: %2;").arg(css(c.onErrorContainer), css(c.onErrorContainer, 0.2)));
    w.rule(QStringLiteral("QPushButton#error-toggle, QPushButton#error-retry"),
           QStringLiteral("color: %1; min-height: 28px; padding: 0 10px;").arg(css(c.onErrorContainer)));
    w.rule(QStringLiteral("QPushButton#error-toggle:hover, QPushButton#error-retry:hover, QToolButton#error-close:hover"),
           QStringLiteral("background: %1;").arg(css(c.onErrorContainer, 0.08)));

    // Update banner: a strip in the primary container colour; the mandatory-update page's notes.
    w.rule(QStringLiteral("QLabel#update-banner-text"), QStringLiteral("color: %1;").arg(css(c.onPrimaryContainer)));
    w.rule(QStringLiteral("QPushButton#update-banner-button"), QStringLiteral("min-height: 30px; padding: 0 14px;"));
    w.rule(QStringLiteral("QPlainTextEdit#update-notes"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px; padding: 8px;")
               .arg(css(c.surfaceContainerHigh), css(c.outlineVariant))
               .arg(m.controlRadius));

    // A brief notice: an inverse snack bar.
    w.rule(QStringLiteral("QLabel#window-notice"),
           QStringLiteral("background: %1; color: %2; border-radius: %3px; padding: 10px 16px;")
               .arg(css(c.inverseSurface), css(c.inverseOnSurface))
               .arg(m.controlRadius));

    // Welcome screen: title, lead, version and the step cards.
    w.rule(QStringLiteral("QScrollArea#welcome-scroll, QWidget#welcome-page"), QStringLiteral("background: transparent;"));
    w.rule(QStringLiteral("QLabel#welcome-lead"), QStringLiteral("color: %1;").arg(css(c.onSurfaceVariant)));
    w.rule(QStringLiteral("QLabel#welcome-version"), QStringLiteral("color: %1;").arg(css(c.outline)));
    w.rule(QStringLiteral("QFrame[role=\"step\"]"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;")
               .arg(css(c.surfaceContainerLow), css(c.outlineVariant))
               .arg(m.cardRadius));
    w.rule(QStringLiteral("QLabel#step-number"), QStringLiteral("background: %1; color: %2; border-radius: 14px;").arg(css(c.primary), css(c.onPrimary)));
    w.rule(QStringLiteral("QLabel#step-text"), QStringLiteral("color: %1;").arg(css(c.onSurfaceVariant)));

    // The pane row's floating assistant and the sidebar.
    w.rule(QStringLiteral("QWidget#assistant-host"), QStringLiteral("background: %1;").arg(css(c.surface)));
    w.rule(QStringLiteral("QLabel#sidebar-beta"),
           QStringLiteral("background: %1; color: %2; border-radius: %3px; padding: 1px 6px;")
               .arg(css(c.tertiaryContainer), css(c.onTertiaryContainer))
               .arg(m.chipRadius));

    // The message list's pane: the bulk bar's count on its container.
    w.rule(QStringLiteral("QLabel#bulk-count"), QStringLiteral("color: %1; font-weight: 600;").arg(css(c.onPrimaryContainer)));

    // The command palette: a dialog's surface with a hairline, its field part of the header.
    w.rule(QStringLiteral("QFrame#palette"),
           QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;").arg(css(c.surface), css(c.outlineVariant)).arg(m.cardRadius));
    w.rule(QStringLiteral("QLineEdit#palette-input, QLineEdit#palette-input:focus"),
           QStringLiteral("background: transparent; border: none; padding: 0;"));
    w.rule(QStringLiteral("QLabel#palette-esc"),
           QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 5px; padding: 2px 7px;")
               .arg(css(c.onSurfaceVariant), css(c.surfaceContainerHigh), css(c.outlineVariant)));
}
