#include "ui/sidebar/sidebar_delegate.h"

#include "ui/sidebar/sidebar_model.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/list_keys.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {

constexpr int kPadding = 10;     // left and right of every row
constexpr int kLevelIndent = 16; // per nesting level
constexpr int kIconGap = 10;
constexpr int kCountGap = 8;
const int kLabelPx = ThemeMetrics().type.bodySmall;
constexpr int kDot = 8;
constexpr int kTextLine = 20; // the label's line in every row at the type scale's sizes
constexpr int kWarning = 16;
constexpr int kArchiveIcon = 16;

void drawText(QPainter &painter, const QRect &rect, const QFont &font, const QColor &color, const QString &text,
              Qt::Alignment align = Qt::AlignLeft)
{
    if (rect.width() <= 0)
        return;
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

QRect centredSquare(int left, const QRect &row, int size)
{
    return {left, row.top() + (row.height() - size) / 2, size, size};
}

} // namespace

SidebarDelegate::SidebarDelegate(QObject *parent)
    : QStyledItemDelegate(parent), headingFont_(Theme::font(ThemeMetrics().type.labelMedium, 600)), countFont_(Theme::font(ThemeMetrics().type.labelMedium, 600)),
      archiveFont_(Theme::font(ThemeMetrics().type.labelMedium, 600))
{
}

QFont SidebarDelegate::labelFont(const SidebarRow &row) const
{
    if (row.kind == SidebarRow::Kind::account)
        return Theme::font(kLabelPx, row.bold ? 700 : 500);
    return Theme::font(kLabelPx, row.count > 0 ? 600 : 400);
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &model = static_cast<const SidebarModel &>(*index.model());
    return {option.rect.width(), rowHeight(model.rowAt(index.row()))};
}

int SidebarDelegate::rowHeight(const SidebarRow &row) const
{
    switch (row.kind) {
    case SidebarRow::Kind::heading: return heightForText(headingFont_, kHeadingHeight, kTextLine);
    case SidebarRow::Kind::account: return heightForText(labelFont(row), kAccountHeight, kTextLine);
    case SidebarRow::Kind::archive: return heightForText(archiveFont_, kArchiveHeight, kTextLine);
    case SidebarRow::Kind::nav: break;
    }
    return heightForText(labelFont(row), kNavHeight, kTextLine);
}

SidebarRowGeometry SidebarDelegate::geometry(const QRect &rect, const SidebarRow &row) const
{
    SidebarRowGeometry g;
    int left = rect.left() + kPadding;
    int right = rect.right() + 1 - kPadding;
    switch (row.kind) {
    case SidebarRow::Kind::heading:
        // The heading sits low in its row, close to what it names.
        g.label = QRect(left, rect.top() + 12, right - left, rect.height() - 14);
        return g;
    case SidebarRow::Kind::archive:
        // The box sits in the slot of a folder icon, so it lines up with the folders below.
        left += kLevelIndent * row.level;
        g.icon = centredSquare(left + (kIconSize - kArchiveIcon) / 2, rect, kArchiveIcon);
        left += kIconSize + kIconGap;
        g.label = QRect(left, rect.top(), right - left, rect.height());
        return g;
    case SidebarRow::Kind::account: {
        g.background = rect.adjusted(0, 1, 0, -1);
        g.chevron = centredSquare(left, rect, kIconSize);
        g.dot = centredSquare(g.chevron.right() + 1 + 6, rect, kDot);
        if (row.count > 0) {
            const int width = QFontMetrics(countFont_).horizontalAdvance(QString::number(row.count)) + 2;
            g.count = QRect(right - width, rect.top(), width, rect.height());
            right = g.count.left() - kCountGap;
        }
        if (row.warning) {
            g.warning = centredSquare(right - kWarning, rect, kWarning);
            right = g.warning.left() - 6;
        }
        left = g.dot.right() + 1 + 10;
        g.label = QRect(left, rect.top(), right - left, rect.height());
        return g;
    }
    case SidebarRow::Kind::nav: break;
    }
    g.background = rect.adjusted(0, 1, 0, -1);
    left += kLevelIndent * std::clamp(row.level, 0, 4);
    g.icon = centredSquare(left, rect, kIconSize);
    if (row.count > 0) {
        const int width = QFontMetrics(countFont_).horizontalAdvance(QString::number(row.count)) + 2;
        g.count = QRect(right - width, rect.top(), width, rect.height());
        right = g.count.left() - kCountGap;
    }
    left = g.icon.right() + 1 + kIconGap;
    g.label = QRect(left, rect.top(), right - left, rect.height());
    return g;
}

void SidebarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &model = static_cast<const SidebarModel &>(*index.model());
    const SidebarRow &row = model.rowAt(index.row());
    const ThemeColors &c = themeOf(option.widget).colors;
    const SidebarRowGeometry g = geometry(option.rect, row);
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    const bool hovered = (option.state & QStyle::State_MouseOver) && row.clickable();
    if (!g.background.isEmpty() && (row.selected || hovered)) {
        QPainterPath path;
        path.addRoundedRect(QRectF(g.background), 8, 8);
        p.fillPath(path, row.selected ? c.secondaryContainer : Theme::alpha(c.onSurface, 0.06));
    }
    const QColor text = row.selected ? c.onSecondaryContainer : c.onSurface;

    switch (row.kind) {
    case SidebarRow::Kind::heading:
        drawText(p, g.label, headingFont_, c.onSurfaceVariant, row.label);
        break;
    case SidebarRow::Kind::archive:
        paintIcon(p, g.icon, row.icon, c.onSurfaceVariant);
        drawText(p, g.label, archiveFont_, c.onSurfaceVariant, row.label);
        break;
    case SidebarRow::Kind::account:
        paintIcon(p, g.chevron, row.expanded ? QStringLiteral("expand-more") : QStringLiteral("chevron-right"),
                  c.onSurfaceVariant);
        p.setPen(Qt::NoPen);
        p.setBrush(row.color.value_or(c.primary));
        p.drawEllipse(QRectF(g.dot));
        drawText(p, g.label, labelFont(row), text, row.label);
        if (row.warning)
            paintIcon(p, g.warning, QStringLiteral("warning"), c.error);
        if (row.count > 0)
            drawText(p, g.count, countFont_, c.primary, QString::number(row.count), Qt::AlignRight);
        break;
    case SidebarRow::Kind::nav:
        paintIcon(p, g.icon, row.icon, row.color.value_or(c.onSurfaceVariant));
        // A parent that is no folder of its own is a name row, in the secondary text colour.
        drawText(p, g.label, labelFont(row), row.clickable() ? text : c.onSurfaceVariant, row.label);
        if (row.count > 0)
            drawText(p, g.count, countFont_, row.color.value_or(c.primary), QString::number(row.count), Qt::AlignRight);
        break;
    }
    // The keyboard cursor, where it is not on the selected row.
    if (option.state.testFlag(QStyle::State_HasFocus) && row.clickable() && !row.selected)
        paintKeyboardCursor(p, QRectF(g.background.isEmpty() ? option.rect.adjusted(0, 1, 0, -1) : g.background),
                            themeOf(option.widget), 8);
    p.restore();
}
