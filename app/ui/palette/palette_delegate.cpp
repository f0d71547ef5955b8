/*
 * Draws a palette row from the model's roles, working inwards from both edges: the icon fixes
 * where the title starts, the shortcut or group fixes where the text must stop, and title and
 * detail share the space between. The fonts are made once in the constructor, while the colours
 * come from the widget's theme at each paint.
 */
#include "ui/palette/palette_delegate.h"

#include "ui/palette/palette_model.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSideInset = 6;    // the highlight's distance from the list's edges
constexpr int kPadding = 18;     // from the list's edges to the icon and to the right-hand text
constexpr int kIconSize = 20;
constexpr int kIconGap = 14;
constexpr int kTrailingGap = 16; // between the title line and the right-hand text
constexpr int kCapPaddingH = 7;
constexpr int kCapHeight = 22;
constexpr int kTitleLine = 20; // the title's line at the type scale's size

// Leaves its font and pen set on the painter; the save and restore in paint keep them from
// reaching the caller.
void drawText(QPainter &painter, const QRect &rect, const QFont &font, const QColor &color, const QString &text)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// Shared by the constructor and rowHeight, so the height is worked out from the same font the
// title is drawn with.
QFont titleFont()
{
    return Theme::font(ThemeMetrics().type.bodyMedium, 600);
}

} // namespace

PaletteDelegate::PaletteDelegate(QObject *parent)
    : QStyledItemDelegate(parent), titleFont_(titleFont()), detailFont_(Theme::font(ThemeMetrics().type.labelMedium)),
      trailingFont_(Theme::font(ThemeMetrics().type.labelMedium))
{
}

int PaletteDelegate::rowHeight()
{
    // Computed at the first call and kept for the rest of the run, so later calls cost nothing and
    // rows can't differ in height.
    static const int height = heightForText(titleFont(), kRowHeight, kTitleLine);
    return height;
}

QSize PaletteDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight()};
}

void PaletteDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Theme &theme = themeOf(option.widget);
    const ThemeColors &c = theme.colors;
    const QRect row = option.rect;
    const bool selected = option.state.testFlag(QStyle::State_Selected);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QPainterPath path;
        // Two pixels stay free above and below, so the highlights of neighbouring rows would not
        // touch: a row of 48 gets one of 44.
        path.addRoundedRect(QRectF(row.adjusted(kSideInset, 2, -kSideInset, -2)), theme.metrics.controlRadius,
                            theme.metrics.controlRadius);
        painter->fillPath(path, Theme::alpha(c.primary, theme.dark() ? 0.18 : 0.10));
    }

    // QRect's centre rounds down, which the added 1 makes up for: in a row from 0 to 47 the centre
    // is 23, so the icon starts at 14 and leaves 14 pixels above and below.
    const QRect icon(row.left() + kPadding, row.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
    paintIcon(*painter, icon, index.data(PaletteModel::IconRole).toString(), selected ? c.primary : c.onSurfaceVariant);

    // The right-hand text: the shortcut as a key cap, else the group.
    const QString shortcut = index.data(PaletteModel::ShortcutRole).toString();
    const QString trailing = shortcut.isEmpty() ? index.data(PaletteModel::GroupRole).toString() : shortcut;
    const QFontMetrics trailingMetrics(trailingFont_);
    // Stays at the padding when there is neither shortcut nor group, which gives the title that
    // space too.
    int trailingLeft = row.right() - kPadding;
    if (!trailing.isEmpty()) {
        const int textWidth = trailingMetrics.horizontalAdvance(trailing);
        if (!shortcut.isEmpty()) {
            // The cap grows with its text: 40 pixels of text make it 54 wide, ending at the right
            // padding.
            const QRect cap(row.right() - kPadding - textWidth - 2 * kCapPaddingH, row.center().y() - kCapHeight / 2 + 1,
                            textWidth + 2 * kCapPaddingH, kCapHeight);
            painter->setPen(QPen(c.outlineVariant, 1));
            painter->setBrush(c.surfaceContainerHigh);
            // A pen 1 pixel wide is centred on its path, so the half pixel inset puts the outline
            // on whole pixels inside the cap.
            painter->drawRoundedRect(QRectF(cap).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            painter->setFont(trailingFont_);
            painter->setPen(c.onSurfaceVariant);
            painter->drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, trailing);
            trailingLeft = cap.left();
        } else {
            const QRect text(row.right() - kPadding - textWidth, row.top(), textWidth, row.height());
            drawText(*painter, text, trailingFont_, Theme::alpha(c.onSurfaceVariant, 0.85), trailing);
            trailingLeft = text.left();
        }
    }

    // The title, then the detail after three blanks; the detail gives way first.
    const int left = icon.right() + 1 + kIconGap;
    // In a row 620 wide starting at 0, left is 18 + 20 + 14 = 52. A cap 54 wide starts at 547, so
    // right is 531 and the text gets 479 pixels.
    const int right = trailingLeft - kTrailingGap;
    // A row too narrow for this draws neither title nor detail.
    if (right > left) {
        const QFontMetrics titleMetrics(titleFont_);
        // The title is elided against the whole space and the detail only gets what remains, so a
        // title that fills the line leaves the detail out.
        const QString title = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, right - left);
        const int titleWidth = titleMetrics.horizontalAdvance(title);
        drawText(*painter, QRect(left, row.top(), titleWidth + 1, row.height()), titleFont_, c.onSurface, title);

        const QString detail = index.data(PaletteModel::DetailRole).toString();
        const QFontMetrics detailMetrics(detailFont_);
        const int detailLeft = left + titleWidth + detailMetrics.horizontalAdvance(QStringLiteral("   "));
        // The detail needs more than two ellipses of room, or little but the ellipsis would show:
        // with one 10 wide, 20 pixels draw nothing and 21 do.
        if (!detail.isEmpty() && right - detailLeft > detailMetrics.horizontalAdvance(QStringLiteral("…")) * 2) {
            const QString shown = detailMetrics.elidedText(detail, Qt::ElideRight, right - detailLeft);
            drawText(*painter, QRect(detailLeft, row.top() + 1, right - detailLeft, row.height()), detailFont_, c.onSurfaceVariant, shown);
        }
    }
    painter->restore();
}
