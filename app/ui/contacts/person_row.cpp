/*
 * Builds one person's row as a widget: an avatar, then a column with the title's own layout above
 * the second line. Callers add controls after construction, and each add method places its widget
 * by position in row_ or titleRow_, so it depends on the order set up in the constructor. A left
 * click or Enter, Return or Space ends in clicked().
 */
#include "ui/contacts/person_row.h"

#include "ui/theme/sender_avatar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

PersonRow::PersonRow(const QString &avatarName, int avatarSize, const QString &title, const QString &second, QWidget *parent)
    : QFrame(parent)
{
    setProperty("role", QStringLiteral("person-row"));
    setAccessibleName(title);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 6, 12, 6);
    row_->setSpacing(12);
    row_->addWidget(new SenderAvatar(avatarName, avatarSize, this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    const ThemeType type = ThemeMetrics().type;
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("person-title"));
    QFont titleFont = title_->font();
    titleFont.setPixelSize(type.bodyMedium);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setText(title);
    titleRow_ = new QHBoxLayout;
    titleRow_->setSpacing(4);
    // Stretch 1 gives the title the whole width until addBesideTitle() takes it away.
    titleRow_->addWidget(title_, 1);
    texts->addLayout(titleRow_);
    second_ = new ElidedLabel(this);
    second_->setObjectName(QStringLiteral("person-second"));
    second_->setProperty("muted", true);
    QFont secondFont = second_->font();
    secondFont.setPixelSize(type.bodySmall);
    second_->setFont(secondFont);
    second_->setText(second);
    second_->setVisible(!second.isEmpty());
    texts->addWidget(second_);
    row_->addLayout(texts, 1);
}

void PersonRow::addLeading(QWidget *widget)
{
    widget->setParent(this);
    // leading_ counts the widgets already in front, so they keep the order of the calls: the first
    // goes to 0, the second to 1, and the avatar moves on to 2.
    row_->insertWidget(leading_++, widget, 0, Qt::AlignVCenter);
}

void PersonRow::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    row_->addWidget(widget, 0, Qt::AlignVCenter);
}

void PersonRow::addBesideTitle(QWidget *widget)
{
    widget->setParent(this);
    titleRow_->insertWidget(1, widget, 0, Qt::AlignVCenter);
    // The title gives up its stretch and an empty one at the end takes the spare width; otherwise
    // the widget would be pushed to the far edge instead of standing right behind the text.
    titleRow_->setStretch(0, 0);
    titleRow_->addStretch(1);
}

void PersonRow::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the row's own: not a click beside the dialog
}

void PersonRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release arrives here even when the pointer has left the row, so dragging off before
    // letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QFrame::mouseReleaseEvent(event);
}

void PersonRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}
