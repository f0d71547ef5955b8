#pragma once
#include "core/export.h"

#include <chrono>

// The delays and animation times of the screens, in one place, read when a screen's timer or
// animation is made. Tests scale them down (scaled(0)) instead of waiting for them; the state's
// own timers (the search field's pause before the server search among them) are StateTimings.
struct TOLVI_EXPORT ScreenTimings {
    using ms = std::chrono::milliseconds;

    ms bodyRefit{120};          // pause after a width change or a fetched image before the body fits again
    ms noticeShown{4000};       // a brief notice at the bottom of the window
    ms confirmationShown{2000}; // a notice that confirms a step ("Kopyalandı")
    ms toolTipDelay{500};       // the style's tooltip wake-up delay
    ms restingTipDelay{600};    // the sidebar's tooltips on a resting pointer
    ms splitterFade{120};       // a pane splitter's line widening on hover
    ms assistantScroll{200};    // the chat scrolling to a new answer
    ms spinnerTurn{900};        // one turn of a busy spinner (a loop)
    ms skeletonPulse{1100};     // one pulse of the list's placeholder rows (a loop)
    ms alertShowPause{50};      // the alert window's pause between its first frame and showing it
    ms memoryRelease{1500};     // the reading pane idle after a long body before its memory is given back

    // Every time multiplied by factor; looping animations keep at least 1 ms so that a loop
    // never turns into a busy one.
    ScreenTimings scaled(double factor) const;

    // The timings screens read; the defaults until setCurrent.
    static const ScreenTimings &current();
    // Replaces them for screens made afterwards (tests, before they build a screen).
    static void setCurrent(const ScreenTimings &timings);
};
