#pragma once
#include "core/export.h"
#include "state/state_options.h"

#include <memory>

class AppDb;
class AppState;
class FrameKeeper;
class MainWindow;
class SystemBrightness;

// The main window's program: the state over the store, the window and the system's light or
// dark preference that the window follows.
class TOLVI_EXPORT MainProgram {
public:
    // Once per process, after the QApplication: its name, the Turkish locale and Qt's own texts
    // in Turkish (qtbase_tr from Qt's translations folder).
    static void prepareApplication();

    // Builds the state (which starts syncing when options.autoSync) and the window, not shown.
    explicit MainProgram(std::unique_ptr<AppDb> db, AppStateOptions options = {});
    ~MainProgram();
    MainProgram(const MainProgram &) = delete;
    MainProgram &operator=(const MainProgram &) = delete;

    AppState &state() { return *state_; }
    MainWindow &window() { return *window_; }
    // Places the window: its frame at (10, 10), the client area 1480 × 900, the whole frame kept
    // inside the screen's work area.
    void place();
    // Places the window and shows it.
    void show();

private:
    std::unique_ptr<SystemBrightness> brightness_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;
    FrameKeeper *keeper_; // the window's child
};
