/*
 * Supplies the wall clock, which can jump when the system time is changed.
 */
#include "core/clock.h"

#include <QDateTime>

Clock systemClock()
{
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}
