/*
 * Turns the account state into snapshots for display and runs the actions a user can take on an
 * account. entries() and card() are computed afresh from the state on each call; the view model
 * itself adds only the removals in progress and the card's load and save status, and announces
 * changes to these with changed(). The asynchronous actions look the account up by id, keep a copy
 * across the wait and check guarded pointers before touching members again. loadCard() and
 * saveCard() work together through card_ and secretUnread_, which records that the stored secret
 * could not be read.
 */
#include "ui/settings/accounts_tab_view_model.h"

#include "ui/window_services.h"

#include "auth/oauth_config.h"
#include "platform/secure_store.h"
#include "state/app_state.h"
#include "state/state_failure.h"
#include "store/app_db.h"

#include <exception>

namespace {

// Any other sign-in type counts as one that can be reconnected: this decides both whether the
// entry offers the button and whether reconnect() acts.
bool usesPassword(const Account &account)
{
    return account.auth == AuthType::password;
}

} // namespace

// stateGuard_ follows the same object as state_. A reference cannot tell that its object is gone,
// so coroutines that use the state after a wait copy the guard.
AccountsTabViewModel::AccountsTabViewModel(AppState &state, WindowServices &services, QObject *parent)
    : QObject(parent), state_(state), stateGuard_(&state), services_(services)
{
}

// The kind is tested before the provider, so an archive or a service account gets its own badge
// whatever its provider says. An unknown provider falls through to the general IMAP badge.
QString AccountsTabViewModel::badge(const Account &account)
{
    if (account.kind == AccountKind::local)
        return QStringLiteral("Arşiv");
    if (account.kind == AccountKind::api)
        return QStringLiteral("Tolvi Mail");
    if (account.provider == QLatin1String("gmail"))
        return QStringLiteral("Gmail");
    if (account.provider == QLatin1String("outlook"))
        return QStringLiteral("Outlook");
    if (account.provider == QLatin1String("yandex"))
        return QStringLiteral("Yandex");
    return QStringLiteral("IMAP");
}

// Archives and service accounts get a fixed sentence; the others get the sign-in method followed
// by both servers with their ports. A password account at gmail or yandex reads "Uygulama
// şifresi", at another provider "Parola".
QString AccountsTabViewModel::connection(const Account &account)
{
    if (account.kind == AccountKind::local)
        return QStringLiteral("Yalnız bu bilgisayarda · Outlook'tan içe aktarıldı");
    if (account.kind == AccountKind::api)
        return QStringLiteral("Doğrudan Tolvi Mail sunucusuna bağlı");
    QString method;
    switch (account.auth) {
    case AuthType::microsoft: method = QStringLiteral("Microsoft ile oturum açıldı"); break;
    case AuthType::google: method = QStringLiteral("Google ile oturum açıldı"); break;
    case AuthType::password:
        method = account.provider == QLatin1String("gmail") || account.provider == QLatin1String("yandex") ? QStringLiteral("Uygulama şifresi")
                                                                                                           : QStringLiteral("Parola");
        break;
    }
    return method + QStringLiteral(" · IMAP ") + account.imapHost + QLatin1Char(':') + QString::number(account.imapPort)
        + QStringLiteral(" · SMTP ") + account.smtpHost + QLatin1Char(':') + QString::number(account.smtpPort);
}

// Returns a copy, so a coroutine can go on using the account after the list has changed during its
// wait. An account without an id matches nothing, and an unknown id gives nullopt.
std::optional<Account> AccountsTabViewModel::account(qint64 id) const
{
    for (const Account &account : state_.accounts().accounts())
        if (account.id == id)
            return account;
    return std::nullopt;
}

// Builds the whole list anew from the state, in the state's order. The tab compares the ids to
// decide which cards it can keep.
AccountsTabEntries AccountsTabViewModel::entries() const
{
    const std::optional<Account> sender = state_.accounts().defaultSender();
    const QSet<qint64> &relogin = state_.accounts().reloginNeeded();
    QList<AccountEntry> entries;
    for (const Account &account : state_.accounts().accounts()) {
        AccountEntry e;
        e.id = account.id.value_or(0);
        e.local = account.kind == AccountKind::local;
        e.service = account.kind == AccountKind::api;
        e.reconnect = !usesPassword(account);
        e.enabled = account.enabled;
        e.line = e.local ? account.title() : account.displayName + QStringLiteral(" <") + account.email + QLatin1Char('>');
        e.badge = badge(account);
        e.badgeAccent = e.service;
        e.connection = connection(account);
        // Each addition starts with a line break and so takes its own line under the connection
        // text. A disabled account that also needs a new sign-in shows three lines.
        if (!account.enabled)
            e.connection += QStringLiteral("\nDevre dışı: senkron durduruldu");
        // A needed sign-in hides the last error, so at most one warning appears.
        if (relogin.contains(e.id))
            e.connection += QStringLiteral("\n⚠ Oturum süresi doldu ya da parola değişti");
        else if (account.lastError && !account.lastError->isEmpty())
            e.connection += QStringLiteral("\n⚠ ") + *account.lastError;
        // The invalid colour is the signal for a disabled account; the tab draws it in the outline
        // grey.
        e.dot = account.enabled ? account.color() : QColor();
        e.isDefault = !e.local && sender && sender->id == account.id;
        e.removing = removing_.contains(e.id);
        entries.append(e);
    }
    return {QString::number(entries.size()) + QStringLiteral(" hesap"), entries};
}

// The two set flags are overwritten from the account state on each call, so whatever card_ holds
// for them does not matter. The rest comes from the last load or save.
OAuthCardValues AccountsTabViewModel::card() const
{
    OAuthCardValues card = card_;
    card.googleSet = state_.accounts().oauthConfigured(AuthType::google);
    card.microsoftSet = state_.accounts().oauthConfigured(AuthType::microsoft);
    return card;
}

// The single place that replaces card_, so no change of it goes unannounced. Listeners may run
// during the signal and read card() at once, which is why callers finish the value first.
void AccountsTabViewModel::setCard(OAuthCardValues card)
{
    card_ = std::move(card);
    Q_EMIT changed();
}

// Unknown, disabled and local accounts are ignored without a message.
void AccountsTabViewModel::setDefault(qint64 id)
{
    if (const std::optional<Account> a = account(id); a && a->enabled && a->kind != AccountKind::local)
        state_.accounts().setDefaultSender(*a);
}

// Switches syncing for an account on or off. A failure becomes a notice carrying the account's
// email instead of escaping to the caller.
QCoro::Task<> AccountsTabViewModel::setEnabled(qint64 id, bool on)
{
    const std::optional<Account> a = account(id);
    if (!a || a->kind == AccountKind::local)
        co_return;
    QPointer<AccountsTabViewModel> self(this);
    WindowServices &services = services_; // the window outlives the section
    std::optional<QString> failure;
    try {
        QCoro::Task<> switching = state_.accounts().setAccountEnabled(*a, on);
        co_await std::move(switching);
    } catch (...) {
        failure = state_failure::textOf(std::current_exception());
    }
    // Success ends here without a notice; the tab redraws the list itself after the wait.
    if (!self || !failure)
        co_return;
    services.showNotice(a->email + QStringLiteral(": ") + *failure);
    // The switch shows what the store holds again.
    Q_EMIT changed();
}

// Reports either outcome, since the user asked for this sync: the failure text, or that the
// account is up to date. A disabled or local account is skipped silently.
QCoro::Task<> AccountsTabViewModel::syncNow(qint64 id)
{
    const std::optional<Account> a = account(id);
    if (!a || !a->enabled || a->kind == AccountKind::local)
        co_return;
    QPointer<AccountsTabViewModel> self(this);
    WindowServices &services = services_; // the window outlives the section
    std::optional<QString> failure;
    try {
        QCoro::Task<> syncing = state_.sync().syncAccountNow(*a);
        co_await std::move(syncing);
    } catch (...) {
        failure = state_failure::textOf(std::current_exception());
    }
    if (self)
        services.showNotice(failure ? a->email + QStringLiteral(": ") + *failure : a->email + QStringLiteral(" güncel"));
}

// Works for disabled accounts too, unlike syncNow(). The text that comes back is shown as it is,
// behind the email.
QCoro::Task<> AccountsTabViewModel::verify(qint64 id)
{
    const std::optional<Account> a = account(id);
    if (!a)
        co_return;
    QPointer<AccountsTabViewModel> self(this);
    WindowServices &services = services_; // the window outlives the section
    QCoro::Task<QString> verifying = state_.accounts().verifyConnection(*a);
    const QString text = co_await std::move(verifying);
    if (self)
        services.showNotice(a->email + QStringLiteral(": ") + text);
}

// Runs the browserless part of nothing for password accounts: they return at once, as only the
// other sign-in types can be renewed this way.
QCoro::Task<> AccountsTabViewModel::reconnect(qint64 id)
{
    const std::optional<Account> a = account(id);
    if (!a || usesPassword(*a))
        co_return;
    QPointer<AccountsTabViewModel> self(this);
    WindowServices &services = services_; // the window outlives the section
    QString text;
    try {
        QCoro::Task<> signingIn = state_.accounts().reconnectOAuth(*a);
        co_await std::move(signingIn);
        text = a->email + QStringLiteral(" yeniden bağlandı");
    } catch (...) {
        text = state_failure::textOf(std::current_exception());
    }
    if (self)
        services.showNotice(text);
}

// Returns the failure text, or nullopt when there is none to show. An account that is gone or not
// of the service kind also gives nullopt, and the dialog then closes. No member is used after the
// wait, so no guard is needed.
QCoro::Task<std::optional<QString>> AccountsTabViewModel::relogin(qint64 id, QString password)
{
    const std::optional<Account> a = account(id);
    if (!a || a->kind != AccountKind::api)
        co_return std::nullopt;
    try {
        QCoro::Task<> signingIn = state_.accounts().relogin(*a, std::move(password));
        co_await std::move(signingIn);
    } catch (...) {
        co_return state_failure::textOf(std::current_exception());
    }
    co_return std::nullopt;
}

// Asks first, then removes. The id stays in removing_ from before the question until the end,
// which disables the entry's button and makes a second call return at once.
QCoro::Task<> AccountsTabViewModel::remove(qint64 id)
{
    const std::optional<Account> a = account(id);
    if (!a || removing_.contains(id))
        co_return;
    removing_.insert(id);
    Q_EMIT changed();
    QPointer<AccountsTabViewModel> self(this);
    QPointer<AppState> state = stateGuard_;
    ConfirmRequest request;
    request.title = QStringLiteral("Hesap kaldırılsın mı?");
    request.text = a->kind == AccountKind::local
        ? a->displayName + QStringLiteral(" ve içindeki mailler ile ekleri bu bilgisayardan silinir. Outlook'taki asıllarına dokunulmaz; "
                                          "gerekirse yeniden içe aktarabilirsiniz.")
        : a->email + QStringLiteral(" bu bilgisayardan kaldırılır, yerel önbellek silinir. Sunucudaki maillere, rehbere ve imzalara dokunulmaz.");
    request.acceptText = QStringLiteral("Kaldır");
    request.key = QStringLiteral("remove-account");
    QCoro::Task<bool> asking = services_.confirm(nullptr, request);
    const bool yes = co_await std::move(asking);
    // Depends on the state alone, not on the view model: if the section was closed while the
    // question stood open, a yes is still carried out. For that reason it goes through the local
    // guard and not through state_.
    if (yes && state) {
        QCoro::Task<> removing = state->accounts().removeAccount(*a);
        co_await std::move(removing);
    }
    if (!self)
        co_return;
    // Reached after a no as well, so the remove button becomes usable again.
    removing_.remove(id);
    Q_EMIT changed();
}

// The host in the redirect address comes from the provider configuration, so the instructions
// follow a change made there.
QString AccountsTabViewModel::cardText()
{
    return QStringLiteral("Gmail ve Outlook hesaplarını oturum açarak bağlamak için Tolvi Mail'in Google Cloud ve Microsoft Entra'daki "
                          "uygulama kayıtlarının kimlikleri gerekir (adımlar: OAUTH_KURULUM.md). Google için \"Masaüstü uygulaması\" "
                          "türünde istemci; Microsoft için \"Mobil ve masaüstü\" platformunda ")
        + QStringLiteral("http://") + OAuthProviderConfig::of(AuthType::microsoft).loopbackHost + QStringLiteral(" yönlendirme adresi.");
}

// Reads the two ids from the settings and the secret from the secure store, then marks the card as
// loaded. It returns nullopt only when the view model or the state is gone; a failure with the
// secret still returns the ids, and its text goes to the card.
QCoro::Task<std::optional<OAuthCardFields>> AccountsTabViewModel::loadCard()
{
    QPointer<AccountsTabViewModel> self(this);
    QPointer<AppState> state = stateGuard_;
    OAuthCardFields fields;
    fields.googleId = state_.settings().value(oauth_keys::kGoogleClientId).value_or(QString());
    fields.microsoftId = state_.settings().value(oauth_keys::kMicrosoftClientId).value_or(QString());
    const QString secretKey = oauth_keys::kGoogleClientSecret;
    std::optional<QString> failure;
    try {
        if (const std::optional<QString> old = state_.settings().value(secretKey)) {
            // An older build kept the secret in the settings: into the secure store, then out of
            // the file for good.
            QCoro::Task<> moving = state_.services().secureStore().write(secretKey, *old);
            // The write has to succeed before the old copy is erased. If it throws, the setting is
            // still there and the next load tries the move again.
            co_await std::move(moving);
            // Only the state is checked here: the erasing goes on even if the section was closed
            // in the meantime.
            if (!state)
                co_return std::nullopt;
            QCoro::Task<> erasing = state->settings().eraseSecretSetting(secretKey);
            co_await std::move(erasing);
            // Set after both steps, so a failure in either leaves the field empty and
            // secretUnread_ true.
            fields.googleSecret = *old;
        } else {
            QCoro::Task<std::optional<QString>> reading = state_.services().secureStore().read(secretKey);
            fields.googleSecret = (co_await std::move(reading)).value_or(QString());
        }
    } catch (...) {
        failure = state_failure::textOf(std::current_exception());
    }
    if (!self || !state)
        co_return std::nullopt;
    // Tells saveCard() why the secret field may be empty: because nothing is stored, or because
    // reading failed.
    secretUnread_ = failure.has_value();
    OAuthCardValues card = card_;
    // Set after a failure too; otherwise the save button would stay disabled and the ids could not
    // be changed.
    card.loaded = true;
    card.failure = failure.value_or(QString());
    setCard(card);
    co_return fields;
}

// Stores the three fields and shows the outcome on the card. The ids are handed to the settings
// before the secret is written, so a failing secure store does not hold them back. A call during a
// running save is dropped.
QCoro::Task<> AccountsTabViewModel::saveCard(OAuthCardFields fields)
{
    if (card_.saving)
        co_return;
    QPointer<AccountsTabViewModel> self(this);
    QPointer<AppState> state = stateGuard_;
    OAuthCardValues card = card_;
    card.saving = true;
    card.saved.clear();
    card.failure.clear();
    setCard(card);
    // Trims the text and maps blank input to nullopt: "  abc " becomes "abc", and three spaces
    // become no value.
    auto orNone = [](const QString &text) { return text.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(text.trimmed()); };
    state_.settings().setValue(oauth_keys::kGoogleClientId, orNone(fields.googleId));
    state_.settings().setValue(oauth_keys::kMicrosoftClientId, orNone(fields.microsoftId));
    std::optional<QString> failure;
    const std::optional<QString> secret = orNone(fields.googleSecret);
    // A typed secret is written. An empty field removes the stored one only if it had been read,
    // for then the user cleared it. An empty field after a failed read leaves the store alone,
    // since the secret there was never shown.
    if (secret || !secretUnread_) {
        try {
            SecureStore &store = state_.services().secureStore();
            QCoro::Task<> writing = secret ? store.write(oauth_keys::kGoogleClientSecret, *secret) : store.remove(oauth_keys::kGoogleClientSecret);
            co_await std::move(writing);
        } catch (...) {
            failure = state_failure::textOf(std::current_exception());
        }
    }
    if (!self || !state)
        co_return;
    // A typed secret that was written is now known, so clearing the field later counts as a wish
    // to remove it.
    if (!failure && secret)
        secretUnread_ = false;
    // Taken again after the wait, so the result is laid over the current card and not over the
    // copy from before it.
    card = card_;
    card.saving = false;
    card.saved = failure ? QString() : QStringLiteral("Kaydedildi");
    card.failure = failure.value_or(QString());
    setCard(card);
}
