/*
 * Paints people and headings as rows of one height and tells which part of a row lies under a
 * point. buttonRect() and tickRect() hold the geometry; painting, hit testing and tooltips all go
 * through them, so what is drawn and what reacts to a click stay together. paint() works inwards
 * from both edges, tick and avatar from the left and buttons from the right, and the texts get
 * what remains. Everything about a person comes from the model's roles, while the buttons are the
 * same for each row.
 */
#include "ui/contacts/person_row_delegate.h"

#include "ui/contacts/person_list_model.h"
#include "ui/theme/icons.h"
#include "ui/theme/sender_avatar.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

constexpr int kRowLeft = 16;
constexpr int kRowRight = 12;
constexpr int kRowVertical = 6; // above and below the tallest part
constexpr int kRowSpacing = 12; // between the parts of a row
constexpr int kTextSpacing = 1; // between the title and the second line
constexpr int kButtonSize = 36;
constexpr int kButtonIcon = 20;
constexpr int kTickSize = 22;
constexpr int kStarSize = 16;
constexpr int kStarGap = 4;
constexpr int kDividerLeft = 72;
constexpr int kHeadingBottom = 4;
constexpr int kRowInset = 4; // the tint's distance from the list's edges

void drawPersonText(QPainter &painter, const QRect &rect, const QFont &font, const QColor &color, const QString &text, int flags)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, flags | Qt::TextSingleLine, text);
}

} // namespace

PersonRowDelegate::PersonRowDelegate(int avatarSize, QList<PersonRowButton> buttons, QObject *parent)
    : QStyledItemDelegate(parent), avatarSize_(avatarSize), buttons_(std::move(buttons)),
      titleFont_(Theme::font(ThemeMetrics().type.bodyMedium, 600)), secondFont_(Theme::font(ThemeMetrics().type.bodySmall)),
      headingFont_(Theme::font(ThemeMetrics().type.labelMedium, 600))
{
}

int PersonRowDelegate::rowHeight() const
{
    // The second line counts even for a person without one, which keeps the rows equal. An avatar
    // of 40 with texts no taller and no buttons gives 40 + 2 * 6 = 52.
    const int texts = QFontMetrics(titleFont_).height() + kTextSpacing + QFontMetrics(secondFont_).height();
    const int controls = buttons_.isEmpty() ? 0 : kButtonSize;
    return std::max({avatarSize_, controls, texts}) + 2 * kRowVertical;
}

QSize PersonRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight()};
}

QRect PersonRowDelegate::buttonRect(const QRect &row, int at) const
{
    // From the right: the last button is the right-most; an icon only takes its own width.
    int right = row.right() + 1 - kRowRight;
    // The loop has no end condition of its own: at must be a valid index into buttons_.
    for (int i = int(buttons_.size()) - 1;; --i) {
        const int size = buttons_.at(i).key.isEmpty() ? kButtonIcon : kButtonSize;
        // center() rounds down in a row of even height, which the 1 makes up for. In a row of 52
        // from 0 the centre is 25, so the button starts at 25 - 18 + 1 = 8 and leaves 8 on both
        // sides.
        if (i == at)
            return {right - size, row.center().y() - size / 2 + 1, size, size};
        right -= size + kRowSpacing;
    }
}

QRect PersonRowDelegate::tickRect(const QRect &row) const
{
    return {row.left() + kRowLeft, row.center().y() - kTickSize / 2 + 1, kTickSize, kTickSize};
}

QRect PersonRowDelegate::partRect(const QRect &row, const QModelIndex &index, const QString &part) const
{
    // An empty part would otherwise match the first icon without a key.
    if (index.data(PersonListModel::HeadingRole).toBool() || part.isEmpty())
        return {};
    if (part == kTickPart)
        return index.data(Qt::CheckStateRole).isValid() ? tickRect(row) : QRect();
    for (int at = 0; at < buttons_.size(); ++at) {
        if (buttons_.at(at).key == part)
            return buttonRect(row, at);
    }
    return {};
}

QString PersonRowDelegate::partAt(const QRect &row, const QModelIndex &index, const QPoint &pos) const
{
    // A part the row lacks has an empty rect, which contains no point, so headings and rows
    // without a tick need no test here.
    if (partRect(row, index, kTickPart).contains(pos))
        return kTickPart;
    for (const PersonRowButton &button : buttons_) {
        // Icons without a key are passed over, so a click on one counts as a click on the row.
        if (!button.key.isEmpty() && partRect(row, index, button.key).contains(pos))
            return button.key;
    }
    return {};
}

void PersonRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Theme &theme = themeOf(option.widget);
    const ThemeColors &c = theme.colors;
    const QRect row = option.rect;
    // The painter is shared with the other rows, so every way out of this method has to restore
    // it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    if (index.data(PersonListModel::HeadingRole).toBool()) {
        // The text sits at the bottom of the row, 4 above its edge, close to the people it
        // introduces.
        const QRect text = row.adjusted(kRowLeft, 0, -kRowLeft, -kHeadingBottom);
        const QString shown = QFontMetrics(headingFont_).elidedText(index.data().toString(), Qt::ElideRight, text.width());
        drawPersonText(*painter, text, headingFont_, index.data(PersonListModel::HeadingColorRole).value<QColor>(), shown,
                       Qt::AlignLeft | Qt::AlignBottom);
        painter->restore();
        return;
    }

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    if (selected || hovered) {
        QPainterPath path;
        path.addRoundedRect(QRectF(row.adjusted(kRowInset, 1, -kRowInset, -1)), theme.metrics.controlRadius, theme.metrics.controlRadius);
        // The selection wins over hover when both apply, and is stronger on a dark theme.
        painter->fillPath(path, selected ? Theme::alpha(c.primary, theme.dark() ? 0.18 : 0.10) : Theme::alpha(c.onSurface, 0.05));
    }
    // Each row draws the line above itself, so the first row and one right below a heading have
    // none.
    if (dividers_ && index.row() > 0 && !index.siblingAtRow(index.row() - 1).data(PersonListModel::HeadingRole).toBool()) {
        painter->setPen(QPen(c.outlineVariant, 1));
        // The half pixel puts the centre of the line of width 1 on a pixel row; on a whole
        // coordinate antialiasing would blur it over two.
        painter->drawLine(QPointF(row.left() + kDividerLeft, row.top() + 0.5), QPointF(row.right(), row.top() + 0.5));
    }

    int left = row.left() + kRowLeft;
    if (const QVariant tick = index.data(Qt::CheckStateRole); tick.isValid()) {
        const bool on = tick.value<Qt::CheckState>() == Qt::Checked;
        paintIcon(*painter, tickRect(row), on ? QStringLiteral("check-box") : QStringLiteral("check-box-blank"),
                  on ? c.primary : c.onSurfaceVariant);
        // The avatar starts at 16 without a tick and at 16 + 22 + 12 = 50 with one.
        left += kTickSize + kRowSpacing;
    }
    paintSenderAvatar(*painter, QRectF(left, row.center().y() - avatarSize_ / 2.0 + 1, avatarSize_, avatarSize_),
                      index.data(PersonListModel::AvatarRole).toString());
    left += avatarSize_ + kRowSpacing;

    int right = row.right() + 1 - kRowRight;
    for (int at = 0; at < buttons_.size(); ++at) {
        const QRect button = buttonRect(row, at);
        const QRect icon(button.center().x() - kButtonIcon / 2 + 1, button.center().y() - kButtonIcon / 2 + 1, kButtonIcon, kButtonIcon);
        paintIcon(*painter, icon, buttons_.at(at).icon, c.onSurfaceVariant);
        // Ends up 12 left of the left-most button; with no buttons the texts reach to the row's
        // right margin.
        right = std::min(right, button.left() - kRowSpacing);
    }
    // In a row too narrow for texts the tick, avatar and buttons remain.
    if (right <= left) {
        painter->restore();
        return;
    }

    // The texts: the title alone in the middle, or the title above the second line.
    const QFontMetrics titleMetrics(titleFont_);
    const QFontMetrics secondMetrics(secondFont_);
    const QString second = index.data(PersonListModel::SecondRole).toString();
    // Only the texts that exist are centred, so a title alone stands in the middle although the
    // row's height allows for two lines.
    const int textsHeight = titleMetrics.height() + (second.isEmpty() ? 0 : kTextSpacing + secondMetrics.height());
    const int top = row.top() + (row.height() - textsHeight) / 2;
    const bool favorite = index.data(PersonListModel::FavoriteRole).toBool();
    // The star's 4 + 16 = 20 are taken off before the title is cut, so a long title can't push the
    // star into the buttons. A short title leaves the star right behind its last letter, as its
    // place follows from the width of the cut text.
    const int titleRoom = right - left - (favorite ? kStarGap + kStarSize : 0);
    const QString title = titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, std::max(0, titleRoom));
    const int titleWidth = titleMetrics.horizontalAdvance(title);
    drawPersonText(*painter, QRect(left, top, titleWidth + 1, titleMetrics.height()), titleFont_, c.onSurface, title,
                   Qt::AlignLeft | Qt::AlignVCenter);
    if (favorite) {
        const QRect star(left + titleWidth + kStarGap, top + (titleMetrics.height() - kStarSize) / 2, kStarSize, kStarSize);
        paintIcon(*painter, star, QStringLiteral("star"), flagColor(theme));
    }
    if (!second.isEmpty()) {
        // The second line isn't shortened for the star, which stands beside the title only.
        const QString shown = secondMetrics.elidedText(second, Qt::ElideRight, right - left);
        drawPersonText(*painter, QRect(left, top + titleMetrics.height() + kTextSpacing, right - left, secondMetrics.height()), secondFont_,
                       c.onSurfaceVariant, shown, Qt::AlignLeft | Qt::AlignVCenter);
    }
    painter->restore();
}

bool PersonRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        // The tip of a button takes precedence over the row's. The tick, a bare icon and the rest
        // of the row have no match in the loop and fall through to the base class, which shows the
        // model's ToolTipRole.
        const QString part = partAt(option.rect, index, event->pos());
        for (const PersonRowButton &button : buttons_) {
            if (!part.isEmpty() && button.key == part) {
                // Given the part's rect, the tip disappears once the pointer leaves that button,
                // even within the same row.
                QToolTip::showText(event->globalPos(), button.tip, view, partRect(option.rect, index, part));
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
