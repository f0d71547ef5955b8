#pragma once
#include "core/export.h"

#include <QWidget>

class UpdateController;

// The root of the main window's content: what the update controller's state asks for around the
// rest of the window. With the controller idle that is the child alone, filling the gate.
class TOLVI_EXPORT UpdateGate : public QWidget {
    Q_OBJECT
public:
    UpdateGate(UpdateController &controller, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return child_; }

private:
    void follow();

    UpdateController &controller_;
    QWidget *child_;
};
