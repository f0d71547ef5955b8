/*
 * Keeps one set of timings for the whole process in a function-local static, which current hands
 * out and setCurrent overwrites, and computes scaled copies field by field.
 */
#include "ui/screen_timings.h"

#include <algorithm>

namespace {

ScreenTimings &currentScreenTimings()
{
    static ScreenTimings timings;
    return timings;
}

} // namespace

ScreenTimings ScreenTimings::scaled(double factor) const
{
    // Cuts off fractions: 50 ms times 0.25 is 12.5 and becomes 12. A factor of 0 gives the floor,
    // which is 1 ms for the two looping times and 0 for the others.
    const auto scale = [factor](ms value, ms floor = ms(0)) {
        return std::max(floor, ms(qint64(double(value.count()) * factor)));
    };
    // Starts from the defaults, so a field added to the struct needs a line here or it stays
    // unscaled.
    ScreenTimings out;
    out.bodyRefit = scale(bodyRefit);
    out.noticeShown = scale(noticeShown);
    out.confirmationShown = scale(confirmationShown);
    out.toolTipDelay = scale(toolTipDelay);
    out.restingTipDelay = scale(restingTipDelay);
    out.splitterFade = scale(splitterFade);
    out.assistantScroll = scale(assistantScroll);
    out.spinnerTurn = scale(spinnerTurn, ms(1));
    out.skeletonPulse = scale(skeletonPulse, ms(1));
    out.alertShowPause = scale(alertShowPause);
    out.memoryRelease = scale(memoryRelease);
    return out;
}

const ScreenTimings &ScreenTimings::current()
{
    return currentScreenTimings();
}

void ScreenTimings::setCurrent(const ScreenTimings &timings)
{
    currentScreenTimings() = timings;
}
