#pragma once
#include "auth/oauth_tokens.h"
#include "core/export.h"
#include "model/account.h"
#include "model/mail_item.h"
#include "state/connect_step.h"
#include "state/state_part.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class MailBackend;
class MailListState;
class SyncEngine;

// What the account wizard signed in with.
struct ConnectSecrets {
    std::optional<QString> password;
    std::optional<OAuthTokens> tokens;
};

// The accounts of the window: the list and which accounts wait for a new sign-in, adding one
// with its first sync, enabling, removing, signing in again, checking the connection, and the
// default sender.
//
// Aspects: accounts.
class TOLVI_EXPORT AccountsState : private StatePart {
public:
    AccountsState(StateContext &context, MailListState &list, SyncEngine &sync);

    const QList<Account> &accounts() const;
    const QSet<qint64> &reloginNeeded() const;
    std::optional<Account> accountOf(const MailItem &mail) const;
    MailBackend &backendFor(const Account &account);

    // Stores the account (and then its secret), syncs it quickly for at most the first-sync
    // limit and reports folders, mails and ready; failures of the first sync are rethrown.
    // An account carrying the id of a stored one of its address and kind is added again in that
    // row's place (servers, sign-in and secret new; id, colour, name, signatures, contacts and
    // mail kept). Returns the stored account.
    QCoro::Task<Account> connectNewAccount(Account account, std::function<void(ConnectStep)> onStep,
                                           ConnectSecrets secrets = {});
    // Stores the switch on the writer, then reads the accounts again (and syncs, when on). A
    // failed write is rethrown and changes nothing.
    QCoro::Task<> setAccountEnabled(Account account, bool on);
    QCoro::Task<> removeAccount(Account account);
    QCoro::Task<> relogin(Account account, QString password);
    QCoro::Task<> reconnectOAuth(Account account);
    // A text for the user; never fails.
    QCoro::Task<QString> verifyConnection(Account account);
    std::optional<Account> defaultSender();
    // Whether a sign-in client of that kind is set (its client settings, a few rows of the
    // window's connection).
    bool oauthConfigured(AuthType type);
    void setDefaultSender(const Account &account);

private:
    // After a new sign-in: the account counts as synced now (on the writer; a failed write is
    // the caller's failure), the error bar clears, the lists are read again and a pass starts.
    QCoro::Task<> signedInAgain(qint64 accountId);

    MailListState &list_;
    SyncEngine &sync_;
};
