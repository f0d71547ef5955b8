#include "ui/mail_view/mail_html_cache.h"

MailHtmlCache::MailHtmlCache(int maxEntries, qsizetype maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

std::optional<QString> MailHtmlCache::find(const QString &prepared)
{
    const auto it = index_.constFind(prepared);
    if (it == index_.constEnd())
        return std::nullopt;
    entries_.splice(entries_.begin(), entries_, *it);
    return entries_.front().normalized;
}

void MailHtmlCache::insert(const QString &prepared, const QString &normalized)
{
    if (const auto it = index_.constFind(prepared); it != index_.constEnd()) {
        bytes_ -= (*it)->bytes();
        entries_.erase(*it);
        index_.remove(prepared);
    }
    Entry entry{prepared, normalized};
    if (entry.bytes() > maxBytes_)
        return;
    while (!entries_.empty() && (int(entries_.size()) >= maxEntries_ || bytes_ + entry.bytes() > maxBytes_)) {
        bytes_ -= entries_.back().bytes();
        index_.remove(entries_.back().prepared);
        entries_.pop_back();
    }
    bytes_ += entry.bytes();
    entries_.push_front(std::move(entry));
    index_.insert(prepared, entries_.begin());
}
