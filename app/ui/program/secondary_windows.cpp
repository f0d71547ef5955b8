/*
 * Opens top-level windows from a JSON argument string. open() parses the text, finds the builder
 * registered for its "type", runs it with a fresh NativeWindow and records the result as an entry.
 * Entries are only ever added, so a window's channel outlives its widget, which is watched through
 * a weak pointer. A type has to be registered before open() can build it; instance() does that for
 * the program's own types.
 */
#include "ui/program/secondary_windows.h"

#include "core/failure.h"
#include "core/json.h"
#include "ui/alerts/notify_window.h"
#include "ui/compose/compose_windows.h"
#include "ui/program/native_window.h"
#include "ui/program/window_channel.h"

#include <QPointer>

// native is constructed from channel, so channel has to stay declared above it. The QPointer turns
// null by itself when the widget is deleted.
struct SecondaryWindows::Entry {
    WindowChannel channel{QStringLiteral("tolvi/window")};
    NativeWindow native{channel};
    QString arguments;
    QPointer<QWidget> window;
};

// Defined here and not in the header because destroying the vector of unique_ptr needs the
// complete Entry.
SecondaryWindows::SecondaryWindows() = default;
SecondaryWindows::~SecondaryWindows() = default;

std::optional<Json> SecondaryWindows::argumentsOf(const QString &text)
{
    std::optional<Json> parsed = json::parse(text);
    // The object test comes first because a key lookup only makes sense on an object: [1] and
    // {"type":5} both end as nullopt.
    if (!parsed || !parsed->is_object() || !parsed->contains("type") || !(*parsed)["type"].is_string())
        return std::nullopt;
    return parsed;
}

QString SecondaryWindows::composeArguments(const Json &draft)
{
    Json arguments = Json::object();
    arguments["type"] = "compose";
    arguments["draft"] = draft;
    return json::dump(arguments);
}

void SecondaryWindows::addProgramTypes()
{
    setBuilder(QStringLiteral("compose"), &ComposeWindows::build);
    installNotifyWindow(*this);
}

void SecondaryWindows::setBuilder(const QString &type, Builder builder)
{
    builders_.insert(type, std::move(builder));
}

QWidget *SecondaryWindows::open(const QString &text)
{
    const std::optional<Json> arguments = argumentsOf(text);
    if (!arguments)
        return nullptr;
    const auto builder = builders_.constFind(json::text(*arguments, "type"));
    if (builder == builders_.cend())
        return nullptr;
    // Allocated on its own so that the channel and NativeWindow handed out by reference keep their
    // address when windows_ grows. If the builder returns null or throws, the entry dies here and
    // nothing is recorded.
    auto entry = std::make_unique<Entry>();
    QWidget *window = (*builder)(*arguments, entry->native);
    if (!window)
        return nullptr;
    NativeWindow::serve(entry->channel, window);
    entry->arguments = text;
    entry->window = window;
    windows_.push_back(std::move(entry));
    return window;
}

QStringList SecondaryWindows::openArguments() const
{
    QStringList open;
    // Entries of closed windows are still in the list and are skipped through their null pointer.
    for (const auto &entry : windows_) {
        if (entry->window)
            open.append(entry->arguments);
    }
    return open;
}

SecondaryWindows &SecondaryWindows::instance()
{
    static SecondaryWindows windows;
    // The initialiser of this static runs addProgramTypes() once, on the first call, after windows
    // exists.
    static const bool typed = (windows.addProgramTypes(), true);
    (void)typed;
    return windows;
}
