#include "ui/update/update_controller.h"

UpdateController::UpdateController() = default;
UpdateController::~UpdateController() = default;

QCoro::Task<> UpdateController::start()
{
    co_return; // self-update is off: nothing to check
}

void UpdateController::dispose() {}
