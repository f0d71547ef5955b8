#pragma once
#include "core/export.h"
#include "model/account.h"
#include "state/state_aspects.h"
#include "ui/widgets/confirm_overlay.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class WindowServices;

// One account's entry as the accounts section shows it.
struct AccountEntry {
    qint64 id = 0;
    QString line;      // "Ad <adres>", or the archive's title
    QString badge;     // "Gmail", "Tolvi Mail", …
    bool badgeAccent = false;
    QString connection; // the connection line and its status lines, one per line
    QColor dot;         // the account's colour; none (invalid) when disabled
    bool enabled = true;
    bool local = false;
    bool service = false;  // of the maker's service: "Yeniden giriş"
    bool reconnect = false; // signs in by OAuth: "Yeniden bağlan"
    bool isDefault = false;
    bool removing = false; // asked or running: the delete button waits
    bool operator==(const AccountEntry &) const = default;
};

// The count line and the entries, in the order of the accounts.
struct AccountsTabEntries {
    QString count; // "3 hesap"
    QList<AccountEntry> entries;
    bool operator==(const AccountsTabEntries &) const = default;
};

// What the sign-in clients card shows besides its fields.
struct OAuthCardValues {
    bool googleSet = false;
    bool microsoftSet = false;
    bool loaded = false; // the fields hold the stored values
    bool saving = false;
    QString saved;   // "Kaydedildi" after a save that succeeded
    QString failure; // the secure store's failure of the last load or save
    bool operator==(const OAuthCardValues &) const = default;
};

// The three fields of the card.
struct OAuthCardFields {
    QString googleId;
    QString googleSecret;
    QString microsoftId;
};

// The view model of the accounts section: the accounts as entries, their actions, and the
// sign-in clients card. Snack bar texts go through services; changed() follows what it holds beside
// the state (the accounts being removed, the card's load and save).
class TOLVI_EXPORT AccountsTabViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr StateAspects kAspects = StateAspect::accounts | StateAspect::settings;

    // The question before a removal and the notices go through services.
    AccountsTabViewModel(AppState &state, WindowServices &services, QObject *parent = nullptr);

    AccountsTabEntries entries() const;
    OAuthCardValues card() const;
    std::optional<Account> account(qint64 id) const;

    // The badge and connection line of an account, and its status lines.
    static QString badge(const Account &account);
    static QString connection(const Account &account);

    void setDefault(qint64 id);
    // A failure is a notice; the entries are shown again, the switch as the store holds it.
    QCoro::Task<> setEnabled(qint64 id, bool on);
    QCoro::Task<> syncNow(qint64 id);
    QCoro::Task<> verify(qint64 id);
    QCoro::Task<> reconnect(qint64 id);
    // The failure's message, none when signed in.
    QCoro::Task<std::optional<QString>> relogin(qint64 id, QString password);
    // Asks first; only a yes removes. A second call while one is asked or runs does nothing.
    QCoro::Task<> remove(qint64 id);

    // The card's stored values (a secret an older build kept in the settings moves to the
    // secure store first); none when the section went meanwhile.
    QCoro::Task<std::optional<OAuthCardFields>> loadCard();
    // Stores the trimmed fields: a blank id or secret is deleted, except a secret that could not
    // be read, which an empty field leaves as it is.
    QCoro::Task<> saveCard(OAuthCardFields fields);
    static QString cardText();

Q_SIGNALS:
    void changed();

private:
    void setCard(OAuthCardValues card);

    AppState &state_;
    QPointer<AppState> stateGuard_;
    WindowServices &services_;
    QSet<qint64> removing_;
    OAuthCardValues card_;
    // The stored secret could not be read: an empty field then says nothing about it.
    bool secretUnread_ = false;
};
