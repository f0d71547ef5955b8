#pragma once
#include <chrono>

// The delays of the program's start-up, in one place; tests scale them down.
struct ProgramTimings {
    std::chrono::milliseconds trayPromotion{4000}; // after the tray is set up
    std::chrono::milliseconds demoStart{4000};     // after the start-up, before a demonstration
    // At login the program may start before the panel that holds the tray: a hidden start waits
    // this long for a tray before it shows its window, and the tray is looked for this often
    // until one appears.
    std::chrono::milliseconds trayWait{20000};
    std::chrono::milliseconds trayPoll{500};

    ProgramTimings scaled(double factor) const
    {
        ProgramTimings out;
        out.trayPromotion = std::chrono::milliseconds(static_cast<long long>(trayPromotion.count() * factor));
        out.demoStart = std::chrono::milliseconds(static_cast<long long>(demoStart.count() * factor));
        out.trayWait = std::chrono::milliseconds(static_cast<long long>(trayWait.count() * factor));
        out.trayPoll = std::chrono::milliseconds(static_cast<long long>(trayPoll.count() * factor));
        return out;
    }
};
