#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QString capitalized(const QString &text, const QLocale &language)
{
    if (text.isEmpty() || !text.at(0).isLower())
        return text;
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return language.toUpper(text.left(first)) + text.mid(first);
}

std::optional<long> procStatusField(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').constFirst().toLong();
    return std::nullopt;
}

void resetPeakRss()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

int intArgument(int &i, int argc, char **argv, int fallback)
{
    if (i + 1 >= argc)
        return fallback;
    return std::max(0, std::atoi(argv[++i]));
}

StallProbe::StallProbe(std::function<QString()> phase, double thresholdMs,
                       std::function<void(double, const QString &)> onStall)
    : phase_(std::move(phase)), thresholdMs_(thresholdMs), onStall_(std::move(onStall))
{
    timer_.setInterval(kTickMs);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void StallProbe::start()
{
    longestNs_ = 0;
    overThreshold_ = 0;
    longestPhase_.clear();
    since_.start();
    timer_.start();
}

void StallProbe::stop()
{
    tick();
    timer_.stop();
}

double StallProbe::longestMs() const
{
    // A gap of one interval is the timer working; anything above it is time the loop was busy.
    return std::max(0.0, longestNs_ / 1e6 - kTickMs);
}

void StallProbe::tick()
{
    const qint64 gap = since_.nsecsElapsed();
    since_.restart();
    const double busyMs = gap / 1e6 - kTickMs;
    if (busyMs > thresholdMs_) {
        ++overThreshold_;
        if (onStall_)
            onStall_(busyMs, phase_ ? phase_() : QString());
    }
    if (gap > longestNs_) {
        longestNs_ = gap;
        longestPhase_ = phase_ ? phase_() : QString();
    }
}

namespace {

// A "Name:  value kB" field of a /proc file.
long procFileFieldKb(const QString &path, const QByteArray &field)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace

ProcessTreeMemory processTreeMemory()
{
    // Parent of every process, from /proc/<pid>/stat (the field after the name's closing bracket).
    QHash<qint64, qint64> parent;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parent.insert(pid, fields[1].toLongLong());
    }
    const qint64 self = QCoreApplication::applicationPid();
    ProcessTreeMemory out;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        qint64 p = it.key();
        int depth = 0;
        while (p > 1 && p != self && depth++ < 64)
            p = parent.value(p, 0);
        if (p != self)
            continue;
        ++out.processes;
        out.rssMb += procFileFieldKb(QStringLiteral("/proc/%1/status").arg(it.key()), "VmRSS:") / 1024.0;
        const double pss = procFileFieldKb(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()), "Pss:") / 1024.0;
        out.pssMb += pss;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(it.key()));
        QString type = QStringLiteral("-");
        QString name;
        if (cmdline.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> args = cmdline.readAll().split('\0');
            name = QFileInfo(QString::fromLocal8Bit(args.value(0))).fileName();
            for (const QByteArray &arg : args)
                if (arg.startsWith("--type="))
                    type = QString::fromLocal8Bit(arg.mid(7));
        }
        const double anonymous = procFileFieldKb(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()), "Anonymous:") / 1024.0;
        out.each.append(QStringLiteral("%1 %2 %3 (anonymous %4)").arg(name, type).arg(pss, 0, 'f', 1).arg(anonymous, 0, 'f', 1));
    }
    return out;
}
