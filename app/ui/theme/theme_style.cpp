#include "ui/theme/theme_style.h"

#include "ui/screen_timings.h"
#include "ui/theme/theme_sheet.h"
#include "ui/widgets/keyboard_focus.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolTip>
#include <QWidget>

namespace {

class ThemeFollower;

// Every follower that lives, for applyTheme: a switch repaints them itself, not only through the
// palette change each widget may get.
QList<ThemeFollower *> &themeFollowers()
{
    static QList<ThemeFollower *> followers;
    return followers;
}

class ThemeFollower : public QObject {
public:
    ThemeFollower(QWidget *widget, std::function<void(const Theme &)> apply)
        : QObject(widget), widget_(widget), apply_(std::move(apply))
    {
        widget->installEventFilter(this);
        themeFollowers().append(this);
        apply_(themeOf(widget));
    }
    ~ThemeFollower() override { themeFollowers().removeOne(this); }

    QWidget *widget() const { return widget_; }
    void reapply() { apply_(themeOf(widget_)); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            apply_(themeOf(widget_));
        return false;
    }

private:
    QWidget *widget_;
    std::function<void(const Theme &)> apply_;
};

} // namespace

QString css(const QColor &color, double opacity)
{
    const QColor c = Theme::alpha(color, opacity);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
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
    // A hint reads as a hint beside typed text (on-surface-variant alone is nearly as dark).
    all(QPalette::PlaceholderText, Theme::alpha(c.onSurfaceVariant, 0.6));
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
    // Opaque: the style shades a button's colour for its bevel, and a translucent one came out
    // nearly black on a disabled drop-down in the light theme.
    const QColor button = c.surfaceContainer;
    const QColor ink = c.onSurface;
    const double share = 0.12;
    p.setColor(QPalette::Disabled, QPalette::Button,
               QColor::fromRgbF(float(button.redF() * (1 - share) + ink.redF() * share),
                                float(button.greenF() * (1 - share) + ink.greenF() * share),
                                float(button.blueF() * (1 - share) + ink.blueF() * share)));
    return p;
}

QString themeStyleSheet(const Theme &theme)
{
    SheetWriter w(theme);
    writeControlRules(w);
    writeShellRules(w);
    writeReaderRules(w);
    writeComposeRules(w);
    writeWizardRules(w);
    writeAlertRules(w);
    writeSignatureRules(w);
    writeSettingsRules(w);
    writePeopleRules(w);
    return w.text;
}

ThemeStyle::ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == SH_ToolTip_WakeUpDelay)
        return int(ScreenTimings::current().toolTipDelay.count());
    // The focus ring lies over the control's neighbours (parented to the window or the scroll
    // area's viewport), so its parent's edge does not cut it.
    if (hint == SH_FocusFrame_AboveWidget)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int ThemeStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_ScrollBarExtent)
        return ThemeMetrics().scrollBarWidth;
    if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
        return ThemeMetrics().focusRingOffset + ThemeMetrics().focusRingWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // Fusion outlines check boxes and radio buttons in a shade darker than the window, which
    // vanishes on a dark one: there the theme's outline colour is drawn over it.
    const bool box = element == PE_IndicatorCheckBox;
    if ((!box && element != PE_IndicatorRadioButton) || option->palette.color(QPalette::Window).lightness() >= 128)
        return;
    QColor line = option->palette.color(QPalette::Dark);
    if (!(option->state & State_Enabled))
        line.setAlphaF(0.38f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, !box);
    painter->setPen(QPen(line, 1));
    painter->setBrush(Qt::NoBrush);
    if (box) {
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    } else {
        const QRectF r(option->rect);
        painter->drawEllipse(r.center(), r.width() / 2.0 - 1, r.height() / 2.0 - 1);
    }
    painter->restore();
}

void applyTheme(QWidget *window, const Theme &theme)
{
    // Once: an application style sheet wraps the style in force, which is then no ThemeStyle.
    if (qApp->styleSheet().isEmpty() && !qobject_cast<ThemeStyle *>(QApplication::style()))
        QApplication::setStyle(new ThemeStyle);
    // The window's brightness first: widgets that restyle on the palette's change read it.
    window->setProperty(kThemeBrightnessProperty, int(theme.brightness));
    const QPalette palette = themePalette(theme);
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    // Every widget's font derives from the application's (this also drops the fonts a platform
    // gives single classes, such as its own for buttons).
    QApplication::setFont(theme.baseFont());
    // The one style sheet, on the application: setting it polishes every widget again.
    const QString sheet = themeStyleSheet(theme);
    if (qApp->styleSheet() != sheet)
        qApp->setStyleSheet(sheet);
    // The focus ring, drawn by the sheet.
    installKeyboardFocus(window);
    // Pictures drawn in the theme's colours, in this window; one follower may delete others.
    QList<QPointer<ThemeFollower>> followers;
    for (ThemeFollower *follower : themeFollowers())
        if (follower->widget() == window || window->isAncestorOf(follower->widget()))
            followers.append(follower);
    for (const QPointer<ThemeFollower> &follower : followers)
        if (follower)
            follower->reapply();
}

void setStyleProperty(QWidget *widget, const char *name, const QVariant &value)
{
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return; // the rules are matched when it is polished
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void followTheme(QWidget *widget, std::function<void(const Theme &)> apply)
{
    new ThemeFollower(widget, std::move(apply));
}
