#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>
#include <vector>

// Internal to the HTML layer: the digests of the inputs that killed the HTML worker, kept in a
// small file so that such an input is never parsed again, also after the program starts anew.
// The newest kMaxEntries are kept. Thread-safe.
namespace html::detail {

class PoisonList {
public:
    static constexpr int kMaxEntries = 1000;

    // file empty: kept in memory only.
    explicit PoisonList(QString file);

    bool contains(const QByteArray &digest);
    void add(const QByteArray &digest);

private:
    void load();

    std::mutex mutex_;
    QString file_;
    bool loaded_ = false;
    std::vector<QByteArray> digests_; // hex, oldest first
};

} // namespace html::detail
