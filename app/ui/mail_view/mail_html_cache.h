#pragma once
#include "core/export.h"

#include <QHash>
#include <QString>
#include <list>
#include <optional>

// The normalised bodies of one window, by the prepared HTML they came from, in order of last
// use. Bounded by entries and by the UTF-16 bytes of keys and values together, so that a few
// huge mails cannot pin a lot of memory; a single result above the byte bound is not kept.
class TOLVI_EXPORT MailHtmlCache {
public:
    static constexpr int kMaxEntries = 8;
    static constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;

    explicit MailHtmlCache(int maxEntries = kMaxEntries, qsizetype maxBytes = kMaxBytes);

    // The stored result, made the most recent one.
    std::optional<QString> find(const QString &prepared);
    void insert(const QString &prepared, const QString &normalized);

    int size() const { return int(entries_.size()); }
    qsizetype bytes() const { return bytes_; }

private:
    struct Entry {
        QString prepared;
        QString normalized;
        qsizetype bytes() const { return (prepared.size() + normalized.size()) * qsizetype(sizeof(QChar)); }
    };

    int maxEntries_;
    qsizetype maxBytes_;
    qsizetype bytes_ = 0;
    std::list<Entry> entries_; // most recent first
    QHash<QString, std::list<Entry>::iterator> index_;
};
