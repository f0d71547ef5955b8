/*
 * Keeps digests as hex text in a vector backed by a file. Both public methods lock the mutex and
 * then call load, which takes no lock itself and reads the file on the first use only; add
 * rewrites the whole file for each new digest.
 */
#include "html/poison_list.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace html::detail {

PoisonList::PoisonList(QString file) : file_(std::move(file)) {}

void PoisonList::load()
{
    if (loaded_)
        return;
    // Set before the file is opened, so a missing file is tried only once.
    loaded_ = true;
    QFile in(file_);
    if (file_.isEmpty() || !in.open(QIODevice::ReadOnly))
        return;
    // A digest is 32 hex digits; anything else in the file is skipped.
    while (!in.atEnd() && digests_.size() < std::size_t(kMaxEntries)) {
        const QByteArray line = in.readLine(256).trimmed();
        if (line.size() == 32 && !QByteArray::fromHex(line).isEmpty())
            digests_.push_back(line);
    }
}

bool PoisonList::contains(const QByteArray &digest)
{
    const QByteArray hex = digest.toHex();
    const std::lock_guard lock(mutex_);
    load();
    return std::find(digests_.begin(), digests_.end(), hex) != digests_.end();
}

void PoisonList::add(const QByteArray &digest)
{
    const QByteArray hex = digest.toHex();
    const std::lock_guard lock(mutex_);
    load();
    if (std::find(digests_.begin(), digests_.end(), hex) != digests_.end())
        return;
    digests_.push_back(hex);
    // New digests are appended, so the oldest stand in front and go first.
    if (digests_.size() > std::size_t(kMaxEntries))
        digests_.erase(digests_.begin(), digests_.end() - kMaxEntries);
    if (file_.isEmpty())
        return;
    // QSaveFile replaces the old file only at commit, so a failed write leaves it intact.
    QSaveFile out(file_);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    for (const QByteArray &d : digests_)
        out.write(d + '\n');
    out.commit();
}

} // namespace html::detail
