/*
 * Computes one layout's pane widths in two narrowing steps that recheck the same running sum, then
 * lets the reader absorb whatever shortfall remains.
 */
#include "ui/shell/pane_fit.h"

#include <algorithm>

namespace {

// clamp that tolerates a lower bound above the upper one (the upper wins, as the wanted width
// is already within its limits).
double clampWidth(double value, double lo, double hi)
{
    return std::min(std::max(value, lo), hi);
}

} // namespace

PaneRowFit fitPanes(const PaneRowInput &input)
{
    const double w = input.available;
    const bool shown = input.sidebarShown;
    const double s = shown ? kSplitterWidth : 0;
    double sw = shown ? input.sidebar : 0;
    double lw = input.list;
    const double aw = input.assistant;
    const auto needed = [&] { return sw + lw + kReaderMinimum + s + kSplitterWidth; };

    // With the default widths the row needs 1044. At 900 the list would get 256 and stops at 280,
    // then the sidebar gets 226, leaving the reader its 380.
    if (w < needed())
        lw = clampWidth(w - sw - kReaderMinimum - s - kSplitterWidth, kListPane.minimum, lw);
    if (w < needed() && shown)
        sw = clampWidth(w - lw - kReaderMinimum - 2 * kSplitterWidth, kSidebarPane.minimum, sw);

    PaneRowFit fit;
    fit.sidebar = sw;
    fit.list = lw;
    if (input.assistantOpen) {
        // With the default widths docking starts at 1044 + 400 + 7 = 1451.
        fit.assistantDocked = w >= needed() + aw + kSplitterWidth;
        fit.assistantFloating = !fit.assistantDocked;
        fit.assistant = fit.assistantDocked ? aw : std::max(0.0, std::min(aw, w - 24));
    }
    const double docked = fit.assistantDocked ? kSplitterWidth + aw : 0;
    fit.reader = std::max(0.0, w - sw - s - lw - kSplitterWidth - docked);
    return fit;
}
