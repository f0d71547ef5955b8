#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

// Internal to the HTML layer: one child process that answers frames of html/tree_wire.h on its
// standard input and output (one socket pair, so a dead child shows as an error, never as a
// SIGPIPE in the program). Not thread-safe: one caller at a time (the worker pool's lock).
namespace html::detail {

class WorkerProcess {
public:
    WorkerProcess() = default;
    WorkerProcess(const WorkerProcess &) = delete;
    WorkerProcess &operator=(const WorkerProcess &) = delete;
    ~WorkerProcess();

    // Starts the program with the arguments (no shell). False when it cannot be started.
    bool start(const QString &program, const QStringList &arguments);
    // True while the child runs (reaps it when it has ended).
    bool running();
    pid_t pid() const { return pid_; }

    enum class Outcome { Answered, Died, TimedOut };
    struct Answer {
        Outcome outcome = Outcome::Died;
        QByteArray payload;
    };
    // Sends one frame and reads the one frame that answers it within deadlineMs. A child that
    // goes over the deadline is killed; one that ends, or answers with a broken frame, is
    // reaped. Either way it is gone afterwards and start() may be called again.
    Answer exchange(const QByteArray &frame, int deadlineMs);

    // Kills and reaps the child.
    void stop();

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

} // namespace html::detail
