#pragma once
#include "core/export.h"
#include "discovery/discovery_config.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <qcoro/qcorotask.h>

// A DNS query: a name and a record type ("A" or "MX") give the record data texts, in the
// order of the answer. An empty list means no such record (or no such name).
using DnsLookup = std::function<QCoro::Task<QStringList>(QString name, QString type)>;

// The resolvers asked by dohLookup, one after the other, each within the time-out.
struct TOLVI_EXPORT DohResolvers {
    QList<QUrl> urls = defaultUrls();
    std::chrono::milliseconds timeout = discovery_config::kDohTimeout;

    static QList<QUrl> defaultUrls();
};

// A DNS query over HTTPS with the JSON interface of the resolvers. Fails with
// "DNS sorgusu yanıtsız: " and the note of the last resolver when none of them answered.
TOLVI_EXPORT QCoro::Task<QStringList> dohLookup(QString name, QString type, DohResolvers resolvers = {});
