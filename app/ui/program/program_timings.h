#pragma once
#include <chrono>

// The delays of the program's start-up, in one place; tests scale them down.
struct ProgramTimings {
    std::chrono::milliseconds trayPromotion{4000}; // after the tray is set up
    std::chrono::milliseconds demoStart{4000};     // after the start-up, before a demonstration

    ProgramTimings scaled(double factor) const
    {
        ProgramTimings out;
        out.trayPromotion = std::chrono::milliseconds(static_cast<long long>(trayPromotion.count() * factor));
        out.demoStart = std::chrono::milliseconds(static_cast<long long>(demoStart.count() * factor));
        return out;
    }
};
