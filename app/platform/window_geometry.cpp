/*
 * Places windows by plain arithmetic that keeps no state between calls. Logical sizes become
 * physical pixels through toPhysical, and the main window's rectangle is then fitted by
 * keptInside. With a frame, framedKeptInside grows the client by its margins, fits that outer
 * rectangle and takes the margins off again.
 */
#include "platform/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace window_geometry {

double scaleOfDpi(unsigned dpi)
{
    return dpi == 0 ? 1.0 : dpi / 96.0;
}

std::int32_t toPhysical(double logical, double scale)
{
    const double product = std::trunc(logical * scale);
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // The range is tested before the cast because converting a double that does not fit is
    // undefined behaviour. At scale 1.25, 1481 gives 1851.25 and so 1851.
    if (!(product >= lowest && product <= highest)) // also NaN
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(product);
}

PixelRect centeredIn(const PixelRect &workArea, double w, double h, double scale)
{
    PixelRect out;
    out.w = std::min(toPhysical(w, scale), workArea.w);
    out.h = std::min(toPhysical(h, scale), workArea.h);
    // In a work area 1920 wide at x = 100, a window 800 wide lands at 100 + 560 = 660.
    out.x = workArea.x + (workArea.w - out.w) / 2;
    out.y = workArea.y + (workArea.h - out.h) / 2;
    return out;
}

LogicalRect toLogical(const PixelRect &workArea, double scale)
{
    return {workArea.x / scale, workArea.y / scale, workArea.w / scale, workArea.h / scale};
}

PixelRect mainWindowRect(const PixelRect &workArea, double scale)
{
    return keptInside({toPhysical(10, scale), toPhysical(10, scale), toPhysical(1480, scale), toPhysical(900, scale)}, workArea);
}

PixelRect framedKeptInside(PixelRect client, const FrameMargins &m, const PixelRect &workArea)
{
    const PixelRect frame = keptInside(
        {client.x - m.left, client.y - m.top, client.w + m.left + m.right, client.h + m.top + m.bottom}, workArea);
    return {frame.x + m.left, frame.y + m.top, frame.w - m.left - m.right, frame.h - m.top - m.bottom};
}

PixelRect mainWindowClient(const PixelRect &workArea, const FrameMargins &m)
{
    // The margins are added because framedKeptInside subtracts them again, which puts the frame at
    // (10, 10).
    return framedKeptInside({10 + m.left, 10 + m.top, 1480, 900}, m, workArea);
}

PixelRect keptInside(PixelRect out, const PixelRect &workArea)
{
    out.w = std::min(out.w, workArea.w);
    out.h = std::min(out.h, workArea.h);
    // The size must be cut first: std::clamp needs its lower bound not above its upper one. A
    // window 1480 wide at 600 in a work area 0 to 1920 moves to 440.
    out.x = std::clamp(out.x, workArea.x, workArea.x + workArea.w - out.w);
    out.y = std::clamp(out.y, workArea.y, workArea.y + workArea.h - out.h);
    return out;
}

StyleBits styled(StyleBits bits, bool frameless, bool tool)
{
    if (frameless)
        bits.style = (bits.style & ~kFrameBits) | kPopupBit;
    if (tool)
        bits.extended = (bits.extended & ~kAppWindowBit) | kToolWindowBit;
    return bits;
}

} // namespace window_geometry
