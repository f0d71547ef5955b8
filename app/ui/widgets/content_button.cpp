#include "ui/widgets/content_button.h"

#include <QPainter>
#include <QStyleOption>

ContentButton::ContentButton(QWidget *parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ContentButton::paintEvent(QPaintEvent *)
{
    // The style sheet's box of this widget (background, border, hover, pressed).
    QStyleOption option;
    option.initFrom(this);
    if (isDown())
        option.state |= QStyle::State_Sunken;
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
