/*
 * Shows a centred badge, title, explanation and optional button, filled from an EmptyState value.
 * The constructor builds the layout once; setEmptyState then copies a state in, updates the texts
 * and the button's visibility, and calls restyle when the icon differs. restyle draws the badge
 * from the stored state and the theme, so it serves a palette change as well. A click on the
 * button goes to the view model's goToInbox.
 */
#include "ui/list/list_empty_state.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kBadge = 64;
constexpr int kBadgeIcon = 30;
constexpr int kTextWidth = 340; // the widest the title and the explanation run

} // namespace

ListEmptyState::ListEmptyState(MailListViewModel &viewModel, QWidget *parent)
    : QWidget(parent), badge_(new QLabel(this)), title_(new QLabel(this)), text_(new QLabel(this)),
      button_(new QPushButton(QStringLiteral("Tüm gelenlere git"), this))
{
    setObjectName(QStringLiteral("mail-empty"));
    // A centred column at most kTextWidth wide: the row gives it its width first (its stretch
    // outweighs the sides'), and the texts take the column's whole width, so the height the
    // column gives a wrapped text is the one it needs at the width it has.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(0);
    auto *column = new QWidget(this);
    column->setMaximumWidth(kTextWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addStretch(1);
    row->addWidget(column, 1000);
    row->addStretch(1);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The spare height is split 2 to 3 between this stretch and the last one, so the group sits a
    // little above the middle: of 200 spare pixels, 80 go above and 120 below.
    layout->addStretch(2);
    badge_->setParent(column);
    badge_->setFixedSize(kBadge, kBadge);
    layout->addWidget(badge_, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    title_->setParent(column);
    title_->setObjectName(QStringLiteral("mail-empty-title"));
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    title_->setFont(Theme::font(ThemeMetrics().type.titleMedium, 600));
    layout->addWidget(title_);
    layout->addSpacing(6);
    text_->setParent(column);
    text_->setObjectName(QStringLiteral("mail-empty-text"));
    text_->setProperty("muted", true);
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignHCenter);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    layout->addSpacing(16);
    button_->setParent(column);
    button_->setObjectName(QStringLiteral("go-inbox"));
    button_->setAccessibleName(button_->text());
    button_->setProperty("variant", QStringLiteral("outlined"));
    button_->setIconSize(QSize(18, 18));
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch(3);
    connect(button_, &QPushButton::clicked, this, [&viewModel] { viewModel.goToInbox(); });
    restyle();
}

void ListEmptyState::setEmptyState(const MailListViewModel::EmptyState &state)
{
    // Compared before state_ is overwritten. restyle reads the icon from state_, so it runs after
    // the copy; a change of text alone keeps the badge as drawn.
    const bool iconChanged = state.icon != state_.icon;
    state_ = state;
    title_->setText(state.title);
    text_->setText(state.text);
    button_->setVisible(state.inboxButton);
    setAccessibleName(state.title);
    if (iconChanged)
        restyle();
}

void ListEmptyState::restyle()
{
    const Theme &theme = themeOf(this);
    // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 1.5 it is 96
    // pixels wide, and the ratio set on it keeps the circle at 64 units with sharp edges.
    QPixmap badge(kBadge * devicePixelRatio(), kBadge * devicePixelRatio());
    badge.setDevicePixelRatio(devicePixelRatio());
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.colors.surfaceContainerHigh);
    painter.drawEllipse(QRectF(0, 0, kBadge, kBadge));
    // Centres the icon: (64 - 30) / 2.0 = 17, so it spans 17 to 47 on both axes.
    paintIcon(painter, QRectF((kBadge - kBadgeIcon) / 2.0, (kBadge - kBadgeIcon) / 2.0, kBadgeIcon, kBadgeIcon), state_.icon,
              theme.colors.onSurfaceVariant);
    // Painting has to end before the label takes the pixmap, as a pixmap should not be copied
    // while a painter is active on it.
    painter.end();
    badge_->setPixmap(badge);
    button_->setIcon(themeIcon(QStringLiteral("inbox"), theme.colors.primary));
}

void ListEmptyState::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}
