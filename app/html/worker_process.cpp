#include "html/worker_process.h"

#include "html/tree_wire.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace html::detail {

namespace {

// Waits until fd is ready for events or the deadline passes; false on the deadline.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(std::min<qint64>(deadline.remainingTime(), 1 << 30)));
        if (r > 0)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            return true; // the read or write that follows reports the error
    }
}

enum class Io { Done, Failed, TimedOut };

// Moves size bytes with step (a send or a receive that does not block), waiting for events
// between steps. A step that moves nothing is the end of the stream: the child is gone.
template <typename Step>
Io transfer(int fd, short events, std::size_t size, const QDeadlineTimer &deadline, Step step)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done, size - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, events, deadline))
                return Io::TimedOut;
            continue;
        }
        return Io::Failed;
    }
    return Io::Done;
}

Io sendAll(int fd, const char *data, std::size_t size, const QDeadlineTimer &deadline)
{
    return transfer(fd, POLLOUT, size, deadline,
                    [&](std::size_t at, std::size_t left) { return ::send(fd, data + at, left, MSG_NOSIGNAL | MSG_DONTWAIT); });
}

Io receiveAll(int fd, char *data, std::size_t size, const QDeadlineTimer &deadline)
{
    return transfer(fd, POLLIN, size, deadline,
                    [&](std::size_t at, std::size_t left) { return ::recv(fd, data + at, left, MSG_DONTWAIT); });
}

} // namespace

WorkerProcess::~WorkerProcess()
{
    stop();
}

bool WorkerProcess::start(const QString &program, const QStringList &arguments)
{
    stop();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    const QByteArray path = program.toLocal8Bit();
    std::vector<QByteArray> args{path};
    for (const QString &a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    // The child starts with default signal handling whatever the program has set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    // A machine short of processes or memory for a moment (EAGAIN, ENOMEM) is asked again a few
    // times; a program that is missing or may not run fails at once.
    int failed = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        failed = ::posix_spawn(&child, path.constData(), &actions, &attributes, argv.data(), environ);
        if (failed != EAGAIN && failed != ENOMEM)
            break;
        ::usleep(useconds_t(20000 * (attempt + 1)));
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (failed != 0) {
        ::close(pair[0]);
        return false;
    }
    pid_ = child;
    fd_ = pair[0];
    return true;
}

bool WorkerProcess::running()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0)
        return true;
    // Ended (or no longer ours): forget it.
    pid_ = -1;
    ::close(fd_);
    fd_ = -1;
    return false;
}

WorkerProcess::Answer WorkerProcess::exchange(const QByteArray &frame, int deadlineMs)
{
    Answer answer;
    if (pid_ <= 0)
        return answer;
    const QDeadlineTimer deadline(deadlineMs);
    Io io = sendAll(fd_, frame.constData(), std::size_t(frame.size()), deadline);
    char header[wire::kHeaderSize];
    if (io == Io::Done)
        io = receiveAll(fd_, header, sizeof header, deadline);
    if (io == Io::Done) {
        const auto length = wire::payloadLength(QByteArrayView(header, qsizetype(sizeof header)));
        if (!length) {
            io = Io::Failed;
        } else {
            answer.payload.resize(qsizetype(*length));
            io = receiveAll(fd_, answer.payload.data(), *length, deadline);
        }
    }
    if (io == Io::Done) {
        answer.outcome = Outcome::Answered;
        return answer;
    }
    answer.payload.clear();
    answer.outcome = io == Io::TimedOut ? Outcome::TimedOut : Outcome::Died;
    stop();
    return answer;
}

void WorkerProcess::stop()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
}

} // namespace html::detail
