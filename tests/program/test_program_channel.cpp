// The window channels: queued delivery and replies, the native window operations on a real
// top-level window, the main window's handler and the secondary windows made from arguments.
#include "core/async.h"
#include "core/failure.h"
#include "core/json.h"
#include "support/recording_notifier.h"
#include "support/wait.h"
#include "ui/program/main_channel.h"
#include "ui/program/native_window.h"
#include "ui/program/secondary_windows.h"
#include "ui/program/window_channel.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

namespace {

// Exercises the window channels inside one process, from a bare channel with a test handler up to
// the handlers the program uses. A call made with invoke() is queued and answered later with a
// ChannelReply, so the tests wait() for it; the calls of NativeWindow go the same way but turn a
// bad reply into a failure. NativeWindow::serve() answers on a real widget, MainChannelHandler
// passes calls to a recording notifier, and SecondaryWindows picks a builder by the "type" in its
// JSON arguments. The JSON given to object() must parse, as the result is dereferenced unchecked.
Json object(const char *text)
{
    return *json::parse(QByteArray(text));
}

} // namespace

class TestProgramChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callsAreQueuedAndAnswered()
    {
        WindowChannel channel(QStringLiteral("test"));
        // A channel without a handler answers with an error code, so the caller does not wait
        // forever.
        QCOMPARE(wait(channel.invoke(QStringLiteral("x"), Json())).code, QStringLiteral("no_handler"));
        QStringList seen;
        // The parameters are taken by value: a coroutine copies them into its frame, so they stay
        // valid however late the queued call runs.
        channel.setHandler([&seen](QString method, Json arguments) -> QCoro::Task<ChannelReply> {
            seen << method + u' ' + json::dump(arguments);
            if (method == QLatin1String("echo"))
                co_return ChannelReply::ok(arguments);
            co_return ChannelReply::notImplemented();
        });
        auto pending = channel.invoke(QStringLiteral("echo"), object(R"({"b":1,"a":2})"));
        QVERIFY(seen.isEmpty()); // never inside the caller
        const ChannelReply reply = wait(std::move(pending));
        QCOMPARE(json::dump(*reply.value), QStringLiteral(R"({"b":1,"a":2})")); // order kept
        QCOMPARE(wait(channel.invoke(QStringLiteral("other"), Json())).kind, ChannelReply::Kind::notImplemented);
        // Where invoke() returns the reply's kind, call() fails, with the text "code: message".
        QCOMPARE(failureTextOf(channel.call(QStringLiteral("other"), Json())).value_or(QString()),
                 QStringLiteral("not_implemented: method not implemented"));
    }

    void nativeWindowOperations()
    {
        WindowChannel channel(QStringLiteral("tolvi/window"));
        // The widget has no parent. WA_DeleteOnClose, set near the end, makes close() delete it.
        auto *window = new QWidget;
        NativeWindow::serve(channel, window);
        NativeWindow native(channel);

        wait(native.setTitle(QStringLiteral("Tolvi Mail bildirimi")));
        QCOMPARE(window->windowTitle(), QStringLiteral("Tolvi Mail bildirimi"));
        // A title that is not a text changes nothing; missing numbers take their defaults,
        // integers count as numbers, fractions are cut toward zero.
        QVERIFY(wait(channel.invoke(QStringLiteral("setTitle"), object(R"({"title":5})"))).kind == ChannelReply::Kind::success);
        QCOMPARE(window->windowTitle(), QStringLiteral("Tolvi Mail bildirimi"));
        // Null arguments count as an empty set: x and y become 0, the size 800 × 600.
        wait(channel.invoke(QStringLiteral("setBounds"), Json()));
        QCOMPARE(window->geometry(), QRect(0, 0, 800, 600));
        // The rectangle is 381.6 wide and 250.5 high. Position and size are cut separately, giving
        // 10, 20, 381 and 250; cutting the right edge instead would give 392 - 10 = 382.
        wait(native.setBounds(QRectF(QPointF(10.9, 20.2), QPointF(392.5, 270.7))));
        QCOMPARE(window->geometry(), QRect(10, 20, 381, 250));
        // The y is a text, so it takes its default 0 and is not read as 7; the numbers beside it
        // still apply.
        wait(channel.invoke(QStringLiteral("setBounds"), object(R"({"x":30,"y":"7","w":300,"h":200})")));
        QCOMPARE(window->geometry(), QRect(30, 0, 300, 200));

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRectF reported = wait(native.workArea());
        QCOMPARE(reported, QRectF(area));
        // 1000 × 820 asked, clamped to the work area and centred in it.
        wait(native.center());
        const QSize centred(qMin(1000, area.width()), qMin(820, area.height()));
        QCOMPARE(window->geometry().size(), centred);
        // The division is in whole pixels: a work area 1920 wide at x 0 gives (1920 - 1000) / 2 =
        // 460.
        QCOMPARE(window->geometry().x(), area.x() + (area.width() - centred.width()) / 2);

        wait(native.setStyle());
        QVERIFY(window->windowFlags().testFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool));
        // A false flag restores nothing; topmost follows every call.
        wait(channel.invoke(QStringLiteral("setStyle"), object(R"({"frameless":false,"topmost":0})")));
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        wait(native.show(false));
        QVERIFY(window->isVisible());
        // show(false) shows the window without taking the focus from the one in use, which this
        // attribute asks of Qt.
        QVERIFY(window->testAttribute(Qt::WA_ShowWithoutActivating));
        wait(native.hide());
        QVERIFY(!window->isVisible());
        QCOMPARE(wait(channel.invoke(QStringLiteral("maximize"), Json())).kind, ChannelReply::Kind::notImplemented);

        window->setAttribute(Qt::WA_DeleteOnClose);
        // A QPointer turns null when its widget is deleted, so the test can watch for that without
        // touching a dangling pointer.
        const QPointer<QWidget> alive(window);
        wait(native.show());
        wait(native.close());
        QTRY_VERIFY(alive.isNull()); // closed on a later turn, as by its close button
        // The handler outlives its window: the code is no_window here, not the no_handler of a
        // channel that nobody serves.
        QCOMPARE(wait(channel.invoke(QStringLiteral("hide"), Json())).code, QStringLiteral("no_window"));
        QCOMPARE(failureTextOf(native.setTitle(QStringLiteral("x"))).value_or(QString()),
                 QStringLiteral("no_window: window not found"));
    }

    void workAreaReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<bool>("typeError");
        QTest::newRow("empty") << QByteArray("{}") << QRectF() << false;
        QTest::newRow("none") << QByteArray("null") << QRectF() << false;
        // Missing parts are 0, and the fraction in 1706.5 is kept, unlike in setBounds, which cuts
        // to whole pixels.
        QTest::newRow("partial, integers") << QByteArray(R"({"x":5,"w":1706.5})") << QRectF(5, 0, 1706.5, 0) << false;
        // A value of the wrong type fails here, where setBounds would fall back to a default.
        QTest::newRow("not numbers") << QByteArray(R"({"x":"5"})") << QRectF() << true;
    }
    void workAreaReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QRectF, rect);
        QFETCH(bool, typeError);
        WindowChannel channel(QStringLiteral("tolvi/window"));
        // This handler plays the window's side and sends the row's reply. For "null" it answers
        // ok() with no value at all, so a reply without a value is covered too.
        channel.setHandler([reply](QString, Json) -> QCoro::Task<ChannelReply> {
            const Json value = *json::parse(reply);
            co_return value.is_null() ? ChannelReply::ok() : ChannelReply::ok(value);
        });
        NativeWindow native(channel);
        if (typeError)
            QVERIFY(failureTextOf(native.workArea()).value_or(QString()).startsWith(QLatin1String("type_error")));
        else
            QCOMPARE(wait(native.workArea()), rect);
    }

    void mainHandler_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("ready") << "notifyReady" << QByteArray("null") << QStringList{"ready"};
        QTest::newRow("open") << "openMail" << QByteArray(R"({"mailId":42})") << QStringList{"front", "open 42"};
        // The id is cut toward zero, so 7.9 opens mail 7. Where no number can be read, as in the
        // next rows, the id is 0 and the call still goes through.
        QTest::newRow("open, fraction") << "openMail" << QByteArray(R"({"mailId":7.9})") << QStringList{"front", "open 7"};
        QTest::newRow("open, no id") << "openMail" << QByteArray("{}") << QStringList{"front", "open 0"};
        QTest::newRow("open, text id") << "openMail" << QByteArray(R"({"mailId":"42"})") << QStringList{"front", "open 0"};
        QTest::newRow("read, not a map") << "markRead" << QByteArray("[42]") << QStringList{"markRead 0"};
        // Unlike openMail, markRead leaves the window where it is: no "front" is recorded.
        QTest::newRow("read") << "markRead" << QByteArray(R"({"mailId":3})") << QStringList{"markRead 3"};
        // An unknown method is answered with success and does nothing, unlike on the native
        // window's channel, which replies notImplemented.
        QTest::newRow("other") << "bilinmeyen" << QByteArray("{}") << QStringList{};
    }
    void mainHandler()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, arguments);
        QFETCH(QStringList, calls);
        RecordingNotifier notifier;
        WindowChannel channel(QStringLiteral("tolvi_mail/main"));
        // Raising the window is recorded in the notifier's own list, so the rows also check that
        // "front" comes before "open".
        channel.setHandler(MainChannelHandler(notifier, [&notifier]() -> QCoro::Task<> {
            notifier.calls << QStringLiteral("front");
            co_return;
        }));
        const ChannelReply reply = wait(channel.invoke(method, *json::parse(arguments)));
        QCOMPARE(reply.kind, ChannelReply::Kind::success);
        QVERIFY(!reply.value);
        QCOMPARE(notifier.calls, calls);
    }

    void secondaryWindowsFromArguments()
    {
        SecondaryWindows windows;
        QList<Json> built;
        windows.setBuilder(QStringLiteral("notify"), [&built](const Json &arguments, NativeWindow &native) {
            built << arguments;
            auto *window = new QWidget;
            window->setAttribute(Qt::WA_DeleteOnClose);
            // The builder must not wait for this call: the channel is served only after the
            // builder has returned the window, so the call stays queued until then.
            fireAndForget(native.setTitle(QStringLiteral("Tolvi Mail bildirimi")), QStringLiteral("test"));
            return window;
        });
        // Refused in turn: no text, JSON that is not an object, a type that is not a text, a type
        // without a builder on this instance, and text that is not JSON.
        for (const char *text : {"", "[]", "{\"type\":1}", "{\"type\":\"compose\"}", "not json"})
            QVERIFY2(!windows.open(QString::fromUtf8(text)), text);
        QVERIFY(built.isEmpty());
        QWidget *window = windows.open(QStringLiteral(R"({"type":"notify","n":1})"));
        QVERIFY(window);
        QCOMPARE(built.size(), 1);
        QCOMPARE(json::text(built[0], "type"), QStringLiteral("notify"));
        // The builder's call went over the window's own channel, served once it was built.
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Tolvi Mail bildirimi"));
        // WA_DeleteOnClose acts on a close, which never happens here, so the test deletes the
        // window itself.
        delete window;
    }
};

QTEST_MAIN(TestProgramChannel)
#include "test_program_channel.moc"
