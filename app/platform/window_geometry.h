#pragma once
// The arithmetic of window placement, free of Qt and of any window system, so the Windows host
// and the in-process windows of the program place windows by the same rules.
#include <cstdint>

namespace window_geometry {

struct PixelRect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect &) const = default;
};

struct LogicalRect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const LogicalRect &) const = default;
};

// Logical units per physical pixel from a DPI: DPI / 96, and 1 when the DPI is unknown (0).
double scaleOfDpi(unsigned dpi);

// A logical value times the scale, truncated toward zero; a product outside the 32-bit range or
// not a number becomes INT32_MIN (the value the system then refuses or ignores).
std::int32_t toPhysical(double logical, double scale);

// The rectangle of a window of w × h logical units centred in a work area (physical pixels):
// its size clamped to the work area, its offsets halved with truncation toward zero.
PixelRect centeredIn(const PixelRect &workArea, double w, double h, double scale);

// A work area in physical pixels as logical units (not rounded).
LogicalRect toLogical(const PixelRect &workArea, double scale);

// A window kept inside a work area: a work area smaller than the window shrinks it to the work
// area, and a window that would reach past an edge moves back inside.
PixelRect keptInside(PixelRect window, const PixelRect &workArea);

// What a window manager adds around a window's client area.
struct FrameMargins {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The client area of a window whose frame (the client grown by the margins) is kept inside the
// work area: the frame shrinks to the work area and moves back inside, and the client with it.
PixelRect framedKeptInside(PixelRect client, const FrameMargins &frame, const PixelRect &workArea);

// The main window's place: its outer window at (10, 10), 1480 × 900 logical units at the scale,
// kept inside the work area. With a frame around it (the desktop's window manager adds one
// outside the client area), the client area of 1480 × 900 whose frame starts at (10, 10) and
// stays inside the work area.
PixelRect mainWindowRect(const PixelRect &workArea, double scale);
PixelRect mainWindowClient(const PixelRect &workArea, const FrameMargins &frame);

// Window style bits a "setStyle" call leaves: frameless drops the caption, system menu, sizing
// border and the minimise and maximise boxes and makes the window a pop-up; tool drops the
// task-bar button and makes it a tool window. A false flag restores nothing.
struct StyleBits {
    std::uint32_t style = 0, extended = 0;
    bool operator==(const StyleBits &) const = default;
};
inline constexpr std::uint32_t kFrameBits = 0x00CF0000u;
inline constexpr std::uint32_t kPopupBit = 0x80000000u;
inline constexpr std::uint32_t kAppWindowBit = 0x00040000u;
inline constexpr std::uint32_t kToolWindowBit = 0x00000080u;
StyleBits styled(StyleBits bits, bool frameless, bool tool);

} // namespace window_geometry
