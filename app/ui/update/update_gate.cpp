#include "ui/update/update_gate.h"

#include "ui/update/update_controller.h"

#include <QVBoxLayout>

UpdateGate::UpdateGate(UpdateController &controller, QWidget *child, QWidget *parent)
    : QWidget(parent), controller_(controller), child_(child)
{
    setObjectName(QStringLiteral("update-gate"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child_);
    connect(&controller_, &UpdateController::changed, this, &UpdateGate::follow);
    follow();
}

void UpdateGate::follow()
{
    // Idle is the one phase there is: the window's content as it is.
    child_->setVisible(controller_.phase() == UpdateController::Phase::idle);
}
