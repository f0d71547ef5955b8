#pragma once
#include "core/export.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <list>
#include <optional>

// The normalised bodies of one window, by the width class and the prepared HTML they came from,
// in order of last use. Bounded by entries and by the UTF-16 bytes of keys and values together,
// so that a few huge mails cannot pin a lot of memory; a single result above the byte bound is
// not kept. Safe to use from any thread: a long body is looked up where it is normalised, on the
// pool, since hashing its key reads all of it.
class TOLVI_EXPORT MailHtmlCache {
public:
    static constexpr int kMaxEntries = 8;
    static constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;

    explicit MailHtmlCache(int maxEntries = kMaxEntries, qsizetype maxBytes = kMaxBytes);

    // The stored result, made the most recent one.
    std::optional<QString> find(int widthClass, const QString &prepared);
    void insert(int widthClass, const QString &prepared, const QString &normalized);

    int size() const;
    qsizetype bytes() const;

private:
    struct Key {
        int widthClass = 0;
        QString prepared; // shared with the caller's, never copied
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.widthClass, key.prepared); }
    };
    struct Entry {
        Key key;
        QString normalized;
        qsizetype bytes() const { return (key.prepared.size() + normalized.size()) * qsizetype(sizeof(QChar)); }
    };

    mutable QMutex mutex_;
    int maxEntries_;
    qsizetype maxBytes_;
    qsizetype bytes_ = 0;
    std::list<Entry> entries_; // most recent first
    QHash<Key, std::list<Entry>::iterator> index_;
};
