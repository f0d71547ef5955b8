#pragma once
#include "core/export.h"

#include <QAbstractButton>

// A button made of child widgets in a layout (an icon, texts, a small button of its own): a
// real button for the keyboard and accessibility (Tab stop, Space and Enter press it, an
// accessible name) whose background, border and hover come from the style sheet by its
// objectName. Clicks on its labels reach it; a child button keeps its own.
class TOLVI_EXPORT ContentButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ContentButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
