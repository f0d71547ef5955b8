// The desktop alert window and the in-app cards, offscreen: the place and size of the window on
// the work area, the cards' timers on a fake clock (kept while the pointer is over the window),
// a repeated mail replacing its card, the footer, the clicks reported on "tolvi_mail/main", the
// controller of the main window (ready signal, "show", failures), and screenshots of both.
#include "core/json.h"
#include "notify/notify_item.h"
#include "support/fake_alert_timers.h"
#include "support/recording_notifier.h"
#include "support/wait.h"
#include "ui/alerts/alert_card.h"
#include "ui/alerts/alert_view_model.h"
#include "ui/alerts/desktop_alerts.h"
#include "ui/alerts/in_app_notifications.h"
#include "ui/alerts/notify_window.h"
#include "ui/program/native_window.h"
#include "ui/program/secondary_windows.h"
#include "ui/program/window_channel.h"
#include "ui/screen_timings.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/elided_label.h"
#include "support/test_paths.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QToolButton>

namespace {

// Drives the desktop alert window, the in-app cards and the controller that opens the window,
// using made-up mails. The helpers here build items and "show" batches; WindowRig sends a batch
// through the alerts channel into a real NotifyWindow and records what the window reports to the
// main channel, so a click can be checked as a line of text. Card lifetimes in the rig and in the
// model test run on fake timers that move when a test advances them. The channels and the current
// screen timings are shared by the whole process, so handlers set by one test are cleared before
// the next.
NotifyItem alert(qint64 mailId, const QString &title, const QString &subject = QStringLiteral("Haftalık rapor"))
{
    NotifyItem item;
    item.mailId = mailId;
    item.accountId = 1;
    item.account = QStringLiteral("ayse@ornek.test");
    item.title = title;
    item.subject = subject;
    item.preview = QStringLiteral("Merhaba Ayşe, bu haftanın rakamları ekte; toplantıdan önce bakabilir misin?");
    item.date = QDateTime(QDate(2025, 3, 3), QTime(9, 5)).toMSecsSinceEpoch();
    item.color = 0xff16a34a;
    return item;
}

// Carries mail id 0, as it stands for no mail. Two calls give equal items, which timersAndHover()
// uses to show that such cards are told apart by their key.
NotifyItem testItem()
{
    NotifyItem item = alert(0, QStringLiteral("Tolvi Yazılım"), QStringLiteral("Bildirim denemesi"));
    item.preview = QStringLiteral("Yeni mail geldiğinde bildirim böyle görünür. Tıklayınca mail açılır.");
    item.color = NotifyItem::kDefaultColor;
    item.test = true;
    return item;
}

// Keeps the model's order, front card first, so one comparison checks both which cards are there
// and where.
QStringList titlesOf(const AlertViewModel &model)
{
    QStringList out;
    for (const AlertEntry &e : model.items())
        out << e.item.title;
    return out;
}

// Builds the arguments a "show" call takes. The default seconds and position are the ones the
// window itself falls back to, as refusesMalformedBatches() checks.
Json showArguments(const QList<NotifyItem> &items, int seconds = 8, const char *position = "bottomRight")
{
    Json list = Json::array();
    for (const NotifyItem &item : items)
        list.push_back(item.toJson());
    Json arguments = Json::object();
    arguments["items"] = list;
    arguments["seconds"] = seconds;
    arguments["position"] = position;
    return arguments;
}

// A failed QVERIFY returns from this helper alone: the test is marked as failed, but its remaining
// steps still run.
void saveShot(QWidget *widget, const QString &name)
{
    QDir().mkpath(testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA));
    QVERIFY(widget->grab().save((testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA) + QStringLiteral("/")) + name + QStringLiteral(".png")));
}

// The alert window as the program makes it: its own "tolvi/window" channel served for it, and
// what it reports to the main window recorded.
struct WindowRig {
    // Shared with the window, so a test can move the clock after the window has taken the timers.
    std::shared_ptr<FakeAlertTimers> timers = std::make_shared<FakeAlertTimers>();
    // Kept to the program's end, as the program's channels are: a call still on its way when
    // the rig goes resumes on them.
    WindowChannel &channel = *new WindowChannel(QStringLiteral("tolvi/window"));
    NativeWindow &native = *new NativeWindow(channel);
    std::unique_ptr<NotifyWindow> window;
    QStringList toMain;

    // The order matters: the recording handler has to be in place before run(), because that is
    // when the window reports "notifyReady", and deliverQueued() brings the report in before a
    // test looks at toMain.
    WindowRig()
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        WindowChannel::main().setHandler([this](QString method, Json arguments) -> QCoro::Task<ChannelReply> {
            // One entry is the method, a space and its arguments as JSON, such as markRead
            // {"mailId":8}. A call without arguments ends in null.
            toMain << method + QStringLiteral(" ") + json::dump(arguments);
            co_return ChannelReply::ok();
        });
        window = std::make_unique<NotifyWindow>(native, timers);
        applyTheme(window.get(), buildTheme(Brightness::light));
        NativeWindow::serve(channel, window.get());
        wait(window->run());
        deliverQueued();
    }
    // The main channel outlives the rig and its handler holds this rig's address, so it is cleared
    // before toMain goes. The alerts channel is cleared too, so that the next test does not reach
    // this window.
    ~WindowRig()
    {
        WindowChannel::main().setHandler({});
        DesktopAlerts::channel().setHandler({});
    }
    void show(const QList<NotifyItem> &items, int seconds = 8, const char *position = "bottomRight")
    {
        // Taken before the call, since the new layout may already happen while the call is waited
        // for. Once the count has risen, the geometry and the cards belong to this batch.
        const int before = window->layouts();
        wait(DesktopAlerts::channel().call(QStringLiteral("show"), showArguments(items, seconds, position)));
        QTRY_VERIFY(window->layouts() > before);
    }
    // Returns the cards from top to bottom. findChildren() follows the object tree, not the place
    // on screen, hence the sort. Visibility is asked relative to the window, so a card counts by
    // its own state even while the window is hidden.
    QList<AlertCard *> cards() const
    {
        QList<AlertCard *> out;
        for (AlertCard *card : window->findChildren<AlertCard *>()) {
            if (card->isVisibleTo(window.get()))
                out << card;
        }
        std::sort(out.begin(), out.end(), [](AlertCard *a, AlertCard *b) { return a->y() < b->y(); });
        return out;
    }
};

} // namespace

class TestNotifyWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bounds_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QRectF>("expected");
        const QRectF area(0, 0, 1920, 1040);
        // The rectangle ends at 1906 by 1024, which leaves 14 to the right edge of the area and 16
        // to its bottom. One card takes 104 plus 2, and each further card adds 112, its height and
        // a gap of 8: 106, 218, 330.
        QTest::newRow("one, bottom right") << 1 << "bottomRight" << QRectF(1524, 918, 382, 106);
        QTest::newRow("three") << 3 << "bottomRight" << QRectF(1524, 1040 - 330 - 16, 382, 330);
        // From the fourth alert on, the height stops growing with the count: three cards take 330
        // and the footer adds 30.
        QTest::newRow("five: three cards and the footer") << 5 << "bottomRight" << QRectF(1524, 1040 - 360 - 16, 382, 360);
        QTest::newRow("top right") << 2 << "topRight" << QRectF(1524, 16, 382, 218);
        // The position is matched by exact case, and anything other than "topRight" lands at the
        // bottom.
        QTest::newRow("an unknown position is the bottom") << 1 << "TopRight" << QRectF(1524, 918, 382, 106);
        Q_UNUSED(area);
    }
    // Each row is checked on a second area as well, by moving its rectangle instead of listing
    // another. The right edge goes from 1920 to 3200 and the bottom from 1040 to 1024, so 1524,
    // 918 becomes 2804, 902; a window at the top moves down by 40 instead.
    void bounds()
    {
        QFETCH(int, count);
        QFETCH(QString, position);
        QFETCH(QRectF, expected);
        QCOMPARE(*alertWindowBounds(count, position, QRectF(0, 0, 1920, 1040)), expected);
        // A work area that does not start at the origin (a second screen, a panel at the top).
        QCOMPARE(*alertWindowBounds(count, position, QRectF(1920, 40, 1280, 984)),
                 expected.translated(1280 - 1920 + 1920, position == QLatin1String("topRight") ? 40 : 984 + 40 - 1040));
        // With no alerts there is no rectangle at all, rather than an empty one.
        QVERIFY(!alertWindowBounds(0, position, QRectF(0, 0, 1920, 1040)));
    }

    void timersAndHover()
    {
        auto timers = std::make_shared<FakeAlertTimers>();
        AlertViewModel model(timers);
        model.add({alert(1, QStringLiteral("A")), alert(2, QStringLiteral("B"))}, 8, QStringLiteral("bottomRight"));
        QCOMPARE(titlesOf(model), (QStringList{"A", "B"}));
        model.setHovered(true);
        timers->advance(8000);
        timers->advance(8000);
        QCOMPARE(model.items().size(), 2); // kept, again and again, while the pointer is over it
        // The pointer leaves at 16000 on the fake clock. The cards are still there at 23999 and go
        // at 24000, so they get a whole new 8 seconds instead of vanishing at once.
        model.setHovered(false);
        timers->advance(7999);
        QCOMPARE(model.items().size(), 2);
        timers->advance(1);
        QVERIFY(model.items().isEmpty());
        // No timer may be left over for a card that is gone.
        QCOMPARE(timers->pending(), 0);

        // A repeated mail replaces its card at the front; 0 seconds keeps cards until closed.
        model.add({alert(1, QStringLiteral("A")), alert(2, QStringLiteral("B")), testItem()}, 0, QStringLiteral("topRight"));
        // Mail 2 is already listed, so its old card goes and B2 takes the front. The test item has
        // mail id 0 and does not replace its equal, which leaves two of them.
        model.add({alert(2, QStringLiteral("B2")), testItem()}, 0, QStringLiteral("topRight"));
        QCOMPARE(titlesOf(model), (QStringList{"B2", "Tolvi Yazılım", "A", "Tolvi Yazılım"}));
        QCOMPARE(model.position(), QStringLiteral("topRight"));
        // An hour passes, and with 0 seconds no card is taken away.
        timers->advance(3'600'000);
        QCOMPARE(model.items().size(), 4);
        // Removal goes by the entry's key, since the items of the two test cards are equal and
        // could not tell them apart.
        model.remove(model.items()[1].key); // the one test card, not its equal
        QCOMPARE(titlesOf(model), (QStringList{"B2", "A", "Tolvi Yazılım"}));
        model.clear();
        QVERIFY(model.items().isEmpty());
    }

    void windowPlacesItselfAndNeverTakesTheFocus()
    {
        WindowRig r;
        QCOMPARE(r.window->windowTitle(), QStringLiteral("Tolvi Mail bildirimi"));
        // The ready report comes exactly once, with null arguments, and before any alert has been
        // shown.
        QCOMPARE(r.toMain, QStringList{"notifyReady null"});
        const Qt::WindowFlags flags = r.window->windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::Tool));
        // This flag and WA_ShowWithoutActivating, checked below, work together: the first refuses
        // the focus, the second keeps show() from activating the window.
        QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        // Being ready does not show the window; the first batch does.
        QVERIFY(!r.window->isVisible());

        r.show({alert(1, QStringLiteral("Mehmet Kaya"))});
        QVERIFY(r.window->isVisible());
        QVERIFY(r.window->testAttribute(Qt::WA_ShowWithoutActivating));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The expected place is worked out from the actual screen, so the test does not depend on
        // the size of the offscreen one.
        QCOMPARE(QRectF(r.window->geometry()), *alertWindowBounds(1, QStringLiteral("bottomRight"), QRectF(area)));
        QCOMPARE(r.cards().size(), 1);
        QCOMPARE(r.cards()[0]->objectName(), QStringLiteral("notify-card"));
        // The time set in alert() is local, and the card shows it the same way.
        QCOMPARE(r.cards()[0]->timeText(), QStringLiteral("09:05"));

        // These four join the card already there, as the fake clock has not moved. That makes
        // five: three are shown and the footer counts the other two. The window also moves to the
        // top, as the latest batch asks.
        r.show({alert(2, QStringLiteral("B")), alert(3, QStringLiteral("C")), alert(4, QStringLiteral("D")), alert(5, QStringLiteral("E"))},
               8, "topRight");
        QCOMPARE(r.window->geometry().height(), 360);
        QCOMPARE(r.window->geometry().top(), area.top() + 16);
        QCOMPARE(r.cards().size(), 3);
        auto *more = r.window->findChild<QLabel *>(QStringLiteral("notify-more"));
        QVERIFY(more->isVisible());
        QCOMPARE(more->text(), QStringLiteral("+2 yeni mail daha"));
        // Closing all empties the model, including the two alerts that had no card on screen.
        QTest::mouseClick(r.window->findChild<QPushButton *>(QStringLiteral("notify-close-all")), Qt::LeftButton);
        QTRY_VERIFY(!r.window->isVisible());
        QVERIFY(r.window->model().items().isEmpty());
    }

    // Clicks go to the main window over its channel; a test alert only closes.
    void clicksReachTheMainWindow()
    {
        WindowRig r;
        // Drops the ready report, so the comparisons below hold clicks alone.
        r.toMain.clear();
        r.show({alert(7, QStringLiteral("Mehmet Kaya")), alert(8, QStringLiteral("Zeynep")), testItem()});
        QList<AlertCard *> cards = r.cards();
        QCOMPARE(cards.size(), 3);
        QVERIFY(!cards[2]->findChild<QPushButton *>(QStringLiteral("alert-read"))); // no "Okundu" on a test
        QTest::mouseClick(cards[0], Qt::LeftButton);
        // The report crosses a channel, so it is polled for. The card's removal is polled for
        // separately, as neither has to come first.
        QTRY_COMPARE(r.toMain, QStringList{"openMail {\"mailId\":7}"});
        QTRY_COMPARE(r.cards().size(), 2);
        // Fetched again because the clicked card is gone and the old list may still point to it.
        cards = r.cards();
        QTest::mouseClick(cards[0]->findChild<QPushButton *>(QStringLiteral("alert-read")), Qt::LeftButton);
        QTRY_COMPARE(r.toMain, (QStringList{"openMail {\"mailId\":7}", "markRead {\"mailId\":8}"}));
        QTRY_COMPARE(r.cards().size(), 1);
        QTest::mouseClick(r.cards()[0], Qt::LeftButton);
        QTRY_VERIFY(!r.window->isVisible());
        // A report that should not come cannot be polled for. The queue is emptied first, so that
        // a wrong one would already be in the list when it is counted.
        deliverQueued();
        QCOMPARE(r.toMain.size(), 2);
        // "Kapat" only closes.
        r.show({alert(9, QStringLiteral("Ali"))});
        QTest::mouseClick(r.cards()[0]->findChild<QToolButton *>(QStringLiteral("alert-close")), Qt::LeftButton);
        QTRY_VERIFY(!r.window->isVisible());
        deliverQueued();
        QCOMPARE(r.toMain.size(), 2);
    }

    void hoverEndsWhenTheWindowHides()
    {
        WindowRig r;
        r.show({alert(1, QStringLiteral("A"))}, 8);
        // The enter event is sent by hand, as the test moves no real pointer onto the window.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(r.window.get(), &enter);
        QVERIFY(r.window->model().hovered());
        r.timers->advance(8000);
        QCOMPARE(r.window->model().items().size(), 1);
        // Closed while the pointer was on it: no leave event comes, the window hides all the same.
        QTest::mouseClick(r.cards()[0]->findChild<QToolButton *>(QStringLiteral("alert-close")), Qt::LeftButton);
        QTRY_VERIFY(!r.window->isVisible());
        // Were the hover left on, the cards of the next batch would be kept for good. The second
        // alert, which runs out after its 8 seconds, shows that they are not.
        QVERIFY(!r.window->model().hovered());
        r.show({alert(2, QStringLiteral("B"))}, 8);
        r.timers->advance(8000);
        QVERIFY(r.window->model().items().isEmpty());
        QTRY_VERIFY(!r.window->isVisible());
    }

    void refusesMalformedBatches()
    {
        WindowRig r;
        // Each text is wrong at another depth: the arguments are a list, an item is a number, a
        // mail id is a text, and the seconds are a text although the item list is fine.
        for (const char *bad : {"[1]", R"({"items":[1]})", R"({"items":[{"mailId":"3"}]})", R"({"items":[],"seconds":"8"})"}) {
            // invoke() hands back the reply itself, so its error kind can be checked.
            const ChannelReply reply = wait(DesktopAlerts::channel().invoke(QStringLiteral("show"), *json::parse(QByteArray(bad))));
            QCOMPARE(reply.kind, ChannelReply::Kind::error);
        }
        // A refused batch leaves nothing behind in the model.
        QVERIFY(r.window->model().items().isEmpty());
        // Defaults for what is missing; other methods are ignored.
        wait(DesktopAlerts::channel().call(QStringLiteral("show"), *json::parse(QByteArray(R"({"items":[{"mailId":4}]})"))));
        QCOMPARE(r.window->model().seconds(), 8);
        QCOMPARE(r.window->model().position(), QStringLiteral("bottomRight"));
        QCOMPARE(wait(DesktopAlerts::channel().invoke(QStringLiteral("other"), Json())).kind, ChannelReply::Kind::success);
    }

    // The main window's controller: the window made once through its builder, waited for, then
    // each batch sent; a window that never reports ready is given up and a new one made.
    void controller()
    {
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        SecondaryWindows windows;
        // Registers how the window is built; without it windows.open() below would have no builder
        // to turn to.
        installNotifyWindow(windows);
        int made = 0;
        QList<QWidget *> built;
        DesktopAlerts::Options options;
        // Wraps the opening to count the windows and keep them for the checks and the clean-up.
        // Copies of these options share the same counter, so it goes on to 2 and 3 further down.
        options.open = [&](const QString &arguments) {
            ++made;
            QWidget *w = windows.open(arguments);
            built << w;
            return w;
        };
        options.readyLimit = std::chrono::milliseconds(3000);
        DesktopAlerts alerts(options);
        // Has to be set before the first show(), which makes the window and waits for its ready
        // report. This handler is what passes that report on to the controller.
        WindowChannel::main().setHandler([&alerts](QString method, Json) -> QCoro::Task<ChannelReply> {
            if (method == QLatin1String("notifyReady"))
                alerts.markReady();
            co_return ChannelReply::ok();
        });
        QVERIFY(wait(alerts.show({alert(1, QStringLiteral("A"))}, NotifySettings{})));
        QVERIFY(wait(alerts.show({alert(2, QStringLiteral("B"))}, NotifySettings{})));
        // The second batch went to the window that was already ready; its card stands in front of
        // the first.
        QCOMPARE(made, 1);
        auto *window = qobject_cast<NotifyWindow *>(built[0]);
        QVERIFY(window);
        QCOMPARE(titlesOf(window->model()), (QStringList{"B", "A"}));

        // Without its ready report the controller gives up, forgets the window and says so.
        WindowChannel::main().setHandler({});
        // A short limit, because this controller is meant to run into it and the wait is in real
        // time.
        options.readyLimit = std::chrono::milliseconds(50);
        DesktopAlerts silent(options);
        // Announced before the call that logs it. QTest also fails the test if an announced
        // message does not come, so this checks that the failure is written to the log.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^masaüstü bildirimi gösterilemedi: ")));
        QVERIFY(!wait(silent.show({alert(3, QStringLiteral("C"))}, NotifySettings{})));
        QCOMPARE(made, 2);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^masaüstü bildirimi gösterilemedi: ")));
        QVERIFY(!wait(silent.show({alert(3, QStringLiteral("C"))}, NotifySettings{})));
        QCOMPARE(made, 3); // a new window for the next batch

        // A window that cannot be made.
        DesktopAlerts::Options none;
        // With no window there is nothing to wait for: show() answers false and logs the same
        // message.
        none.open = [](const QString &) -> QWidget * { return nullptr; };
        DesktopAlerts missing(none);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^masaüstü bildirimi gösterilemedi: ")));
        QVERIFY(!wait(missing.show({alert(3, QStringLiteral("C"))}, NotifySettings{})));
        // The controllers forget a window they give up but do not delete it, so the windows made
        // here are deleted by the test.
        qDeleteAll(built);
        DesktopAlerts::channel().setHandler({});
    }

    void inAppLayer()
    {
        auto *content = new QWidget; // the layer's child from here on
        content->setObjectName(QStringLiteral("content"));
        // A status bar along the bottom, whose texts the cards leave readable.
        auto *rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->addStretch(1);
        auto *bar = new QWidget(content);
        bar->setObjectName(QStringLiteral("status-bar"));
        bar->setFixedHeight(26);
        rows->addWidget(bar);
        InAppNotifications layer(content);
        // The bar is named by its object name, and the column leaves room for it while it is
        // visible.
        layer.keepAbove(QStringLiteral("status-bar"));
        // The base of the figures below: the column's right edge is at 1100 - 16 = 1084 and its
        // bottom at 700 - 26 - 16 = 658.
        layer.resize(1100, 700);
        applyTheme(&layer, buildTheme(Brightness::light));
        layer.show();
        QVERIFY(!layer.column()->isVisible()); // no notifier: the child alone
        RecordingNotifier notifier;
        layer.setNotifier(&notifier);
        // A notifier with nothing to show still leaves the column hidden.
        QVERIFY(!layer.column()->isVisible());
        NotifyItem important = alert(1, QStringLiteral("Mehmet Kaya"));
        important.important = true;
        notifier.showInApp({important, alert(2, QStringLiteral("Zeynep Demir"), QStringLiteral("Teklif: 2025 bakım sözleşmesi")),
                            testItem(), alert(3, QStringLiteral("Eski")), alert(4, QStringLiteral("Daha eski"))},
                           0);
        QTRY_VERIFY(layer.column()->isVisible());
        const QList<AlertCard *> cards = layer.column()->findChildren<AlertCard *>();
        // Five alerts came in and four have a card. The fifth is not kept for later: three cards
        // are left after the first is opened below.
        QCOMPARE(cards.size(), 4);
        QRect column;
        // The union of the card rectangles in the layer's coordinates stands for the whole column.
        for (AlertCard *card : cards)
            column |= QRect(card->mapTo(&layer, QPoint(0, 0)), card->size());
        QCOMPARE(column.width(), 360);
        // QRect::right() and bottom() name the last pixel inside, one less than the edge, hence
        // the + 1.
        QCOMPARE(column.right() + 1, 1100 - 16);
        QCOMPARE(column.bottom() + 1, 700 - 26 - 16);
        // Without the bar (the welcome screen) the column goes down to 16 above the bottom.
        bar->hide();
        // The cards move in a later layout, so the place is polled for: 684 without the bar, 658
        // once it is back.
        QTRY_COMPARE(cards.last()->mapTo(&layer, QPoint(0, cards.last()->height())).y(), 700 - 16);
        bar->show();
        QTRY_COMPARE(cards.last()->mapTo(&layer, QPoint(0, cards.last()->height())).y(), 700 - 26 - 16);
        QCOMPARE(cards[1]->y() - (cards[0]->y() + cards[0]->height()), 8);
        QCOMPARE(cards[0]->objectName(), QStringLiteral("inapp-notification"));
        QCOMPARE(cards[0]->titleText(), QStringLiteral("Mehmet Kaya"));
        saveShot(&layer, QStringLiteral("inapp_cards_light"));
        applyTheme(&layer, buildTheme(Brightness::dark));
        saveShot(&layer, QStringLiteral("inapp_cards_dark"));
        applyTheme(&layer, buildTheme(Brightness::light));

        // A click opens the mail and takes the card away; a test card only goes; "Kapat" only closes.
        QTest::mouseClick(cards[0], Qt::LeftButton);
        QTRY_COMPARE(notifier.calls, QStringList{"open 1"});
        // The cards themselves are counted, so this holds only after the closed one has been
        // deleted.
        QTRY_COMPARE(layer.column()->findChildren<AlertCard *>().size(), 3);
        // The test card is found by its flag, not by its place in the list.
        AlertCard *test = nullptr;
        for (AlertCard *card : layer.column()->findChildren<AlertCard *>())
            if (card->item().test && card->isVisible())
                test = card;
        QTest::mouseClick(test, Qt::LeftButton);
        QTRY_COMPARE(layer.column()->findChildren<AlertCard *>().size(), 2);
        // The test card went away without a call to the notifier.
        QCOMPARE(notifier.calls, QStringList{"open 1"});
        // By the keyboard: a card is a Tab stop, and Enter opens its mail like a click.
        QList<AlertCard *> left = layer.column()->findChildren<AlertCard *>();
        // Tab reaches a card, but a mouse click does not give it the focus.
        QCOMPARE(left[0]->focusPolicy(), Qt::TabFocus);
        QTest::keyClick(left[0], Qt::Key_Return);
        QTRY_COMPARE(notifier.calls, (QStringList{"open 1", QStringLiteral("open %1").arg(left[0]->item().mailId)}));
        QTRY_COMPARE(layer.column()->findChildren<AlertCard *>().size(), 1);
        for (AlertCard *card : layer.column()->findChildren<AlertCard *>())
            QTest::mouseClick(card->findChild<QToolButton *>(QStringLiteral("alert-close")), Qt::LeftButton);
        QTRY_VERIFY(!layer.column()->isVisible());
        QCOMPARE(notifier.calls.size(), 2);
    }

    // The tray's hint tells how to quit: its preview takes two lines and is read whole, on the
    // desktop card (of its fixed height) and on the in-app card, in both themes.
    void hintReadWhole()
    {
        NotifyItem hint = alert(0, QStringLiteral("Tolvi Mail çalışmaya devam ediyor"), QStringLiteral("Yeni mailler gelince haber vereceğim."));
        hint.account = QStringLiteral("saatin yanındaki simgeden açılır");
        hint.preview = QStringLiteral("Tamamen kapatmak için simgeye sağ tıklayıp \"Çıkış\"ı seçin.");
        hint.test = true;
        // The widths a card gets in the program: 380 in the alert window, 360 in the in-app
        // column.
        for (const auto &[kind, width] : {std::pair{AlertCard::Kind::desktop, 380}, std::pair{AlertCard::Kind::inApp, 360}}) {
            for (Brightness brightness : {Brightness::light, Brightness::dark}) {
                QWidget holder;
                applyTheme(&holder, buildTheme(brightness));
                auto *card = new AlertCard(kind, hint, &holder);
                // Only the width is set; the height stays the one the card chose for itself.
                card->resize(width, card->height());
                holder.resize(card->size());
                holder.show();
                QVERIFY(QTest::qWaitForWindowExposed(&holder));
                const auto *preview = card->findChild<ElidedLabel *>(QStringLiteral("alert-preview"));
                QVERIFY(preview);
                // The shown text has a line break where it wraps. With that turned back into a
                // space it must equal the whole preview, which a text cut with an ellipsis would
                // not.
                QCOMPARE(preview->shownText().replace(u'\n', u' '), hint.preview);
                QCOMPARE(preview->shownText().count(u'\n'), 1);
                // Every line lies inside the card, none over another.
                int bottom = 0;
                // Listed from top to bottom, because each label must start at or below the end of
                // the one before. A label this kind of card does not have is passed over.
                for (const char *key : {"alert-title", "alert-subject", "alert-preview", "alert-account"}) {
                    const auto *label = card->findChild<ElidedLabel *>(QLatin1String(key));
                    if (!label)
                        continue;
                    const QRect at(label->mapTo(card, QPoint(0, 0)), label->size());
                    QVERIFY2(at.top() >= bottom, key);
                    QVERIFY2(at.bottom() < card->height(), key);
                    // A label squeezed below its minimum height could lie in the right place and
                    // still cut its letters.
                    QVERIFY2(label->height() >= label->minimumSizeHint().height(), key);
                    bottom = at.bottom() + 1;
                }
                // The fixed height that the window bounds count on: 106 for one card is 104 plus
                // 2.
                if (kind == AlertCard::Kind::desktop)
                    QCOMPARE(card->height(), 104);
                saveShot(&holder, QStringLiteral("hint_%1_%2").arg(kind == AlertCard::Kind::desktop ? "desktop" : "inapp",
                                                                   brightness == Brightness::light ? "light" : "dark"));
            }
        }
    }

    void screenshots()
    {
        WindowRig r;
        NotifyItem important = alert(1, QStringLiteral("Mehmet Kaya"));
        important.important = true;
        // Four alerts bring up the footer as well as three cards, and 0 seconds keeps them in
        // place for the pictures.
        r.show({important, alert(2, QStringLiteral("Zeynep Demir"), QStringLiteral("Teklif: 2025 bakım sözleşmesi")),
                testItem(), alert(3, QStringLiteral("Eski"))},
               0);
        saveShot(r.window.get(), QStringLiteral("alert_window_light"));
        applyTheme(r.window.get(), buildTheme(Brightness::dark));
        saveShot(r.window.get(), QStringLiteral("alert_window_dark"));
        applyTheme(r.window.get(), buildTheme(Brightness::light));
        // Outside text stays text: markup is not read, a long title is cut with an ellipsis.
        r.show({alert(5, QStringLiteral("<b>Kalın</b> ve çok uzun bir gönderen adı, pencereye sığmayacak kadar uzun"),
                      QStringLiteral("<img src=x> konu"))},
               0);
        // The new alert went in at the front, so the top card is the one with the long title.
        const ElidedLabel *title = r.cards()[0]->findChild<ElidedLabel *>(QStringLiteral("alert-title"));
        QVERIFY(title->shownText().endsWith(QChar(0x2026)));
        // The tags stand in the shown text as they were written, so the title was not read as
        // markup.
        QVERIFY(title->shownText().startsWith(QStringLiteral("<b>Kalın</b>")));
        // Leading blanks are skipped and the letter is raised by Turkish rules: the dotless ı
        // gives I, and i gives İ. A name with nothing but blanks gives a question mark.
        QCOMPARE(AlertCard::initialOf(QStringLiteral("  ışık")), QStringLiteral("I"));
        QCOMPARE(AlertCard::initialOf(QStringLiteral("iclal")), QStringLiteral("İ"));
        QCOMPARE(AlertCard::initialOf(QStringLiteral(" ")), QStringLiteral("?"));
    }
};

// Widgets need a full QApplication, unlike the settings and sound file tests, which run without
// one.
QTEST_MAIN(TestNotifyWindow)
#include "test_notify_window.moc"
