#pragma once
// A PulseAudio server of the test's own with one null sink: a user process with its state in a
// temporary folder, reached at a socket there, stopped by its PID when the fixture goes.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class NullAudioSink {
public:
    NullAudioSink() = default;
    ~NullAudioSink();
    NullAudioSink(const NullAudioSink &) = delete;
    NullAudioSink &operator=(const NullAudioSink &) = delete;

    // Empty once the server listens; else why it could not start.
    QString start();
    // The value of PULSE_SERVER for its clients.
    QString address() const;

private:
    QTemporaryDir dir_;
    QProcess server_;
};
