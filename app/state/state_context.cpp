/*
 * Sets up and ends what the parts of a window's state share, writes settings, chooses backends and
 * reports failures. A setting is queued on the window's connection first and then written by the
 * writer, with retries while another connection holds the lock. Failures from the parts come
 * together in handleError(), which either asks for a new sign-in or shows the text.
 */
#include "state/state_context.h"

#include "api/api_backend.h"
#include "core/async.h"
#include "mail/local_backend.h"
#include "mail/mail_service.h"
#include "state/state_failure.h"
#include "store/app_db.h"
#include "store/store_reader.h"
#include "store/db.h"
#include "store/store_writer.h"

#include <qcoro/qcorotimer.h>

// Members are built in the header's order, and that order matters: the writer and reader take path
// and clock from db_, the services need the first four members, and roster_ and bars_ need
// notifier_.
StateContext::StateContext(std::unique_ptr<AppDb> db, AppStateOptions options, StateNotifier::Emit emit)
    : db_(std::move(db)), writer_(std::make_unique<StoreWriter>(db_->path(), db_->clock())),
      reader_(std::make_unique<StoreReader>(db_->path(), db_->clock())),
      options_(std::move(options)), services_(*db_, *writer_, *reader_, options_), notifier_(std::move(emit)),
      roster_(*db_, notifier_), bars_(notifier_), alive_(std::make_unique<AliveToken>())
{
    StoreWriter::takeCheckpointsFrom(*db_);
}

// Defaulted here, where the types held by unique_ptr are complete. alive_ is declared last and so
// goes first, emptying the guards before the other members are destroyed.
StateContext::~StateContext() = default;

void StateContext::dispose()
{
    writer_->close();
    reader_->close();
    db_->close();
    // Comes last, so disposed() turns true only after the connections were closed.
    notifier_.dispose();
}

void StateContext::storeSetting(const QString &key, std::optional<QString> value)
{
    storeSettings({{key, std::move(value)}});
}

void StateContext::storeSettings(SettingValues values)
{
    // Queued before the write starts, so that the window's reads need not wait for it.
    for (const auto &[key, value] : values)
        db_->settingQueued(key, value);
    fireAndForget(writeSettings(std::move(values)), QStringLiteral("ayar"));
}

QCoro::Task<> StateContext::writeSettings(SettingValues values)
{
    const AliveToken::Guard guard = this->guard();
    // A write refused by another connection's lock is tried again until the lock ends, as the
    // lock's text promises; the error bar tells of the first refusal and clears once it is stored.
    for (int attempt = 0;; ++attempt) {
        // The outcome is carried out of the handlers because C++ allows no co_await inside a catch
        // block, and a retry has to wait.
        std::exception_ptr failure;
        bool locked = false;
        try {
            // Copies the values, since a retry needs them again.
            QCoro::Task<> write = writer_->runFirst([values](AppDb &db) {
                for (const auto &[key, value] : values)
                    db.setSetting(key, value);
            });
            co_await std::move(write);
        } catch (const SqliteError &e) {
            locked = e.busy();
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard)
            co_return;
        for (const auto &entry : values)
            db_->settingWritten(entry.first);
        if (!failure) {
            // Clears the bar only if it still shows the lock's text; another error set meanwhile
            // stays.
            if (attempt > 0 && bars_.error() == std::optional<QString>(state_failure::lockRetriedText())) {
                bars_.setErrorText(std::nullopt);
                notify();
            }
            co_return;
        }
        if (disposed())
            co_return;
        if (!locked) {
            handleError(std::nullopt, failure);
            co_return;
        }
        // Only the first refusal sets the text, so later attempts do not overwrite a newer error.
        if (attempt == 0) {
            bars_.setErrorText(state_failure::lockRetriedText());
            notify();
        }
        auto pause = QCoro::sleepFor(options_.timings.settingsRetry);
        co_await std::move(pause);
        if (!guard || disposed())
            co_return;
    }
}

MailBackend &StateContext::backendFor(const Account &account)
{
    // An override that returns null leaves the choice to the account's kind.
    if (options_.backendOverride)
        if (MailBackend *backend = options_.backendOverride(account))
            return *backend;
    switch (account.kind) {
    case AccountKind::api:
        return services_.apiBackend();
    case AccountKind::local:
        return services_.local();
    case AccountKind::imap:
        break;
    }
    return services_.imap();
}

MailBackend *StateContext::backendOf(const MailItem &mail)
{
    const std::optional<Account> account = roster_.accountOf(mail);
    return account ? &backendFor(*account) : nullptr;
}

void StateContext::handleError(const std::optional<Account> &account, const std::exception_ptr &failure,
                               const QString &prefix)
{
    QString text;
    // Needs a stored account with an id, and prefix is not used in this case. Otherwise prefix "A"
    // and message "B" give "A: B".
    if (account && account->id && state_failure::sessionExpired(failure)) {
        roster_.needsSignIn(*account->id);
        text = account->email +
               QStringLiteral(": oturum süresi doldu ya da parola değişti. Ayarlar > Hesaplar'dan yeniden giriş yapın.");
    } else {
        const QString message = state_failure::textOf(failure);
        text = prefix.isEmpty() ? message : prefix + QStringLiteral(": ") + message;
    }
    bars_.setErrorText(text);
    notify();
}
