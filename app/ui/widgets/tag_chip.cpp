/*
 * Measures and paints the chips, with one routine for a list's painter and for the widget. The
 * width comes from the label's measured text plus fixed paddings, and painting uses that same
 * width, so the space reserved and the space drawn agree. Labels are measured and shaped once and
 * then shared by all chips that carry the same text.
 */
#include "ui/widgets/tag_chip.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/laid_out_line.h"

#include <QCache>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kIcon = 12;
constexpr int kGap = 4;
constexpr int kPadH = 8;
constexpr int kHeight = 22;
constexpr int kRadius = 6;
// Read from default metrics, not from the theme passed for painting, so the widths kept per label
// hold for every theme.
const int kLabelPx = ThemeMetrics().type.labelSmall;

QFont labelFont()
{
    return Theme::font(kLabelPx, 600);
}

// A label's width and its text laid out, kept for the labels painted (a few fixed ones).
struct KeptLabel {
    int width = 0;
    LaidOutLine text;
};

// The cache owns the entry and holds up to 64; inserting another label may delete it, so the
// reference must not be kept across a later call.
KeptLabel &keptLabel(const QString &label)
{
    // Built at the first call, not at program start, as font metrics need the application object.
    static const QFontMetrics metrics(labelFont());
    // Painted on the window's thread only; kept until the end of the process.
    static auto *kept = new QCache<QString, KeptLabel>(64);
    KeptLabel *found = kept->object(label);
    if (!found) {
        found = new KeptLabel;
        found->width = metrics.horizontalAdvance(label);
        kept->insert(label, found);
    }
    return *found;
}

} // namespace

TagChipSpec categoryChip(MailCategory category)
{
    return {mailCategoryLabel(category), mailCategoryIcon(category), mailCategoryColor(category)};
}

int tagChipWidth(const TagChipSpec &chip)
{
    // A label 40 wide gives 8 + 12 + 4 + 40 + 8 = 72.
    return kPadH + kIcon + kGap + keptLabel(chip.label).width + kPadH;
}

QColor tagChipInk(const TagChipSpec &chip, const Theme &theme)
{
    return theme.readableInk(chip.color, kTagChipTint);
}

int paintTagChip(QPainter &painter, const QPoint &topLeft, int height, const TagChipSpec &chip, const Theme &theme)
{
    const int width = tagChipWidth(chip);
    const QColor ink = tagChipInk(chip, theme);
    const QRectF box(topLeft, QSizeF(width, height));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The tint is mixed from the readable ink, not from chip.color, so background and label share
    // one hue.
    painter.setBrush(Theme::alpha(ink, kTagChipTint));
    painter.drawRoundedRect(box, kRadius, kRadius);
    const QRectF icon(box.left() + kPadH, box.center().y() - kIcon / 2.0, kIcon, kIcon);
    paintIcon(painter, icon, chip.icon, ink);
    // The font must be set before the label is drawn: LaidOutLine reads it from the painter, and
    // it has to match the one the width was measured with.
    painter.setFont(labelFont());
    painter.setPen(ink);
    // In a chip 72 wide at x 0 the icon ends at 20, so the text starts at 24 and has 72 - 8 - 20 -
    // 4 = 40, exactly the label's width.
    const QRectF text(icon.right() + kGap, box.top(), box.right() - kPadH - icon.right() - kGap, box.height());
    keptLabel(chip.label).text.draw(painter, text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, chip.label);
    painter.restore();
    return width;
}

TagChip::TagChip(TagChipSpec chip, QWidget *parent) : QWidget(parent), chip_(std::move(chip))
{
    setAccessibleName(chip_.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TagChip::setChip(TagChipSpec chip)
{
    chip_ = std::move(chip);
    setAccessibleName(chip_.label);
    // Another label may need another width, so the layout has to ask sizeHint again.
    updateGeometry();
    update();
}

QSize TagChip::sizeHint() const
{
    return {tagChipWidth(chip_), kHeight};
}

void TagChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintTagChip(painter, QPoint(0, 0), height(), chip_, themeOf(this));
}

CategoryChip::CategoryChip(MailCategory category, QWidget *parent) : TagChip(categoryChip(category), parent) {}
