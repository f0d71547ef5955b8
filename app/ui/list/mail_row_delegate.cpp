#include "ui/list/mail_row_delegate.h"

#include "ui/list/mail_list_model.h"
#include "ui/theme/dates.h"
#include "ui/theme/icons.h"
#include "ui/theme/sender_avatar.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/list_keys.h"
#include "ui/widgets/tag_chip.h"

#include <QPainter>
#include <QTextLayout>

using namespace rowmetrics;

namespace {

constexpr int kGroupIndent = 16;
constexpr int kActionIcon = 18;
constexpr int kSparkle = 13;
constexpr int kChipGap = 6;

QString elided(const QFont &font, const QString &text, int width)
{
    return QFontMetrics(font).elidedText(text, Qt::ElideRight, width);
}

void drawLine(QPainter &painter, const QRect &rect, const QFont &font, const QColor &color, const QString &text,
              Qt::Alignment align = Qt::AlignLeft)
{
    if (rect.width() <= 0)
        return;
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, align | Qt::AlignVCenter | Qt::TextSingleLine, elided(font, text, rect.width()));
}

} // namespace

MailRowDelegate::MailRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent), groupFont_(Theme::font(ThemeMetrics().type.labelSmall, 700)), smallFont_(Theme::font(ThemeMetrics().type.labelMedium)),
      smallMetrics_(smallFont_)
{
    groupFont_.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    lines_ = rowLines(Theme::font(ThemeMetrics().type.bodyMedium, 700), smallFont_, groupFont_);
}

QSize MailRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &model = static_cast<const MailListModel &>(*index.model());
    const ListRow &row = model.rowAt(index.row());
    const int height = row.isGroup() ? lines_.group : mailRowHeight(row.mail, model.compact(), model.searching(), lines_);
    return {option.rect.width(), height};
}

RowState MailRowDelegate::stateOf(const MailListModel &model, int row, bool hovered) const
{
    RowState state;
    state.compact = model.compact();
    state.searching = model.searching();
    state.hovered = hovered;
    state.showsCheckbox = state.hovered || model.anyChecked() || model.isChecked(model.rowAt(row).mail.id);
    return state;
}

RowGeometry MailRowDelegate::geometry(const QRect &rect, const MailListModel &model, int row, bool hovered) const
{
    const MailRow &mail = model.rowAt(row).mail;
    // A little slack: the painter's text layout can round a pixel wider than the metrics.
    const int dateWidth = smallMetrics_.horizontalAdvance(shortDate(QDateTime::fromMSecsSinceEpoch(mail.date))) + 2;
    return layoutMailRow(rect, mail, stateOf(model, row, hovered), dateWidth, lines_);
}

void MailRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &model = static_cast<const MailListModel &>(*index.model());
    const ListRow &row = model.rowAt(index.row());
    painter->save();
    if (row.isGroup())
        paintGroup(*painter, option.rect, row.group, option.widget);
    else
        paintMail(*painter, option, model, index.row());
    painter->restore();
}

void MailRowDelegate::paintGroup(QPainter &painter, const QRect &rect, const QString &label, const QWidget *widget) const
{
    const Theme &theme = themeOf(widget);
    painter.fillRect(rect, theme.colors.surfaceContainerLow);
    const QRect text = rect.adjusted(kGroupIndent, 0, -kPadH, 0);
    drawLine(painter, text, groupFont_, theme.colors.onSurfaceVariant, label.toUpper());
}

void MailRowDelegate::paintMail(QPainter &painter, const QStyleOptionViewItem &option, const MailListModel &model, int index) const
{
    const QWidget *widget = option.widget;
    const Theme &theme = themeOf(widget);
    const ThemeColors &c = theme.colors;
    const MailRow &row = model.rowAt(index).mail;
    // The view tells which row the pointer is over.
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const RowState state = stateOf(model, index, hovered);
    const RowGeometry g = geometry(option.rect, model, index, hovered);
    const QRect &rect = option.rect;
    painter.setRenderHint(QPainter::Antialiasing);

    // Background, the first that applies: checked, open, hovered.
    if (model.isChecked(row.id))
        painter.fillRect(rect, Theme::alpha(c.primaryContainer, 0.55));
    else if (model.isSelected(row.id))
        painter.fillRect(rect, Theme::alpha(c.secondaryContainer, 0.7));
    else if (state.hovered)
        painter.fillRect(rect, Theme::alpha(c.onSurface, 0.04));
    // The unread bar in the account's colour and the hairline below.
    const QColor accent = row.accountColor.isValid() ? row.accountColor : c.primary;
    if (row.unread)
        painter.fillRect(QRect(rect.left(), rect.top(), kLeftBar, rect.height()), accent);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), Theme::alpha(c.outline, 0.4));

    // Leading slot.
    if (state.showsCheckbox) {
        const bool checked = model.isChecked(row.id);
        const QRectF box = QRectF(g.checkbox).adjusted(1, 1, -1, -1);
        if (checked) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.primary);
            painter.drawRoundedRect(box, theme.metrics.checkRadius, theme.metrics.checkRadius);
            paintIcon(painter, box.adjusted(1, 1, -1, -1), QStringLiteral("check"), c.onPrimary);
        } else {
            painter.setPen(QPen(c.onSurfaceVariant, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), theme.metrics.checkRadius, theme.metrics.checkRadius);
        }
    } else if (!state.compact) {
        paintSenderAvatar(painter, g.slot, row.sender);
    }

    const QFont senderFont = Theme::font(theme.metrics.type.bodyMedium, row.unread ? 700 : 500);
    const QFont subjectFont = Theme::font(theme.metrics.type.bodyMedium, row.unread ? 600 : 400);
    drawLine(painter, g.sender, senderFont, c.onSurface, row.sender);

    // Trailing group: marks and the date, or the actions of a hovered row.
    if (state.hovered) {
        const QList<RowAction> actions = hoverActions();
        for (qsizetype i = 0; i < actions.size() && i < g.actions.size(); ++i) {
            QString icon;
            QColor color = c.onSurfaceVariant;
            switch (actions[i]) {
            case RowAction::toggleRead: icon = row.unread ? QStringLiteral("mail-read") : QStringLiteral("mail-unread"); break;
            case RowAction::toggleFlag:
                icon = row.flagged ? QStringLiteral("flag") : QStringLiteral("flag-outline");
                if (row.flagged)
                    color = flagColor(widget);
                break;
            case RowAction::trash:
                icon = QStringLiteral("delete");
                color = c.error;
                break;
            default: break;
            }
            QRectF iconRect(0, 0, kActionIcon, kActionIcon);
            iconRect.moveCenter(QRectF(g.actions[i]).center());
            paintIcon(painter, iconRect, icon, color);
        }
    } else {
        const QList<RowMark> marks = rowMarks(row);
        for (qsizetype i = 0; i < marks.size() && i < g.marks.size(); ++i) {
            switch (marks[i]) {
            case RowMark::important: paintIcon(painter, g.marks[i], QStringLiteral("priority"), c.error); break;
            case RowMark::flagged: paintIcon(painter, g.marks[i], QStringLiteral("flag"), flagColor(widget)); break;
            case RowMark::attachment: paintIcon(painter, g.marks[i], QStringLiteral("attach"), c.onSurfaceVariant); break;
            }
        }
        // The date is never cut: its rectangle was made to fit it.
        painter.setFont(smallFont_);
        painter.setPen(row.unread ? c.primary : c.onSurfaceVariant);
        painter.drawText(g.date, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                         shortDate(QDateTime::fromMSecsSinceEpoch(row.date)));
    }

    if (!g.place.isEmpty())
        drawLine(painter, g.place, smallFont_, accent, row.place);
    drawLine(painter, g.subject, subjectFont, state.compact && !row.unread ? c.onSurfaceVariant : c.onSurface, row.subject);
    if (!g.preview.isEmpty())
        paintPreview(painter, g.preview, row.preview, row.aiPreview, widget);
    if (!g.chips.isEmpty()) {
        int x = g.chips.left();
        auto chip = [&](const TagChipSpec &spec) {
            if (x + tagChipWidth(spec) > g.chips.right() + 1)
                return;
            x += paintTagChip(painter, QPoint(x, g.chips.top()), g.chips.height(), spec, theme) + kChipGap;
        };
        if (row.showsCategory())
            chip(categoryChip(row.category));
        if (row.awaitingReply)
            chip({QStringLiteral("Yanıt bekliyor"), QStringLiteral("reply"), flagColor(widget)});
    }
    // The keyboard cursor, where it is not on the open mail (in check mode it moves alone).
    if (option.state.testFlag(QStyle::State_HasFocus) && !model.isSelected(row.id))
        paintKeyboardCursor(painter, QRectF(rect).adjusted(kLeftBar, 0, 0, -1), theme, theme.metrics.checkRadius);
}

void MailRowDelegate::paintPreview(QPainter &painter, const QRect &rect, const QString &text, bool ai, const QWidget *widget) const
{
    const Theme &theme = themeOf(widget);
    const int lineHeight = rect.height() / 2;
    int indent = 0;
    if (ai) {
        paintIcon(painter, QRectF(rect.left(), rect.top() + (lineHeight - kSparkle) / 2.0, kSparkle, kSparkle),
                  QStringLiteral("sparkle"), theme.colors.primary);
        indent = kSparkle + 4;
    }
    // Two lines: the first wraps at a word, the second takes the rest with an ellipsis.
    const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, smallFont_);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        layout.endLayout();
        return;
    }
    first.setLineWidth(rect.width() - indent);
    layout.endLayout();
    const QString firstText = flat.mid(first.textStart(), first.textLength());
    const QString rest = flat.mid(first.textStart() + first.textLength()).trimmed();
    painter.setFont(smallFont_);
    painter.setPen(theme.colors.onSurfaceVariant);
    painter.drawText(QRect(rect.left() + indent, rect.top(), rect.width() - indent, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, firstText.trimmed());
    if (!rest.isEmpty())
        painter.drawText(QRect(rect.left(), rect.top() + lineHeight, rect.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, smallMetrics_.elidedText(rest, Qt::ElideRight, rect.width()));
}
