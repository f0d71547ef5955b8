#pragma once
#include "core/export.h"
#include "model/contact.h"
#include "state/state_aspects.h"
#include "store/app_db.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

class AppState;
class LatestRead;
class WindowServices;

// The company directory of one account of our service, as the directory tab shows it.
struct DirectorySection {
    qint64 accountId = 0;
    QString heading; // "@" and the account's domain
    QColor color;
    QList<DirectoryEntry> people; // (email, name), matching the search
    bool operator==(const DirectorySection &) const = default;
};

// What the address book shows.
struct ContactsSnapshot {
    QList<Contact> contacts; // of every account, matching the search
    bool loaded = false;     // the contacts and directories of the current search arrived
    bool newEnabled = false; // "Yeni kişi": an account that keeps an address book exists
    bool hasDirectory = false; // an account of our service exists
    QList<DirectorySection> sections;
    bool operator==(const ContactsSnapshot &) const = default;
};

// The address book ("Rehber"): the user's contacts of all accounts and the company directory of
// each account of our service, both read on the store's reader again whenever the people or the
// accounts change and after every edit of the search.
class TOLVI_EXPORT ContactsViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::people | StateAspect::accounts;

    ContactsViewModel(AppState &state, WindowServices &services, QObject *parent = nullptr);

    const ContactsSnapshot &snapshot() const { return snapshot_; }
    void setSearch(const QString &text);
    const QString &search() const { return search_; }
    // The second line of a contact's row: address, company, title, phone and mobile.
    static QString secondLine(const Contact &contact);
    // Deletes the contact (the widget has asked first); a failure is shown as a notice.
    QCoro::Task<> remove(Contact contact);
    AppState &state() { return state_; }
    WindowServices &services() { return services_; }

Q_SIGNALS:
    void changed();

private:
    void reload();

    AppState &state_;
    WindowServices &services_;
    LatestRead *read_;
    QString search_;
    ContactsSnapshot snapshot_;
};

// Whether any account may keep contacts: every kind but the local archives.
TOLVI_EXPORT bool hasAddressBookAccount(const QList<Account> &accounts);
