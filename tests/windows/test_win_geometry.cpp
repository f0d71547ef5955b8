// Window placement arithmetic, shared by the Windows host and the in-process windows. Also built
// natively, so the Linux suite checks it too.
#include "check.h"
#include "platform/window_geometry.h"

#include <cmath>
#include <limits>

using namespace window_geometry;

int main()
{
    constexpr std::int32_t kInvalid = std::numeric_limits<std::int32_t>::min();
    return check::runAll({
        {"logical to physical", [] {
             struct Row { double value, scale; std::int32_t physical; };
             const Row rows[] = {
                 {10, 1.25, 12}, {20, 1.25, 25}, {382, 1.25, 477}, {250, 1.25, 312}, // 477.5, 312.5 truncated
                 {-10.9, 1, -10}, {800, 1, 800}, {1e12, 1, kInvalid}, {-1e12, 1, kInvalid},
                 {std::nan(""), 1, kInvalid}, {2147483647.0, 1, 2147483647},
             };
             for (const Row &r : rows)
                 CHECK(toPhysical(r.value, r.scale) == r.physical);
             CHECK(scaleOfDpi(0) == 1.0);
             CHECK(scaleOfDpi(144) == 1.5);
         }},
        {"centre clamps to the work area", [] {
             // 1000 × 820 on 1280 × 680 at 96 DPI: full height, centred across.
             CHECK((centeredIn({0, 0, 1280, 680}, 1000, 820, 1) == PixelRect{140, 0, 1000, 680}));
             // An odd remainder is halved toward zero, offsets follow the work area's origin.
             CHECK((centeredIn({100, 50, 1001, 901}, 1000, 800, 1) == PixelRect{100, 100, 1000, 800}));
             CHECK((centeredIn({0, 0, 3000, 2000}, 1000, 800, 1.5) == PixelRect{750, 400, 1500, 1200}));
         }},
        {"work area in logical units", [] {
             const LogicalRect area = toLogical({0, 0, 2560, 1392}, 1.5);
             CHECK(area.w == 2560 / 1.5);
             CHECK(area.h == 928);
             CHECK(area.x == 0 && area.y == 0);
         }},
        {"main window place", [] {
             CHECK((mainWindowRect({0, 0, 3840, 2160}, 1.5) == PixelRect{15, 15, 2220, 1350}));
             CHECK((mainWindowRect({0, 0, 1920, 1040}, 1) == PixelRect{10, 10, 1480, 900}));
             // A smaller work area: the window fills it and stays inside it.
             CHECK((mainWindowRect({0, 0, 1366, 728}, 1) == PixelRect{0, 0, 1366, 728}));
             // A panel above and left: the origin moves into the work area.
             CHECK((mainWindowRect({64, 32, 1856, 1048}, 1) == PixelRect{64, 32, 1480, 900}));
             // Only too narrow: the width shrinks, the height stays at (10, 10).
             CHECK((mainWindowRect({0, 0, 1280, 1024}, 1) == PixelRect{0, 10, 1280, 900}));
             // Any window: past the right and bottom edges it moves back, then shrinks.
             CHECK((keptInside({900, 700, 400, 300}, {0, 0, 1280, 800}) == PixelRect{880, 500, 400, 300}));
             CHECK((keptInside({-50, 20, 2000, 300}, {0, 0, 1280, 800}) == PixelRect{0, 20, 1280, 300}));
         }},
        {"main window inside the work area with its frame", [] {
             const FrameMargins frame{1, 24, 1, 5}; // a title bar above, thin borders
             // The frame starts at (10, 10); the client area lies inside it.
             CHECK((mainWindowClient({0, 0, 1920, 1040}, frame) == PixelRect{11, 34, 1480, 900}));
             // Without a frame the client area is the window.
             CHECK((mainWindowClient({0, 0, 1920, 1040}, {}) == PixelRect{10, 10, 1480, 900}));
             // A laptop's screen: the frame fills the work area, the client is what is left.
             CHECK((mainWindowClient({0, 0, 1366, 740}, frame) == PixelRect{1, 24, 1364, 711}));
             // A panel at the top: the title bar starts below it.
             CHECK((mainWindowClient({0, 30, 1600, 970}, frame) == PixelRect{11, 54, 1480, 900}));
             // A window restored half past the bottom right: back inside with its borders.
             CHECK((framedKeptInside({900, 700, 400, 300}, frame, {0, 0, 1280, 800}) == PixelRect{879, 495, 400, 300}));
         }},
        {"style bits", [] {
             const StyleBits overlapped{0x00CF0000u | 0x10000000u, 0x00040000u | 0x00000100u};
             CHECK((styled(overlapped, false, false) == overlapped));
             CHECK((styled(overlapped, true, false) == StyleBits{0x90000000u, overlapped.extended}));
             CHECK((styled(overlapped, false, true) == StyleBits{overlapped.style, 0x00000180u}));
             // A false flag restores nothing of an earlier call.
             const StyleBits plain = styled(overlapped, true, true);
             CHECK((styled(plain, false, false) == plain));
         }},
    });
}
