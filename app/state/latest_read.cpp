/*
 * Delays reads and drops outdated answers through one counter: next() and cancel() raise it, and a
 * ticket is current only while its number matches.
 */
#include "state/latest_read.h"

LatestRead::LatestRead(std::chrono::milliseconds pause, QObject *parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setInterval(pause);
    connect(&timer_, &QTimer::timeout, this, &LatestRead::fire);
}

LatestRead::Ticket LatestRead::next()
{
    waiting_ = true;
    return Ticket(latest_, latest_->fetch_add(1) + 1);
}

void LatestRead::cancel()
{
    timer_.stop();
    start_ = nullptr;
    latest_->fetch_add(1);
    waiting_ = false;
}

void LatestRead::fire()
{
    // Emptied before the call, because start may request again and set a new start_.
    std::function<void()> start = std::move(start_);
    start_ = nullptr;
    if (start)
        start();
}

void LatestRead::applied(const Ticket &ticket)
{
    if (ticket.stale())
        return;
    waiting_ = false;
    Q_EMIT arrived();
}
