/*
 * Holds both ends of a window's channel. The member coroutines pack their arguments into JSON and
 * wait for the answer; serve() installs a handler that passes each call to handle(), which acts on
 * the widget. Method names and argument keys are the contract between the two ends, so a change to
 * one needs the same change in the other. handle() replaces missing or wrongly typed numbers and
 * flags with defaults instead of failing.
 */
#include "ui/program/native_window.h"

#include "core/json.h"
#include "platform/window_geometry.h"
#include "ui/program/window_channel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

namespace {

using window_geometry::PixelRect;

// The type must match as well as the key: "w" given as the text "800" yields the fallback, not
// 800.
double numberArg(const Json &arguments, const char *key, double fallback)
{
    if (!arguments.is_object() || !arguments.contains(key) || !arguments[key].is_number())
        return fallback;
    return arguments[key].get<double>();
}

// Numbers are not taken as flags: a 1 for "topmost" yields the fallback.
bool boolArg(const Json &arguments, const char *key, bool fallback)
{
    if (!arguments.is_object() || !arguments.contains(key) || !arguments[key].is_boolean())
        return fallback;
    return arguments[key].get<bool>();
}

PixelRect pixelRectOf(const QRect &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// The screen of the active window of the program, else the window's own, else the primary one.
QScreen *screenFor(QWidget *window)
{
    if (QWidget *active = QApplication::activeWindow(); active && active->screen())
        return active->screen();
    if (window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

// The rectangle is the content area; a window frame lies outside it.
void placeAt(QWidget *window, const PixelRect &r)
{
    window->setGeometry(r.x, r.y, r.w, r.h);
}

} // namespace

ChannelReply NativeWindow::handle(QWidget *window, const QString &method, const Json &given)
{
    if (!window)
        return ChannelReply::failed(QStringLiteral("no_window"), QStringLiteral("window not found"));
    // hide(), close() and workArea() send null; as an empty object it can be searched for keys
    // like any other argument map.
    const Json arguments = given.is_object() ? given : Json::object();
    // The toolkit's coordinates are logical already: its scale to the screen's pixels is its own.
    constexpr double scale = 1.0;
    using namespace window_geometry;
    if (method == QLatin1String("setTitle")) {
        // Without a string title the window keeps its current one, and the call still answers ok.
        if (arguments.contains("title") && arguments["title"].is_string())
            window->setWindowTitle(json::toText(arguments["title"]));
    } else if (method == QLatin1String("setBounds")) {
        // Each missing value takes its own default, not the window's present one: a call with only
        // x = 100 asks for 100, 0, 800, 600, so it also moves the window to the top and resizes
        // it.
        placeAt(window, {toPhysical(numberArg(arguments, "x", 0), scale), toPhysical(numberArg(arguments, "y", 0), scale),
                         toPhysical(numberArg(arguments, "w", 800), scale), toPhysical(numberArg(arguments, "h", 600), scale)});
    } else if (method == QLatin1String("center")) {
        const QScreen *screen = screenFor(window);
        // With no screen at all, a 1280 by 800 area stands in so that there is something to centre
        // in.
        const PixelRect area = screen ? pixelRectOf(screen->availableGeometry()) : PixelRect{0, 0, 1280, 800};
        // These sizes serve callers that leave out "w" or "h"; center() below sends its own 1000
        // by 820.
        placeAt(window, centeredIn(area, numberArg(arguments, "w", 1000), numberArg(arguments, "h", 800), scale));
    } else if (method == QLatin1String("workArea")) {
        // Takes the primary screen, unlike "center", which prefers the active window's.
        const QScreen *screen = QGuiApplication::primaryScreen();
        const LogicalRect area = toLogical(screen ? pixelRectOf(screen->availableGeometry()) : PixelRect{}, scale);
        Json reply = Json::object();
        reply["x"] = area.x;
        reply["y"] = area.y;
        reply["w"] = area.w;
        reply["h"] = area.h;
        return ChannelReply::ok(std::move(reply));
    } else if (method == QLatin1String("setStyle")) {
        // A false flag restores nothing; only the topmost state follows every call.
        Qt::WindowFlags flags = window->windowFlags();
        if (boolArg(arguments, "frameless", false))
            flags |= Qt::FramelessWindowHint;
        if (boolArg(arguments, "tool", false))
            flags |= Qt::Tool;
        // setFlag() clears as well as sets, so a call without "topmost" takes the window off the
        // top.
        flags.setFlag(Qt::WindowStaysOnTopHint, boolArg(arguments, "topmost", false));
        // Must be read before setWindowFlags(), after which it would be false; a window that was
        // hidden stays hidden.
        const bool visible = window->isVisible();
        window->setWindowFlags(flags);
        if (visible)
            window->show(); // changing the flags hides a shown window
    } else if (method == QLatin1String("show")) {
        const bool activate = boolArg(arguments, "activate", true);
        // Written on every call and before showing, so an earlier quiet show does not affect a
        // later activating one.
        window->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
        // Also brings the window out of its minimised or maximised state.
        window->showNormal();
        // Raising changes the stacking and activating asks for the keyboard focus; a quiet show
        // skips both.
        if (activate) {
            window->raise();
            window->activateWindow();
        }
    } else if (method == QLatin1String("hide")) {
        window->hide();
    } else if (method == QLatin1String("close")) {
        // Posted: the window closes on a later turn, as if its close button was used.
        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    } else {
        // An unknown method gets its own reply here, so it is not mistaken for a call that was
        // carried out.
        return ChannelReply::notImplemented();
    }
    return ChannelReply::ok();
}

void NativeWindow::serve(WindowChannel &channel, QWidget *window)
{
    // The handler holds the window weakly and looks it up on each call, so it can outlive the
    // window; the null pointer then leads to "no_window".
    channel.setHandler([target = QPointer<QWidget>(window)](QString method, Json arguments) -> QCoro::Task<ChannelReply> {
        co_return handle(target.data(), method, arguments);
    });
}

// Drops the reply's value; awaiting it still matters, since that is where an error reaches the
// caller. The parameters are taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<> NativeWindow::send(QString method, Json arguments)
{
    auto answer = channel_.call(std::move(method), std::move(arguments));
    co_await std::move(answer);
}

QCoro::Task<> NativeWindow::setTitle(QString title)
{
    Json arguments = Json::object();
    arguments["title"] = json::fromQString(title);
    auto sent = send(QStringLiteral("setTitle"), std::move(arguments));
    co_await std::move(sent);
}

QCoro::Task<> NativeWindow::setBounds(QRectF rect)
{
    Json arguments = Json::object();
    arguments["x"] = rect.left();
    arguments["y"] = rect.top();
    arguments["w"] = rect.width();
    arguments["h"] = rect.height();
    auto sent = send(QStringLiteral("setBounds"), std::move(arguments));
    co_await std::move(sent);
}

QCoro::Task<> NativeWindow::center()
{
    Json arguments = Json::object();
    arguments["w"] = 1000.0;
    arguments["h"] = 820.0;
    auto sent = send(QStringLiteral("center"), std::move(arguments));
    co_await std::move(sent);
}

// Calls the channel directly because send() would discard the reply.
QCoro::Task<QRectF> NativeWindow::workArea()
{
    auto answer = channel_.call(QStringLiteral("workArea"), Json());
    const Json reply = co_await std::move(answer);
    const auto number = [&reply](const char *key) {
        if (!reply.is_object() || !reply.contains(key))
            return 0.0;
        // A missing key gives 0, but a key of the wrong type is an error: a reply without "h"
        // yields height 0, while a text in "h" throws.
        if (!reply[key].is_number())
            throw ChannelError(QStringLiteral("type_error"), QStringLiteral("workArea value is not a number"));
        return reply[key].get<double>();
    };
    co_return QRectF(number("x"), number("y"), number("w"), number("h"));
}

// Sends all three flags together, since leaving out "topmost" would clear it.
QCoro::Task<> NativeWindow::setStyle()
{
    Json arguments = Json::object();
    arguments["frameless"] = true;
    arguments["topmost"] = true;
    arguments["tool"] = true;
    auto sent = send(QStringLiteral("setStyle"), std::move(arguments));
    co_await std::move(sent);
}

QCoro::Task<> NativeWindow::show(bool activate)
{
    Json arguments = Json::object();
    arguments["activate"] = activate;
    auto sent = send(QStringLiteral("show"), std::move(arguments));
    co_await std::move(sent);
}

QCoro::Task<> NativeWindow::hide()
{
    auto sent = send(QStringLiteral("hide"), Json());
    co_await std::move(sent);
}

// handle() only posts the close, so the window may still exist when this completes.
QCoro::Task<> NativeWindow::close()
{
    auto sent = send(QStringLiteral("close"), Json());
    co_await std::move(sent);
}
