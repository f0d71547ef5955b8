/*
 * Paints a button that looks like a search field: a lens on the left, the shortcut keys on the
 * right and the prompt between them. paintEvent() measures the keys first and gives the prompt
 * what is left, shortened or dropped when space is short. setKeys() changes both the painted keys
 * and the accessible name.
 */
#include "ui/sidebar/palette_hint.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kHeight = 36;
constexpr int kPadding = 10;
constexpr int kIcon = 18;

} // namespace

PaletteHint::PaletteHint(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("palette-hint"));
    setText(QStringLiteral("Komut ara…"));
    setAccessibleName(QStringLiteral("Komut ara"));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() fill in
    // paintEvent() relies on.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaletteHint::setKeys(const QString &keys)
{
    keys_ = keys;
    setAccessibleName(keys.isEmpty() ? QStringLiteral("Komut ara") : QStringLiteral("Komut ara (") + keys + QLatin1Char(')'));
    update();
}

QSize PaletteHint::sizeHint() const
{
    return {200, kHeight};
}

QSize PaletteHint::minimumSizeHint() const
{
    // 10 * 2 + 18 = 38 pixels: room for the lens alone.
    return {kPadding * 2 + kIcon, kHeight};
}

void PaletteHint::paintEvent(QPaintEvent *)
{
    const Theme &theme = themeOf(this);
    const ThemeColors &c = theme.colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on whole pixels, so antialiasing doesn't blur
    // its straight edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, theme.metrics.controlRadius, theme.metrics.controlRadius);
    p.fillPath(path, underMouse() ? Theme::alpha(c.onSurface, 0.06) : c.surface);
    p.setPen(QPen(hasFocus() ? c.primary : c.outlineVariant, 1));
    p.drawPath(path);

    const QRect icon(kPadding, (height() - kIcon) / 2, kIcon, kIcon);
    paintIcon(p, icon, QStringLiteral("search"), c.onSurfaceVariant);

    const QFont keyFont = Theme::font(theme.metrics.type.labelSmall, 500);
    const QString &keys = keys_;
    const int keyWidth = QFontMetrics(keyFont).horizontalAdvance(keys) + 2;
    const QRect keyRect(width() - kPadding - keyWidth, 0, keyWidth, height());

    const QFont textFont = Theme::font(ThemeMetrics().type.bodySmall);
    const int textLeft = icon.right() + 1 + 8;
    // At width 200 with keys taking 42, the keys start at 148 and the text at 27 + 1 + 8 = 36,
    // which leaves 148 - 8 - 36 = 104. In a narrow button this turns negative, and the check below
    // skips the text.
    const QRect textRect(textLeft, 0, keyRect.left() - 8 - textLeft, height());
    p.setFont(textFont);
    p.setPen(c.onSurfaceVariant);
    if (textRect.width() > 0)
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(textFont).elidedText(text(), Qt::ElideRight, textRect.width()));
    p.setFont(keyFont);
    p.setPen(Theme::alpha(c.onSurfaceVariant, 0.8));
    p.drawText(keyRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, keys);
}
