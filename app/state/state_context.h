#pragma once
#include "core/async.h"
#include "core/export.h"
#include "model/account.h"
#include "model/mail_item.h"
#include "state/account_roster.h"
#include "state/state_notifier.h"
#include "state/state_options.h"
#include "state/state_services.h"
#include "state/status_bars.h"

#include <QList>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

class AppDb;
class MailBackend;
class StoreReader;
class StoreWriter;

// What every part of a window's state shares, handed to each by reference: the store
// connection, the store writer (a second connection, on a thread of its own, that stores the
// batches of syncs, bodies, the attachment index and the classifier) and the store reader (a
// third, on a thread of its own, for the reads screens wait on while typing), the services, the options and timings, the account lookup and the backend of an
// account, the status and error bars, the notification hub and the alive token.
//
// Coroutines of the parts take guard() before their first wait and check live() after every
// wait: the state may have been destroyed (the guard is empty) or disposed meanwhile.
class TOLVI_EXPORT StateContext {
public:
    StateContext(std::unique_ptr<AppDb> db, AppStateOptions options, StateNotifier::Emit emit);
    ~StateContext();
    StateContext(const StateContext &) = delete;
    StateContext &operator=(const StateContext &) = delete;

    AppDb &db() { return *db_; }
    StoreWriter &writer() { return *writer_; }
    StoreReader &reader() { return *reader_; }
    const AppStateOptions &options() const { return options_; }
    const StateTimings &timings() const { return options_.timings; }
    StateServices &services() { return services_; }
    const StateServices &services() const { return services_; }
    AccountRoster &roster() { return roster_; }
    const AccountRoster &roster() const { return roster_; }
    StatusBars &bars() { return bars_; }
    const StatusBars &bars() const { return bars_; }
    // The receiver of the state's timers and queued calls: they end with the state.
    QObject &anchor() { return anchor_; }

    // Writes a setting through the writer's window lane, so the window never waits for the
    // write lock; the window's own reads of the key (db().setting) see the value at once. A
    // failed write shows in the error bar.
    void storeSetting(const QString &key, std::optional<QString> value);
    // Several settings in one write, so a failure keeps all of them as they were.
    using SettingValues = QList<std::pair<QString, std::optional<QString>>>;
    void storeSettings(SettingValues values);

    // ---- Notification
    void mark(StateAspects aspects) { notifier_.mark(aspects); }
    void notify(StateAspects extra = {}) { notifier_.notify(extra); }
    void discardMarks() { notifier_.discard(); }
    // Ends the store: the writer finishes the transaction it runs and the reader its read (work
    // queued behind them is not done), then every connection closes. Listeners are dropped.
    void dispose();
    bool disposed() const { return notifier_.disposed(); }

    // ---- Life
    AliveToken::Guard guard() const { return alive_->guard(); }
    bool live(const AliveToken::Guard &guard) const { return guard && !disposed(); }
    // Empties every guard at once; the first step of the state's end, before any part goes.
    void endLife() { alive_.reset(); }

    // ---- Accounts and their backends
    MailBackend &backendFor(const Account &account);
    // None when the mail's account is not known.
    MailBackend *backendOf(const MailItem &mail);
    // Puts the failure in the error bar behind prefix and notifies. A refused session of an
    // account waits for a new sign-in instead, with a text that says where to sign in.
    void handleError(const std::optional<Account> &account, const std::exception_ptr &failure,
                     const QString &prefix = {});

private:
    QCoro::Task<> writeSettings(SettingValues values);

    std::unique_ptr<AppDb> db_;
    std::unique_ptr<StoreWriter> writer_;
    std::unique_ptr<StoreReader> reader_;
    AppStateOptions options_;
    StateServices services_;
    StateNotifier notifier_;
    AccountRoster roster_;
    StatusBars bars_;
    QObject anchor_;
    std::unique_ptr<AliveToken> alive_;
};
