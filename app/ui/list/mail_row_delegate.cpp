/*
 * Measures and paints the rows of the list. sizeHint and geometry share the line heights in
 * lines_, and painting takes its rectangles from the same geometry that is offered for hit
 * testing, so parts are moved in the layout code and not in a paint method. Text work is kept
 * between paints: textsOf keeps the texts of a mail by its id, paintGroup keeps labels by their
 * text, and paintPreview breaks the lines again only when its inputs differ. The paint methods are
 * const but write to these caches.
 */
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
// With the gap of 4 added in paintPreview, the first preview line starts 17 pixels in.
constexpr int kSparkle = 13;
constexpr int kChipGap = 6;

// The rows whose texts stay laid out: a few screens of the list.
constexpr int kKeptRows = 256;
// Both limits count entries, since insert is called without a cost and each entry then counts as
// 1.
constexpr int kKeptGroups = 32;

// The line object comes from the caller's cache, one for each text of a row, and keeps its work
// between paints. A rectangle without width draws nothing.
void drawLine(QPainter &painter, const QRect &rect, const QFont &font, const QColor &color, const QString &text, ElidedLine &line,
              Qt::Alignment align = Qt::AlignLeft)
{
    if (rect.width() <= 0)
        return;
    painter.setFont(font);
    painter.setPen(color);
    line.draw(painter, rect, align | Qt::AlignVCenter | Qt::TextSingleLine, font, text);
}

} // namespace

// smallMetrics_ is built from smallFont_, and members are initialised in the order of their
// declaration, so smallFont_ has to be declared first.
MailRowDelegate::MailRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent), groupFont_(Theme::font(ThemeMetrics().type.labelSmall, 700)), smallFont_(Theme::font(ThemeMetrics().type.labelMedium)),
      smallMetrics_(smallFont_), mailTexts_(kKeptRows), groupTexts_(kKeptGroups)
{
    groupFont_.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    // The body line is measured at weight 700, the heaviest it is painted with (an unread sender).
    // The group font already has its letter spacing here, so it is measured as it is drawn.
    lines_ = rowLines(Theme::font(ThemeMetrics().type.bodyMedium, 700), smallFont_, groupFont_);
}

QSize MailRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast is unchecked: the view's model has to be a MailListModel itself, without a proxy in
    // between.
    const auto &model = static_cast<const MailListModel &>(*index.model());
    const ListRow &row = model.rowAt(index.row());
    // The height depends on compact and searching as well as on the mail, so a change of either
    // needs a new layout of the view; a repaint alone would keep the old heights.
    const int height = row.isGroup() ? lines_.group : mailRowHeight(row.mail, model.compact(), model.searching(), lines_);
    return {option.rect.width(), height};
}

RowState MailRowDelegate::stateOf(const MailListModel &model, int row, bool hovered) const
{
    RowState state;
    state.compact = model.compact();
    state.searching = model.searching();
    state.hovered = hovered;
    // A single checked mail gives every mail row a checkbox, in place of its avatar. With no
    // checks only the hovered row has one.
    state.showsCheckbox = state.hovered || model.anyChecked() || model.isChecked(model.rowAt(row).mail.id);
    return state;
}

MailRowDelegate::MailTexts &MailRowDelegate::textsOf(const MailRow &row) const
{
    MailTexts *texts = mailTexts_.object(row.id);
    // The cache owns the entry and may delete it when a later insert needs room. The returned
    // reference is therefore good for the work on one row and must not be stored.
    if (!texts) {
        texts = new MailTexts;
        mailTexts_.insert(row.id, texts);
    }
    const QDate today = QDate::currentDate();
    // The text is made again for a new entry, for a changed mail date and when the calendar day
    // changes, so a window left open past midnight does not keep the old text.
    if (texts->date.isNull() || texts->dateOf != row.date || texts->dateToday != today) {
        texts->dateOf = row.date;
        texts->dateToday = today;
        texts->date = shortDate(QDateTime::fromMSecsSinceEpoch(row.date));
        // A little slack: the painter's text layout can round a pixel wider than the metrics.
        texts->dateWidth = smallMetrics_.horizontalAdvance(texts->date) + 2;
    }
    return *texts;
}

// For callers without the texts at hand; it may add the row to the cache. The row has to be a
// mail, because a label's mail holds nothing but a borrowed id.
RowGeometry MailRowDelegate::geometry(const QRect &rect, const MailListModel &model, int row, bool hovered) const
{
    return geometry(rect, model, row, hovered, textsOf(model.rowAt(row).mail));
}

// The hover flag is part of the layout, as a hovered row has actions where others have marks and
// the date. A hit test has to pass the value the row was painted with to find the same parts.
RowGeometry MailRowDelegate::geometry(const QRect &rect, const MailListModel &model, int row, bool hovered, const MailTexts &texts) const
{
    return layoutMailRow(rect, model.rowAt(row).mail, stateOf(model, row, hovered), texts.dateWidth, lines_);
}

void MailRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &model = static_cast<const MailListModel &>(*index.model());
    const ListRow &row = model.rowAt(index.row());
    // The paint methods change the font, pen, brush and render hints, which would otherwise carry
    // over to the next row.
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
    // The plain label serves as the key although the text is drawn in capitals, since equal labels
    // give equal capitals. Groups with the same label share one entry.
    ElidedLine *line = groupTexts_.object(label);
    if (!line) {
        line = new ElidedLine;
        groupTexts_.insert(label, line);
    }
    drawLine(painter, text, groupFont_, theme.colors.onSurfaceVariant, label.toUpper(), *line);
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
    MailTexts &texts = textsOf(row);
    // Uses the texts already fetched, so the cache is not searched a second time.
    const RowGeometry g = geometry(option.rect, model, index, hovered, texts);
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
    // bottom() is the last pixel line inside the row: with top 100 and height 60 it is 159.
    // Painted after the unread bar, the hairline also crosses the bar's lower end.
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
            // Half of the 2 pixel pen falls outside its path, so the outline is drawn 1 pixel
            // further in to match the filled box. For a checkbox 20 wide the filled box is 18, and
            // a path of 16 with its pen also reaches 18.
            painter.setPen(QPen(c.onSurfaceVariant, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), theme.metrics.checkRadius, theme.metrics.checkRadius);
        }
    } else if (!state.compact) {
        // A compact row without a checkbox leaves the slot unpainted.
        paintSenderAvatar(painter, g.slot, row.sender, texts.avatar);
    }

    // Weight sets unread mails apart: 700 and 600 against 500 and 400. Reading a mail changes its
    // fonts while its cached lines stay, so the font is passed along with each draw.
    const QFont senderFont = Theme::font(theme.metrics.type.bodyMedium, row.unread ? 700 : 500);
    const QFont subjectFont = Theme::font(theme.metrics.type.bodyMedium, row.unread ? 600 : 400);
    drawLine(painter, g.sender, senderFont, c.onSurface, row.sender, texts.sender);

    // Trailing group: marks and the date, or the actions of a hovered row.
    if (state.hovered) {
        const QList<RowAction> actions = hoverActions();
        // Stops at the shorter of the two lists, so a layout with fewer rectangles is not read
        // past its end.
        for (qsizetype i = 0; i < actions.size() && i < g.actions.size(); ++i) {
            QString icon;
            QColor color = c.onSurfaceVariant;
            switch (actions[i]) {
            // The read icon shows what a click will do, while the flag icon shows the present
            // state.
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
        texts.dateLine.draw(painter, g.date, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, texts.date);
    }

    // An empty rectangle is the layout's sign that a part is not shown; preview and chips are
    // tested the same way.
    if (!g.place.isEmpty())
        drawLine(painter, g.place, smallFont_, accent, row.place, texts.place);
    drawLine(painter, g.subject, subjectFont, state.compact && !row.unread ? c.onSurfaceVariant : c.onSurface, row.subject,
             texts.subject);
    if (!g.preview.isEmpty())
        paintPreview(painter, g.preview, row.preview, row.aiPreview, widget, texts.preview);
    if (!g.chips.isEmpty()) {
        int x = g.chips.left();
        // A chip that does not fit is left out whole and x stays put, so a narrower one after it
        // can still use the room. QRect's right() is one less than the true edge: with left 50 and
        // width 100 it is 149, and a chip ending at 150 still fits.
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

void MailRowDelegate::paintPreview(QPainter &painter, const QRect &rect, const QString &text, bool ai, const QWidget *widget,
                                   PreviewLines &lines) const
{
    const Theme &theme = themeOf(widget);
    // The rectangle holds two lines; an odd height leaves one pixel over at the bottom, as 35
    // gives lines of 17.
    const int lineHeight = rect.height() / 2;
    int indent = 0;
    if (ai) {
        paintIcon(painter, QRectF(rect.left(), rect.top() + (lineHeight - kSparkle) / 2.0, kSparkle, kSparkle),
                  QStringLiteral("sparkle"), theme.colors.primary);
        indent = kSparkle + 4;
    }
    // Text, width and indent decide where the lines break. The font is not compared because it is
    // set once, in the constructor.
    if (lines.source != text || lines.width != rect.width() || lines.indent != indent) {
        lines.source = text;
        lines.width = rect.width();
        lines.indent = indent;
        // Cleared first, because an empty text sets neither part below and the former mail text
        // would remain.
        lines.first.clear();
        lines.rest.clear();
        // Two lines: the first wraps at a word, the second takes the rest with an ellipsis.
        const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        QTextLayout layout(flat, smallFont_);
        QTextOption wrap;
        // Breaks inside a word only when the word alone is wider than the line, such as a long
        // link.
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        if (first.isValid()) {
            // Only the first line makes room for the sparkle: at a width of 300 it gets 283 pixels
            // and the second line all 300.
            first.setLineWidth(rect.width() - indent);
            lines.first = flat.mid(first.textStart(), first.textLength()).trimmed();
            // Starts right behind the characters the first line took; trimming drops the space at
            // the break, so the second line does not begin with a gap.
            const QString rest = flat.mid(first.textStart() + first.textLength()).trimmed();
            if (!rest.isEmpty())
                lines.rest = smallMetrics_.elidedText(rest, Qt::ElideRight, rect.width());
        }
        layout.endLayout();
    }
    if (lines.first.isEmpty() && lines.rest.isEmpty())
        return;
    painter.setFont(smallFont_);
    painter.setPen(theme.colors.onSurfaceVariant);
    lines.firstLine.draw(painter, QRect(rect.left() + indent, rect.top(), rect.width() - indent, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines.first);
    if (!lines.rest.isEmpty())
        lines.restLine.draw(painter, QRect(rect.left(), rect.top() + lineHeight, rect.width(), lineHeight),
                            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines.rest);
}
