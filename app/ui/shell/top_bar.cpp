#include "ui/shell/top_bar.h"

#include <QLineEdit>

TopBar::TopBar(AppState &state, WindowServices &services, QWidget *parent)
    : QWidget(parent), state_(state), services_(services), search_(new QLineEdit(this))
{
}

TopBar::~TopBar() = default;

void TopBar::focusSearch()
{
    search_->setFocus(Qt::ShortcutFocusReason);
}
