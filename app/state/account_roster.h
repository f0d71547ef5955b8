#pragma once
#include "core/export.h"
#include "model/account.h"
#include "model/mail_item.h"

#include <QList>
#include <QSet>
#include <optional>

class AppDb;
class StateNotifier;

// The accounts as the store last listed them and which of them wait for a new sign-in: where
// every part of the state looks an account up. Changes mark the accounts aspect.
class TOLVI_EXPORT AccountRoster {
public:
    AccountRoster(AppDb &db, StateNotifier &notifier) : db_(db), notifier_(notifier) {}

    const QList<Account> &accounts() const { return accounts_; }
    const QSet<qint64> &reloginNeeded() const { return reloginNeeded_; }

    // Reads the accounts from the store again.
    void reload();
    // The accounts as read elsewhere (on the store's reader), in place of reading them here.
    void reload(QList<Account> accounts);
    std::optional<Account> accountById(qint64 id) const;
    // The account; StateException "Hesap bulunamadı" when it is not known.
    Account knownAccount(qint64 id) const;
    std::optional<Account> accountOf(const MailItem &mail) const { return accountById(mail.accountId); }

    void needsSignIn(qint64 id);
    void signedIn(qint64 id);

private:
    AppDb &db_;
    StateNotifier &notifier_;
    QList<Account> accounts_;
    QSet<qint64> reloginNeeded_;
};
