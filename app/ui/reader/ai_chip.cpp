/*
 * Combines a spinner and a tool button in one frame that has an idle and a busy look. setBusy()
 * switches the state, and applyIcon() derives margin, button style and icon from busy_, so it has
 * to run after each change of state or theme.
 */
#include "ui/reader/ai_chip.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/busy_spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

constexpr int kIconPx = 16;

} // namespace

AiChip::AiChip(const QString &key, const QString &label, const QString &icon, QWidget *parent)
    : QFrame(parent), icon_(icon), spinner_(new BusySpinner(14, this)), button_(new QToolButton(this))
{
    setProperty("chip", true);
    auto *layout = new QHBoxLayout(this);
    // The left margin of 8 does not last: the applyIcon() call at the end sets it to 0, because a
    // chip starts idle.
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(spinner_);
    layout->addWidget(button_);
    spinner_->hide();
    button_->setObjectName(key);
    button_->setProperty("part", true);
    button_->setText(label);
    button_->setAccessibleName(label);
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setIconSize(QSize(kIconPx, kIconPx));
    button_->setCursor(Qt::PointingHandCursor);
    // A disabled button emits no clicked signal, so setBusy(true) also silences pressed.
    connect(button_, &QToolButton::clicked, this, &AiChip::pressed);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyIcon();
}

void AiChip::setBusy(bool busy)
{
    // busy_ changes only here, so an equal value means the chip already looks right.
    if (busy == busy_)
        return;
    busy_ = busy;
    spinner_->setVisible(busy);
    button_->setEnabled(!busy);
    applyIcon();
}

void AiChip::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // The icon is drawn in a theme colour and would keep the old one after a theme change.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyIcon();
}

void AiChip::applyIcon()
{
    // The spinner stands where the icon was; the button keeps its left padding small then.
    layout()->setContentsMargins(busy_ ? 8 : 0, 0, 0, 0);
    // Text only while busy, so that the button reserves no room for an icon beside the spinner.
    button_->setToolButtonStyle(busy_ ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    button_->setIcon(busy_ ? QIcon() : themeIcon(icon_, themeOf(this).colors.primary));
}
