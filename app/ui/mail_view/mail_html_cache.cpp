/*
 * Keeps results in a list ordered by use, with a hash index of iterators into it and a running
 * byte total. The three change together under one mutex, and insert evicts from the back until the
 * new entry fits both bounds.
 */
#include "ui/mail_view/mail_html_cache.h"

MailHtmlCache::MailHtmlCache(int maxEntries, qsizetype maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

std::optional<QString> MailHtmlCache::find(int widthClass, const QString &prepared)
{
    const Key key{widthClass, prepared};
    const QMutexLocker lock(&mutex_);
    const auto it = index_.constFind(key);
    if (it == index_.constEnd())
        return std::nullopt;
    // splice relinks the node without invalidating iterators, so the index needs no update.
    entries_.splice(entries_.begin(), entries_, *it);
    return entries_.front().normalized;
}

void MailHtmlCache::insert(int widthClass, const QString &prepared, const QString &normalized)
{
    Entry entry{Key{widthClass, prepared}, normalized};
    // Not kept, and never hashed: an earlier result of the same key was as large.
    if (entry.bytes() > maxBytes_)
        return;
    const QMutexLocker lock(&mutex_);
    // An old result for the key goes first, so its bytes do not push out other entries.
    if (const auto it = index_.constFind(entry.key); it != index_.constEnd()) {
        bytes_ -= (*it)->bytes();
        entries_.erase(*it);
        index_.erase(it);
    }
    while (!entries_.empty() && (int(entries_.size()) >= maxEntries_ || bytes_ + entry.bytes() > maxBytes_)) {
        bytes_ -= entries_.back().bytes();
        index_.remove(entries_.back().key);
        entries_.pop_back();
    }
    bytes_ += entry.bytes();
    entries_.push_front(std::move(entry));
    // The key is read from the list because entry has been moved from.
    index_.insert(entries_.front().key, entries_.begin());
}

int MailHtmlCache::size() const
{
    const QMutexLocker lock(&mutex_);
    return int(entries_.size());
}

qsizetype MailHtmlCache::bytes() const
{
    const QMutexLocker lock(&mutex_);
    return bytes_;
}
