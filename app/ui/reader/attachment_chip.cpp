/*
 * Builds the whole chip in its constructor: the type icon, a column with name and size, and the
 * save button. The sender's file name is used in two forms: the raw one decides whether the icon
 * must be neutral, the cleaned one is what the user sees and hears. Afterwards the chip only
 * forwards clicks, as openRequested for itself and saveRequested for its button.
 */
#include "ui/reader/attachment_chip.h"

#include "core/neutral_name.h"
#include "platform/risky_file.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

AttachmentChip::AttachmentChip(const AttachmentInfo &info, QWidget *parent)
    : ContentButton(parent), info_(info), save_(new QToolButton(this))
{
    setObjectName(QStringLiteral("attachment-chip"));
    // The name comes from the sender: shown with what could hide or reorder its letters taken out.
    const QString shownName = neutralName(info.filename);
    // A screen reader gets the same cleaned name as the screen shows.
    setAccessibleName(shownName);
    setAccessibleDescription(QStringLiteral("Ek, ") + info.sizeLabel() + QStringLiteral("; açmak için Enter"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 4, 6);
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    // A name that opens as a program never wears the icon of the type the sender declared.
    const QString glyph = hasRiskyName(info.filename) ? QStringLiteral("file") : attachmentIconName(info.icon());
    icon->setObjectName(QStringLiteral("attachment-icon"));
    // Keeps the chosen icon name readable on the label, since the pixmap itself does not tell it.
    icon->setProperty("glyph", glyph);
    // The lambda holds copies of the pointer and the glyph name, because it can run again after
    // this constructor has returned.
    followTheme(icon, [icon, glyph](const Theme &theme) { icon->setPixmap(themeIcon(glyph, theme.colors.primary).pixmap(24, 24)); });
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new ElidedLabel(this);
    name->setObjectName(QStringLiteral("attachment-name"));
    name->setText(shownName);
    // Set before the widths below, which are measured with this font.
    name->setFont(Theme::font(ThemeMetrics().type.bodySmall, 500));
    name->setMaximumWidth(220);
    // A short name gets its full width plus 4 spare pixels, a long one stops at the maximum: 90
    // pixels of text give a minimum of 94, while 400 give 220 and the label cuts the name. Without
    // the minimum, the layout could squeeze short names too.
    name->setMinimumWidth(std::min(220, QFontMetrics(name->font()).horizontalAdvance(shownName) + 4));
    texts->addWidget(name);
    auto *size = new QLabel(info.sizeLabel(), this);
    size->setTextFormat(Qt::PlainText);
    size->setFont(Theme::font(ThemeMetrics().type.labelMedium));
    setStyleProperty(size, "muted", true);
    texts->addWidget(size);
    row->addLayout(texts);
    save_->setObjectName(QStringLiteral("attachment-save"));
    followTheme(save_, [save = save_](const Theme &theme) { save->setIcon(themeIcon(QStringLiteral("download"), theme.colors.onSurfaceVariant)); });
    save_->setIconSize(QSize(18, 18));
    save_->setToolTip(QStringLiteral("Farklı kaydet"));
    save_->setAccessibleName(QStringLiteral("Farklı kaydet"));
    // The button is a child that takes its own mouse presses, so a click on it saves without also
    // opening the attachment.
    row->addWidget(save_);
    connect(save_, &QToolButton::clicked, this, &AttachmentChip::saveRequested);
    // clicked is the chip's own signal, inherited from ContentButton, and not that of save_.
    connect(this, &AttachmentChip::clicked, this, &AttachmentChip::openRequested);
}
