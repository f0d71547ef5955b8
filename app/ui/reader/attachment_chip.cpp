#include "ui/reader/attachment_chip.h"

#include "core/neutral_name.h"
#include "platform/risky_file.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

AttachmentChip::AttachmentChip(const AttachmentInfo &info, QWidget *parent)
    : QFrame(parent), info_(info), save_(new QToolButton(this))
{
    setObjectName(QStringLiteral("attachment-chip"));
    // The name comes from the sender: shown with what could hide or reorder its letters taken out.
    const QString shownName = neutralName(info.filename);
    setAccessibleName(shownName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const Theme &theme = themeOf(parent);
    const ThemeColors &c = theme.colors;
    setStyleSheet(QStringLiteral("AttachmentChip { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                 "AttachmentChip:hover { border-color: %3; }")
                      .arg(c.surfaceContainerLow.name(), c.outlineVariant.name(), c.outline.name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 4, 6);
    row->setSpacing(8);
    auto *icon = new QLabel(this);
    // A name that opens as a program never wears the icon of the type the sender declared.
    const QString glyph = hasRiskyName(info.filename) ? QStringLiteral("file") : attachmentIconName(info.icon());
    icon->setObjectName(QStringLiteral("attachment-icon"));
    icon->setProperty("glyph", glyph);
    icon->setPixmap(themeIcon(glyph, c.primary).pixmap(24, 24));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new ElidedLabel(this);
    name->setObjectName(QStringLiteral("attachment-name"));
    name->setText(shownName);
    name->setFont(Theme::font(13, 500));
    name->setMaximumWidth(220);
    name->setMinimumWidth(std::min(220, QFontMetrics(name->font()).horizontalAdvance(shownName) + 4));
    texts->addWidget(name);
    auto *size = new QLabel(info.sizeLabel(), this);
    size->setTextFormat(Qt::PlainText);
    size->setFont(Theme::font(theme.metrics.smallPx));
    QPalette muted = size->palette();
    muted.setColor(QPalette::WindowText, c.onSurfaceVariant);
    size->setPalette(muted);
    texts->addWidget(size);
    row->addLayout(texts);
    save_->setObjectName(QStringLiteral("attachment-save"));
    save_->setIcon(themeIcon(QStringLiteral("download"), c.onSurfaceVariant));
    save_->setIconSize(QSize(18, 18));
    save_->setToolTip(QStringLiteral("Farklı kaydet"));
    save_->setAccessibleName(QStringLiteral("Farklı kaydet"));
    row->addWidget(save_);
    connect(save_, &QToolButton::clicked, this, &AttachmentChip::saveRequested);
}

void AttachmentChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT openRequested();
    QFrame::mouseReleaseEvent(event);
}

void AttachmentChip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT openRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}
