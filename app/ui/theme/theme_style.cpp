#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

namespace {

QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QString css(const QColor &color, double opacity)
{
    return css(Theme::alpha(color, opacity));
}

} // namespace

QString cssColor(const QColor &color, double opacity)
{
    return css(color, opacity);
}

QPalette themePalette(const Theme &theme)
{
    const ThemeColors &c = theme.colors;
    QPalette p;
    auto all = [&p](QPalette::ColorRole role, const QColor &color) { p.setColor(QPalette::All, role, color); };
    all(QPalette::Window, c.surface);
    all(QPalette::WindowText, c.onSurface);
    all(QPalette::Base, c.surface);
    all(QPalette::AlternateBase, c.surfaceContainerLow);
    all(QPalette::Text, c.onSurface);
    all(QPalette::BrightText, c.error);
    all(QPalette::Button, c.surfaceContainer);
    all(QPalette::ButtonText, c.onSurface);
    all(QPalette::Highlight, c.primary);
    all(QPalette::HighlightedText, c.onPrimary);
    all(QPalette::ToolTipBase, c.tooltipBackground);
    all(QPalette::ToolTipText, c.tooltipText);
    all(QPalette::PlaceholderText, c.onSurfaceVariant);
    all(QPalette::Link, c.primary);
    all(QPalette::LinkVisited, c.tertiary);
    all(QPalette::Light, c.surfaceContainerLowest);
    all(QPalette::Midlight, c.surfaceContainerHigh);
    all(QPalette::Mid, c.outlineVariant);
    all(QPalette::Dark, c.outline);
    all(QPalette::Shadow, c.shadow);
    const QColor disabledText = Theme::alpha(c.onSurface, 0.38);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, Theme::alpha(c.onSurface, 0.12));
    return p;
}

QString themeStyleSheet(const Theme &theme)
{
    const ThemeColors &c = theme.colors;
    const ThemeMetrics &m = theme.metrics;
    QString s;
    auto rule = [&s](const QString &selector, const QString &body) { s += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n"); };
    rule(QStringLiteral("QToolTip"),
         QStringLiteral("background: %1; color: %2; border: none; border-radius: %3px; padding: 4px 8px; font-size: %4px;")
             .arg(css(c.tooltipBackground), css(c.tooltipText))
             .arg(m.chipRadius)
             .arg(m.smallPx));
    // Text fields: filled, a hairline when idle, the primary colour when focused, the error
    // colour when the field carries property error=true. Padding shrinks by the thicker border.
    rule(QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: %5px %6px; "
                        "selection-background-color: %7; selection-color: %8;")
             .arg(css(c.surfaceContainerLow), css(c.onSurface), css(c.outlineVariant))
             .arg(m.controlRadius)
             .arg(m.fieldPaddingV - 1)
             .arg(m.fieldPaddingH - 1)
             .arg(css(c.primaryContainer), css(c.onPrimaryContainer)));
    rule(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus"),
         QStringLiteral("border: 2px solid %1; padding: %2px %3px;").arg(css(c.primary)).arg(m.fieldPaddingV - 2).arg(m.fieldPaddingH - 2));
    rule(QStringLiteral("QLineEdit[error=\"true\"]"), QStringLiteral("border-color: %1;").arg(css(c.error)));
    rule(QStringLiteral("QLineEdit[error=\"true\"]:focus"), QStringLiteral("border: 2px solid %1;").arg(css(c.error)));
    // Buttons: filled by default; variant=outlined or variant=text for the quieter kinds.
    rule(QStringLiteral("QPushButton"),
         QStringLiteral("background: %1; color: %2; border: none; border-radius: %3px; min-height: %4px; padding: 0 16px; font-weight: 600;")
             .arg(css(c.primary), css(c.onPrimary))
             .arg(m.controlRadius)
             .arg(m.buttonMinHeight));
    rule(QStringLiteral("QPushButton:hover"), QStringLiteral("background: %1;").arg(css(c.primary.lighter(c.primary.lightnessF() < 0.5 ? 115 : 95))));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]"),
         QStringLiteral("background: transparent; color: %1; border: 1px solid %2;").arg(css(c.primary), css(c.outlineVariant)));
    rule(QStringLiteral("QPushButton[variant=\"text\"]"), QStringLiteral("background: transparent; color: %1;").arg(css(c.primary)));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:hover, QPushButton[variant=\"text\"]:hover"),
         QStringLiteral("background: %1;").arg(css(c.primary, 0.08)));
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("background: %1; color: %2;").arg(css(c.onSurface, 0.12), css(c.onSurface, 0.38)));
    // Icon buttons: no minimum height.
    rule(QStringLiteral("QToolButton"),
         QStringLiteral("background: transparent; border: none; border-radius: %1px; padding: 4px; color: %2;")
             .arg(m.controlRadius)
             .arg(css(c.onSurfaceVariant)));
    rule(QStringLiteral("QToolButton:hover"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.08)));
    rule(QStringLiteral("QToolButton:pressed"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.12)));
    // Scroll bars: a thin rounded thumb, no arrows.
    rule(QStringLiteral("QScrollBar:vertical"), QStringLiteral("background: transparent; width: %1px; margin: 0;").arg(m.scrollBarWidth));
    rule(QStringLiteral("QScrollBar:horizontal"), QStringLiteral("background: transparent; height: %1px; margin: 0;").arg(m.scrollBarWidth));
    rule(QStringLiteral("QScrollBar::handle"),
         QStringLiteral("background: %1; border-radius: %2px; min-height: 32px; min-width: 32px;")
             .arg(css(c.onSurfaceVariant, 0.35))
             .arg(m.scrollBarWidth / 2));
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"), QStringLiteral("width: 0; height: 0; border: none; background: none;"));
    rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"), QStringLiteral("background: none;"));
    // Menus and pop-ups.
    rule(QStringLiteral("QMenu"),
         QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px;")
             .arg(css(c.surface), css(c.onSurface), css(c.outlineVariant))
             .arg(m.controlRadius));
    rule(QStringLiteral("QMenu::item"), QStringLiteral("padding: 6px 12px; border-radius: 6px;"));
    rule(QStringLiteral("QMenu::item:selected"), QStringLiteral("background: %1;").arg(css(c.onSurface, 0.08)));
    // Tabs: the indicator under the label, the divider below the bar.
    rule(QStringLiteral("QTabBar::tab"), QStringLiteral("background: transparent; color: %1; padding: 8px 12px; border: none; font-weight: 600;").arg(css(c.onSurfaceVariant)));
    rule(QStringLiteral("QTabBar::tab:selected"), QStringLiteral("color: %1; border-bottom: 2px solid %1;").arg(css(c.primary)));
    rule(QStringLiteral("QTabWidget::pane"), QStringLiteral("border: none; border-top: 1px solid %1;").arg(css(c.outlineVariant)));
    // Cards and dialogs: objectName or role property "card"/"dialog".
    rule(QStringLiteral("QFrame[role=\"card\"]"),
         QStringLiteral("background: %1; border: 1px solid %2; border-radius: %3px;").arg(css(c.surface), css(c.outlineVariant)).arg(m.cardRadius));
    rule(QStringLiteral("QFrame[role=\"dialog\"]"), QStringLiteral("background: %1; border-radius: %2px;").arg(css(c.surface)).arg(m.cardRadius));
    // Dividers: a hairline in the outline-variant colour at 60 %.
    rule(QStringLiteral("QFrame[role=\"divider\"]"),
         QStringLiteral("background: %1; border: none; min-height: 1px; max-height: 1px;").arg(css(c.outlineVariant, 0.6)));
    return s;
}

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return ThemeMetrics().toolTipDelayMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_ScrollBarExtent)
        return ThemeMetrics().scrollBarWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void applyTheme(QWidget *window, const Theme &theme)
{
    if (!qobject_cast<ThemeStyle *>(QApplication::style()))
        QApplication::setStyle(new ThemeStyle);
    // The palette goes to the application: a style sheet makes every widget under it take its
    // colours from the application's palette, whatever the window was given.
    const QPalette palette = themePalette(theme);
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    window->setProperty(kThemeBrightnessProperty, int(theme.brightness));
    window->setFont(Theme::font(theme.metrics.bodyPx));
    window->setStyleSheet(themeStyleSheet(theme));
}
