#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QIODevice>

// A request body that can be read once. The network stack on its own sends a request again
// when a connection closes before any answer; for a write that may have been carried out
// (a mail sent, messages imported, a paid completion) that would do it twice, so a second read
// fails instead. Send it with DoNotBufferUploadDataAttribute and an explicit Content-Length.
class TOLVI_EXPORT OnceBody : public QIODevice {
public:
    explicit OnceBody(QByteArray data);
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return data_.size() - pos_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *out, qint64 max) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 pos_ = 0;
};
