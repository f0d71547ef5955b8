/*
 * Joins a spinner, two tool buttons and a divider into one frame with a signal for each button.
 * setRunning switches between the idle and the running look. Whatever depends on the theme or on
 * running_ in icons, button style and margin is set in applyIcons, so the constructor, setRunning
 * and palette or style changes all end there.
 */
#include "ui/reader/translate_chip.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/busy_spinner.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

constexpr double kFadedOpacity = 0.38;

} // namespace

TranslateChip::TranslateChip(QWidget *parent)
    : QFrame(parent), spinner_(new BusySpinner(14, this)), left_(new QToolButton(this)), right_(new QToolButton(this)),
      fade_(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("ai-translate-split"));
    setProperty("chip", true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *divider = new QFrame(this);
    divider->setProperty("role", QStringLiteral("part-divider"));
    layout->addWidget(spinner_);
    layout->addWidget(left_);
    layout->addWidget(divider);
    layout->addWidget(right_);
    spinner_->hide();

    left_->setObjectName(QStringLiteral("ai-translate"));
    left_->setProperty("part", true);
    left_->setText(QStringLiteral("Çevir"));
    left_->setAccessibleName(QStringLiteral("Çevir"));
    left_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    left_->setIconSize(QSize(16, 16));
    left_->setCursor(Qt::PointingHandCursor);
    // The opacity is set once and the effect stays attached; setRunning only enables or disables
    // it, and a disabled effect draws the button unchanged.
    fade_->setOpacity(kFadedOpacity);
    fade_->setEnabled(false);
    // An effect serves a single widget, so only the left button fades; the button takes ownership
    // of it.
    left_->setGraphicsEffect(fade_);

    right_->setObjectName(QStringLiteral("ai-translate-menu"));
    right_->setProperty("part", true);
    right_->setToolTip(QStringLiteral("Başka dile çevir"));
    right_->setAccessibleName(QStringLiteral("Başka dile çevir"));
    right_->setIconSize(QSize(18, 18));
    right_->setCursor(Qt::PointingHandCursor);

    connect(left_, &QToolButton::clicked, this, &TranslateChip::translate);
    connect(right_, &QToolButton::clicked, this, &TranslateChip::menuRequested);
    applyIcons();
}

void TranslateChip::setRunning(bool running)
{
    if (running == running_)
        return;
    // Has to be set before applyIcons runs, as that reads running_ and not the argument.
    running_ = running;
    spinner_->setVisible(running);
    left_->setEnabled(!running);
    right_->setEnabled(!running);
    fade_->setEnabled(running);
    applyIcons();
}

void TranslateChip::setDefaultTooltip(const QString &tooltip)
{
    if (left_->toolTip() != tooltip)
        left_->setToolTip(tooltip);
}

void TranslateChip::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // The icons are pixmaps coloured for one theme and do not follow a new palette by themselves.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyIcons();
}

void TranslateChip::applyIcons()
{
    const ThemeColors &colors = themeOf(this).colors;
    // The cast relies on the constructor having installed a QHBoxLayout. While running, the
    // spinner comes first and gets 8 pixels from the edge; otherwise the left button starts at the
    // edge.
    static_cast<QHBoxLayout *>(layout())->setContentsMargins(running_ ? 8 : 0, 0, 0, 0);
    // Text only while running, so that the button keeps no room for the icon the spinner replaces.
    left_->setToolButtonStyle(running_ ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    left_->setIcon(running_ ? QIcon() : themeIcon(QStringLiteral("translate"), colors.primary));
    right_->setIcon(themeIcon(QStringLiteral("arrow-drop-down"), colors.onSurfaceVariant));
}
