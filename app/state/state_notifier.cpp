/*
 * Joins the marked aspects with the extra ones and emits them in one call.
 */
#include "state/state_notifier.h"

void StateNotifier::notify(StateAspects extra)
{
    const StateAspects aspects = pending_ | extra;
    // Cleared before the emit, so aspects marked by the receiver during the call wait for the next
    // notification.
    pending_ = {};
    if (disposed_)
        return;
    emit_(aspects);
}
