#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include <windows.h>

// The "tolvi/window" channel of a secondary window: its calls act on the top-level window that
// holds the window's view. Coordinates are logical; the window's (or monitor's) DPI / 96 turns
// them into pixels, truncated toward zero.
struct WindowReply {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::success;
    nlohmann::json value; // null: no value
    std::string code;
    std::string message;

    bool operator==(const WindowReply &) const = default;
};

// One call: "setTitle", "setBounds", "center", "workArea", "setStyle", "show", "hide" or "close".
// Arguments that are not a map count as an empty one; a value of the wrong kind takes its
// default. Once the view has no top-level window any more every call answers the error
// "no_window" ("window not found"); an unknown method answers not implemented.
WindowReply handleWindowCall(HWND view, const std::string &method, const nlohmann::json &arguments);

using WindowCallHandler = std::function<WindowReply(const std::string &method, const nlohmann::json &arguments)>;

// Creates the channel of a secondary window's view: a handler bound to the view's handle, kept in
// the process's list until the program ends (it answers "no_window" once the window is gone).
// Null for no view.
const WindowCallHandler *RegisterTolviWindowChannel(HWND view);
