#pragma once
#include "net/imap/imap_client.h"
#include "net/imap/imap_types.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

// The header-level FETCH of a folder's new messages, read so that one message never blocks the
// others: a FETCH that fails as a protocol failure (the server refuses it, or we refuse its
// answer) is asked again in halves, down to single messages; a single message that still fails
// is asked once more without its body structure, and then, when its answer was beyond our
// limits, for the first part of its header alone. What still cannot be read is reported by
// UID, for the caller to count past.
// "11,12,15": a UID set of the given UIDs, in their order.
QString uidList(const QList<qint64> &uids);

struct HeaderFetch {
    QList<imap::Message> messages; // in the server's order
    QList<qint64> unreadable;      // UIDs of messages that gave no answer at all
    QList<qint64> partial;         // UIDs of messages read with partialItems: too large to hold
};

struct HeaderFetchRequest {
    QString set;          // a sequence set, or a UID set with byUid
    bool byUid = false;
    QString items;        // the full item list
    QString minimalItems; // the same without what a single message may fail on
    QString partialItems; // the least a row needs, with a bounded part of the header
    qint64 aboveUid = 0;  // only UIDs above this are asked again (an open range names the newest)
};

// Network failures and time-outs end it at once. A protocol failure ends it (the first one is
// thrown) only when nothing of the range could be read and not every failure was our refusal:
// then the server is failing, not one message, and nothing is counted past.
QCoro::Task<HeaderFetch> fetchHeaders(imap::Client *client, HeaderFetchRequest request);
