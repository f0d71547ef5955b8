#pragma once
#include "core/export.h"
#include "core/json_fwd.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NativeWindow;
class WindowChannel;

// The windows besides the main one (a compose window, the desktop alert window): top-level
// windows of this process, each made from the compact JSON argument string of the window
// protocol by the builder of its "type", with its own "tolvi/window" channel served for it and a
// NativeWindow over that channel handed to the builder. The channels stay until the program ends;
// once their window is gone they answer "no_window". The program's own types are "compose" (a
// compose window, {"type":"compose","draft":{…}}) and "notify" (the desktop alert window).
class TOLVI_EXPORT SecondaryWindows {
public:
    using Builder = std::function<QWidget *(const Json &arguments, NativeWindow &window)>;

    SecondaryWindows();
    ~SecondaryWindows();

    // The argument map of a window: a JSON object with a text "type"; none for anything else,
    // which is the main window.
    static std::optional<Json> argumentsOf(const QString &text);

    // The argument string of a compose window: "type" first, then the draft's JSON, compact.
    static QString composeArguments(const Json &draft);

    void setBuilder(const QString &type, Builder builder);
    // Builders of the program's types: a compose window (ComposeWindows::build) and the desktop
    // alert window (installNotifyWindow).
    void addProgramTypes();
    // The window built for the arguments, not shown (the builder shows it, through its
    // NativeWindow); nullptr for unreadable arguments or a type without a builder. A builder's
    // failure (a refusal) reaches the caller.
    QWidget *open(const QString &arguments);
    // The argument texts of the windows still open, in the order they opened.
    QStringList openArguments() const;

    // The program's windows, with its types.
    static SecondaryWindows &instance();

private:
    struct Entry;
    QHash<QString, Builder> builders_;
    std::vector<std::unique_ptr<Entry>> windows_;
};
