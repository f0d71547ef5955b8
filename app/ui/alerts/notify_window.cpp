/*
 * Shows new-mail cards in a window of their own and keeps the native window's bounds and
 * visibility in step with the model. A "show" call goes through handle() into the model; the
 * binder then has rebuild() remake the cards and the runner call place(), which sizes, paints and
 * shows the window, or hides it when no entries are left. Card clicks message the main window and
 * remove their entry, which leads through the same path again. run() installs the channel handler
 * before it announces the window as ready. Work that resumes after a wait checks alive_ before it
 * touches members.
 */
#include "ui/alerts/notify_window.h"

#include "core/async.h"
#include "core/coalescing_runner.h"
#include "core/failure.h"
#include "core/json.h"
#include "ui/alerts/alert_card.h"
#include "ui/alerts/desktop_alerts.h"
#include "ui/program/native_window.h"
#include "ui/program/secondary_windows.h"
#include "ui/program/window_channel.h"
#include "ui/screen_timings.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

namespace {

// Sent to the main window without waiting for its answer; a failure is ignored.
void tellMain(const QString &method, qint64 mailId)
{
    Json arguments = Json::object();
    // A mailId of 0 is left out, so the arguments are then an empty object.
    if (mailId != 0)
        arguments["mailId"] = mailId;
    fireAndForget(WindowChannel::main().invoke(method, std::move(arguments)), QStringLiteral("alert window"));
}

} // namespace

NotifyWindow::NotifyWindow(NativeWindow &native, std::shared_ptr<AlertTimers> timers)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      native_(native), model_(std::make_unique<AlertViewModel>(std::move(timers)))
{
    setObjectName(QStringLiteral("notify-window"));
    // Together with the window flags and the X11 attribute below, this keeps an alert from taking
    // the keyboard away from whatever the user is typing in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(8);
    cards_ = new QVBoxLayout;
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(8);
    outer->addLayout(cards_);
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("notify-footer"));
    footer_->setFixedHeight(30 - 8); // the gap above it belongs to its 30
    auto *row = new QHBoxLayout(footer_);
    row->setContentsMargins(12, 0, 6, 0);
    more_ = new QLabel(footer_);
    more_->setObjectName(QStringLiteral("notify-more"));
    more_->setTextFormat(Qt::PlainText);
    row->addWidget(more_, 1);
    auto *closeAll = new QPushButton(QStringLiteral("Tümünü kapat"), footer_);
    closeAll->setObjectName(QStringLiteral("notify-close-all"));
    closeAll->setFocusPolicy(Qt::NoFocus);
    closeAll->setCursor(Qt::PointingHandCursor);
    connect(closeAll, &QPushButton::clicked, this, [this] { model_->clear(); });
    row->addWidget(closeAll);
    outer->addWidget(footer_);
    // Takes up spare height, so the cards stay at the top while the window is taller than they
    // need.
    outer->addStretch(1);
    footer_->hide();

    // Made before the binding below, because the region's callback uses runner_. Layout changes go
    // through the runner rather than straight to place(), which spans several native calls.
    runner_ = std::make_unique<CoalescingRunner>([this]() { return place(); });
    binder_.region(cardsShown_, [this] { return model_->items(); }, [this](const QList<AlertEntry> &items) {
        rebuild(items);
        fireAndForget(runner_->run(), QStringLiteral("alert window layout"));
    });
    binder_.bind(*model_, this);
}

NotifyWindow::~NotifyWindow()
{
    // The token goes first, so a coroutine suspended in place() or run() finds its guard dead when
    // it resumes and leaves the members alone.
    alive_.reset();
    runner_.reset();
}

// Remakes the cards from scratch instead of matching old ones to entries. Deleting a layout item
// does not delete its widget, so the widget is hidden at once and deleted later by the event loop.
void NotifyWindow::rebuild(const QList<AlertEntry> &items)
{
    while (QLayoutItem *old = cards_->takeAt(0)) {
        if (QWidget *w = old->widget()) {
            w->hide();
            w->deleteLater(); // a card may be inside its own click
        }
        delete old;
    }
    for (qsizetype i = 0; i < std::min<qsizetype>(items.size(), AlertViewModel::kShownCards); ++i) {
        const AlertEntry &entry = items[i];
        auto *card = new AlertCard(AlertCard::Kind::desktop, entry.item, this);
        // Copied for the handlers below, since entry refers into a list that may be gone by the
        // time of a click. Removal goes by key, so it still hits the right entry after others have
        // come or gone.
        const quint64 key = entry.key;
        const NotifyItem item = entry.item;
        connect(card, &AlertCard::activated, this, [this, key, item] {
            // A test alert has no mail to open, so a click just removes its card.
            if (!item.test)
                tellMain(QStringLiteral("openMail"), item.mailId);
            model_->remove(key);
        });
        connect(card, &AlertCard::readClicked, this, [this, key, item] {
            tellMain(QStringLiteral("markRead"), item.mailId);
            model_->remove(key);
        });
        connect(card, &AlertCard::closeClicked, this, [this, key] { model_->remove(key); });
        cards_->addWidget(card);
    }
    // With three cards shown, 5 entries give 2 and the footer reads "+2 yeni mail daha"; 2 entries
    // give -1 and the footer stays hidden.
    const qsizetype beyond = items.size() - AlertViewModel::kShownCards;
    footer_->setVisible(beyond > 0);
    if (beyond > 0)
        more_->setText(QStringLiteral("+%1 yeni mail daha").arg(beyond));
}

// Brings the native window in line with the model. The native calls are asynchronous, so the model
// is read again after the work area arrives, and each wait that is followed by more work is
// followed by an alive check.
QCoro::Task<> NotifyWindow::place()
{
    const AliveToken::Guard alive = alive_->guard();
    if (model_->items().isEmpty()) {
        auto hidden = native_.hide();
        co_await std::move(hidden);
        co_return;
    }
    auto asked = native_.workArea();
    const QRectF area = co_await std::move(asked);
    if (!alive)
        co_return;
    // Takes the count of all entries, not just of the cards made, so the bounds can allow for the
    // footer. No bounds means the window is hidden.
    const std::optional<QRectF> bounds = alertWindowBounds(int(model_->items().size()), model_->position(), area);
    if (!bounds) {
        auto hidden = native_.hide();
        co_await std::move(hidden);
        co_return;
    }
    // Sized and moved before it is shown, so it does not appear at its former place first.
    auto placed = native_.setBounds(*bounds);
    co_await std::move(placed);
    if (!alive)
        co_return;
    // Lays out and paints the new cards right away; the pause then gives that picture time to
    // arrive before the window is shown.
    layout()->activate();
    repaint();
    auto pause = QCoro::sleepFor(ScreenTimings::current().alertShowPause);
    co_await std::move(pause);
    if (!alive)
        co_return;
    auto shown = native_.show(false);
    co_await std::move(shown);
    if (!alive)
        co_return;
    update();
    // Counts completed passes only: hiding the window or ending early leaves it unchanged.
    ++layouts_;
}

QCoro::Task<ChannelReply> NotifyWindow::handle(QString method, Json arguments)
{
    // Unknown methods are answered with ok and otherwise ignored.
    if (method != QLatin1String("show"))
        co_return ChannelReply::ok();
    try {
        if (!arguments.is_object())
            throw Failure(QStringLiteral("show: argument is not a map"));
        QList<NotifyItem> items;
        if (arguments.contains("items")) {
            if (!arguments["items"].is_array())
                throw Failure(QStringLiteral("show: items is not a list"));
            // The whole batch is parsed before the model is touched, so an element that throws
            // leaves the shown alerts as they were and the caller gets "bad_arguments".
            for (const Json &element : arguments["items"])
                items << NotifyItem::fromJson(element);
        }
        int seconds = 8;
        if (arguments.contains("seconds")) {
            const std::optional<qint64> value = json::toInt64(arguments["seconds"]);
            if (!value)
                throw Failure(QStringLiteral("show: seconds is not a number"));
            // Clamped as 64 bits before narrowing to int, so a huge number cannot wrap: 100000
            // becomes 86400 and -5 becomes -1. A missing value stays at 8.
            seconds = int(std::clamp<qint64>(*value, -1, 24 * 3600));
        }
        const QString position = json::text(arguments, "position", QStringLiteral("bottomRight"));
        model_->add(items, seconds, position);
        co_return ChannelReply::ok();
    } catch (const std::exception &e) {
        co_return ChannelReply::failed(QStringLiteral("bad_arguments"), failureText(e));
    }
}

QCoro::Task<> NotifyWindow::run()
{
    const AliveToken::Guard alive = alive_->guard();
    auto titled = native_.setTitle(QStringLiteral("Tolvi Mail bildirimi"));
    co_await std::move(titled);
    if (!alive)
        co_return;
    auto styled = native_.setStyle();
    co_await std::move(styled);
    if (!alive)
        co_return;
    // The channel may call the handler after the window has gone, hence the QPointer and the
    // "no_window" answer.
    DesktopAlerts::channel().setHandler([self = QPointer<NotifyWindow>(this)](QString method, Json arguments) -> QCoro::Task<ChannelReply> {
        if (!self)
            co_return ChannelReply::failed(QStringLiteral("no_window"), QStringLiteral("the alert window is gone"));
        auto answer = self->handle(std::move(method), std::move(arguments));
        co_return co_await std::move(answer);
    });
    // Sent last, so a batch sent in response to it finds the handler in place.
    auto ready = WindowChannel::main().invoke(QStringLiteral("notifyReady"), Json());
    co_await std::move(ready);
}

void NotifyWindow::enterEvent(QEnterEvent *event)
{
    // Hover counts for the whole window: Qt sends a parent no leave event when the pointer moves
    // onto its child, so passing between cards does not end it.
    model_->setHovered(true);
    QWidget::enterEvent(event);
}

void NotifyWindow::leaveEvent(QEvent *event)
{
    model_->setHovered(false);
    QWidget::leaveEvent(event);
}

void NotifyWindow::hideEvent(QHideEvent *event)
{
    // A hidden window gets no leave event: the pointer is over it no more.
    model_->setHovered(false);
    QWidget::hideEvent(event);
}

void installNotifyWindow(SecondaryWindows &windows)
{
    windows.setBuilder(QStringLiteral("notify"), [](const Json &, NativeWindow &native) -> QWidget * {
        auto *window = new NotifyWindow(native);
        // Started without waiting: the builder returns the window while its native setup may still
        // be under way.
        fireAndForget(window->run(), QStringLiteral("alert window"));
        return window;
    });
}
