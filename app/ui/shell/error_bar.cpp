#include "ui/shell/error_bar.h"

ErrorBar::ErrorBar(AppState &state, QWidget *parent) : QWidget(parent), state_(state)
{
}

ErrorBar::~ErrorBar() = default;

void ErrorBar::setText(const QString &text)
{
    text_ = text;
}

void ErrorBar::collapse()
{
}
