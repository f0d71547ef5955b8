#pragma once
#include "core/export.h"
#include "core/failure.h"
#include "model/enums.h"

#include <QList>
#include <QString>

// One mail folder of an Outlook store, as the export script listed it.
struct OutlookFolder {
    QString id;   // Outlook's EntryID
    QString path; // names from the top of the store down to it, joined with "/"
    int count = 0; // items when listed; 0 when Outlook could not tell
    FolderRole role = FolderRole::other;

    bool operator==(const OutlookFolder &) const = default;
};

// One Outlook store: a mail account's store or a data file.
struct OutlookStore {
    QString id;   // Outlook's StoreID
    QString name; // display name
    QList<OutlookFolder> folders; // in the order the script walked them
    QString owner; // lower-cased address of the mailbox, or ''

    TOLVI_EXPORT qint64 total() const;
    bool operator==(const OutlookStore &) const = default;

    // The first of the two (address first, both trimmed) that looks like an address, lower-cased.
    TOLVI_EXPORT static QString ownerOf(const QString &email, const QString &name);
};

// A failure of reading Outlook, with the message the user sees.
class TOLVI_EXPORT OutlookImportException : public Failure {
public:
    using Failure::Failure;
};

// A failure of the upload target, with the message the user sees.
class TOLVI_EXPORT ServerSinkException : public Failure {
public:
    using Failure::Failure;
};
