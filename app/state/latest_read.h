#pragma once
#include "core/async.h"
#include "core/export.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

// The newest of a stream of reads a screen shows while the user types or moves on: every
// request restarts one timer, the read starts when it fires, and its answer is applied only when
// no newer request came meanwhile (a generation counter). A read still waiting for the store's
// reader when a newer request came skips its work (Ticket::stale), so reads never pile up
// behind a fast typist. arrived() follows every answer applied.
class TOLVI_EXPORT LatestRead : public QObject {
    Q_OBJECT
public:
    // Handed to the read; safe to ask on any thread.
    class Ticket {
    public:
        Ticket() = default;
        bool stale() const { return latest_ && latest_->load() != generation_; }

    private:
        friend class LatestRead;
        Ticket(std::shared_ptr<const std::atomic<quint64>> latest, quint64 generation)
            : latest_(std::move(latest)), generation_(generation)
        {
        }
        std::shared_ptr<const std::atomic<quint64>> latest_;
        quint64 generation_ = 0;
    };

    explicit LatestRead(std::chrono::milliseconds pause, QObject *parent = nullptr);

    // Replaces whatever was requested before. read runs on the window's loop once the pause
    // has passed; apply gets its answer unless a newer request or cancel() came first.
    template <typename T>
    void request(std::function<QCoro::Task<T>(Ticket)> read, std::function<void(T)> apply)
    {
        const Ticket ticket = next();
        start_ = [self = QPointer<LatestRead>(this), ticket, read = std::move(read), apply = std::move(apply)] {
            fireAndForget(deliver<T>(self, ticket, read, apply), QStringLiteral("okuma"));
        };
        timer_.start();
    }
    // The pending read never starts; the answer of a running one is dropped.
    void cancel();
    // A request whose answer has not been applied yet.
    bool waiting() const { return waiting_; }

Q_SIGNALS:
    void arrived();

private:
    Ticket next();
    void fire();
    void applied(const Ticket &ticket);

    template <typename T>
    static QCoro::Task<> deliver(QPointer<LatestRead> self, Ticket ticket, std::function<QCoro::Task<T>(Ticket)> read,
                                 std::function<void(T)> apply)
    {
        auto task = read(ticket);
        T value = co_await std::move(task);
        if (!self || ticket.stale())
            co_return;
        apply(std::move(value));
        if (self)
            self->applied(ticket);
    }

    QTimer timer_;
    std::function<void()> start_;
    std::shared_ptr<std::atomic<quint64>> latest_ = std::make_shared<std::atomic<quint64>>(0);
    bool waiting_ = false;
};
