/*
 * Serves the bytes front to back through pos_, which readData advances and nothing rewinds.
 */
#include "net/http/once_body.h"

#include <cstring>

OnceBody::OnceBody(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }

qint64 OnceBody::readData(char *out, qint64 max)
{
    const qint64 n = qMin(max, data_.size() - pos_);
    std::memcpy(out, data_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
}
