/*
 * Runs the adding of a mail account as a set of coroutines over one state snapshot. submit picks
 * the flow by step and provider; the flow checks its input with refused, signs in or tests the
 * servers, and hands a new account to finish, which stores it and ends in ready. After
 * construction the snapshot changes only through apply, which signals the view. A failure goes to
 * failText, which leaves the progress page for the step the flow came from. Because a wait can
 * outlast the wizard, flows hold a QPointer to it and test that and closed_ before going on.
 */
#include "ui/wizard/account_wizard.h"

#include "ui/window_services.h"

#include "api/api_backend.h"
#include "auth/app_password.h"
#include "auth/oauth_config.h"
#include "auth/oauth_service.h"
#include "core/async.h"
#include "core/json.h"
#include "mail/mail_service.h"
#include "net/host_domain.h"
#include "platform/opener.h"
#include "state/accounts_state.h"
#include "state/app_state.h"
#include "state/sync_engine.h"
#include "store/app_db.h"

#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <array>

namespace {

constexpr std::array<quint32, 8> kAccountColors{0xFF2563EB, 0xFF16A34A, 0xFFDC2626, 0xFF9333EA,
                                                0xFFEA580C, 0xFF0891B2, 0xFFCA8A04, 0xFFDB2777};

const QString kEnterBoth = QStringLiteral("E-posta adresinizi ve şifrenizi girin.");
const QString kAlreadyAdded = QStringLiteral("Bu hesap zaten ekli.");

QString wizardLocalPart(const QString &email)
{
    return email.section(QLatin1Char('@'), 0, 0);
}

// Only text that does not read as an integer takes the fallback: " 143 " gives 143, while "" or
// "abc" gives the fallback.
int wizardPortOr(const QString &text, int fallback)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? port : fallback;
}

// A host on this machine: a loopback address or "localhost".
bool wizardLoopbackHost(const QString &host)
{
    const QString name = host.trimmed().toLower();
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    // QHostAddress parses literal addresses only and looks nothing up, so any other host name ends
    // as a null address and counts as remote.
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}


// The connection test's outcome: its failure, none when both sign-ins passed.
struct WizardTestOutcome {
    std::exception_ptr failure;
};

// Turns a thrown failure into a value, so the caller can first check that the wizard still lives
// and then decide how to show it. account and secret are taken by value because the coroutine
// keeps its own copies across the wait, whatever happens to the wizard's fields.
QCoro::Task<WizardTestOutcome> wizardTestFailure(Account account, QString secret)
{
    WizardTestOutcome outcome;
    try {
        auto testing = MailService::testAccount(account, secret);
        co_await std::move(testing);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace

// An entry in presets replaces the built-in settings of its provider, the first one winning if a
// provider is listed twice. preset() takes its servers from here, while title and the labels ask
// mailProviderPreset directly.
MailProviderPreset WizardEnvironment::presetOf(MailProvider provider) const
{
    for (const auto &[which, preset] : presets)
        if (which == provider)
            return preset;
    return mailProviderPreset(provider);
}

AccountWizard::AccountWizard(AppState &state, WindowServices &services, WizardEnvironment environment, QObject *parent)
    : QObject(parent), state_(state), services_(services), env_(std::move(environment)),
      discovery_(env_.lookup ? env_.lookup : DnsLookup(&AccountDiscovery::dohLookup))
{
    s_.googleConfigured = state_.accounts().oauthConfigured(AuthType::google);
    s_.microsoftConfigured = state_.accounts().oauthConfigured(AuthType::microsoft);
}

AccountWizard::~AccountWizard()
{
    // A QPointer to the wizard still reads as set until the QObject base is destroyed. With
    // closed_ set, apply and close do nothing in that gap and a flow that resumes gives up.
    closed_ = true;
}

// The change is made on a copy and compared with the current state, so setting the same values
// again sends no signal, and a listener of changed already reads the new state. Once closed_ is
// set, changes are dropped.
void AccountWizard::apply(const std::function<void(WizardSnapshot &)> &change)
{
    if (closed_)
        return;
    WizardSnapshot next = s_;
    change(next);
    if (next == s_)
        return;
    s_ = std::move(next);
    Q_EMIT changed();
}

// ---- input

void AccountWizard::setFields(const WizardFields &fields)
{
    if (closed_)
        return;
    // A reference into the snapshot, so the comparisons have to come before apply replaces it. The
    // flags are only added to: a host typed and then put back still counts as typed, and
    // discoverImap leaves it alone.
    const WizardFields &was = s_.fields;
    edited_.username |= fields.username != was.username;
    edited_.imapHost |= fields.imapHost != was.imapHost;
    edited_.imapPort |= fields.imapPort != was.imapPort;
    edited_.smtpHost |= fields.smtpHost != was.smtpHost;
    edited_.smtpPort |= fields.smtpPort != was.smtpPort;
    apply([&](WizardSnapshot &s) { s.fields = fields; });
}

void AccountWizard::setImapSecurity(Security security)
{
    if (closed_)
        return;
    edited_.imapSecurity |= security != s_.imapSecurity;
    apply([&](WizardSnapshot &s) { s.imapSecurity = security; });
}

void AccountWizard::setSmtpSecurity(Security security)
{
    if (closed_)
        return;
    edited_.smtpSecurity |= security != s_.smtpSecurity;
    apply([&](WizardSnapshot &s) { s.smtpSecurity = security; });
}

void AccountWizard::setShowPassword(bool on)
{
    apply([&](WizardSnapshot &s) { s.showPassword = on; });
}

void AccountWizard::setKeepSession(bool on)
{
    if (!s_.busy)
        apply([&](WizardSnapshot &s) { s.keepSession = on; });
}

void AccountWizard::setUseAppPassword(bool on)
{
    if (!s_.busy)
        apply([&](WizardSnapshot &s) {
            s.useAppPassword = on;
            s.errorText.reset();
        });
}

void AccountWizard::openProvider(MailProvider provider, std::optional<QString> info)
{
    if (s_.busy)
        return;
    // The service has no form of its own: its address and password are asked on the start step,
    // which carries no provider.
    if (provider == MailProvider::tolvi) {
        apply([](WizardSnapshot &s) {
            s.step = WizardStep::start;
            s.provider.reset();
            s.errorText.reset();
            s.infoText.reset();
        });
        return;
    }
    apply([&](WizardSnapshot &s) {
        s.provider = provider;
        s.step = WizardStep::form;
        s.errorText.reset();
        s.infoText = info;
        // Without Google sign-in set up, the Gmail form opens on the app password, because
        // primaryEnabled would otherwise leave its button disabled. Other providers start with the
        // flag off.
        s.useAppPassword = provider == MailProvider::gmail && !s.googleConfigured;
    });
}

void AccountWizard::showProviders()
{
    if (!s_.busy)
        apply([](WizardSnapshot &s) {
            s.step = WizardStep::providers;
            s.errorText.reset();
            s.infoText.reset();
        });
}

void AccountWizard::back()
{
    if (s_.busy || !hasBack())
        return;
    apply([](WizardSnapshot &s) {
        s.errorText.reset();
        s.infoText.reset();
        switch (s.step) {
        case WizardStep::servers:
            // Servers reached from the imap form, or through smartAdd, which sets provider to
            // imap, go back to that form. Another provider, or none, leads to the start step.
            s.step = s.provider == MailProvider::imap ? WizardStep::form : WizardStep::start;
            break;
        case WizardStep::form: s.step = WizardStep::providers; break;
        default: s.step = WizardStep::start; break;
        }
        // The start step has no preset: a failed sign-in there comes back to it.
        if (s.step == WizardStep::start)
            s.provider.reset();
    });
}

void AccountWizard::cancel()
{
    // Only the browser sign-in can be called off. Raising flow_ makes addWithOAuth drop the result
    // when its wait ends; the wait itself is not stopped. The snapshot is freed here at once, so
    // the user can start another sign-in meanwhile.
    if (s_.signInCancellable) {
        ++flow_;
        apply([](WizardSnapshot &s) {
            s.busy = false;
            s.busyText.reset();
            s.signInCancellable = false;
            s.errorText = QStringLiteral("Tarayıcıda oturum açma iptal edildi.");
        });
        return;
    }
    if (!s_.busy && s_.step != WizardStep::progress)
        close();
}

void AccountWizard::openImport(bool closeFirst)
{
    if (closeFirst)
        close();
    Q_EMIT importRequested();
    fireAndForget(services_.showOutlookImportDialog(nullptr), QStringLiteral("İçe aktarma"));
}

void AccountWizard::close()
{
    // close can be called twice, for example when the timer of ready finds the wizard closed
    // already; closeRequested still goes out once.
    if (closed_)
        return;
    closed_ = true;
    ++flow_;
    Q_EMIT closeRequested();
}

void AccountWizard::openPage(const QUrl &url)
{
    services_.opener().openUrl(url);
}

void AccountWizard::start(QCoro::Task<> task)
{
    fireAndForget(std::move(task), QStringLiteral("account wizard"));
}

void AccountWizard::submit()
{
    // Keeps a second flow from starting: each flow sets busy before its first wait, and another
    // submit then stops here.
    if (s_.busy || !hasPrimary() || !primaryEnabled())
        return;
    switch (s_.step) {
    case WizardStep::start: start(smartAdd()); return;
    case WizardStep::servers: start(connectServers()); return;
    case WizardStep::form: break;
    default: return;
    }
    // openProvider sets the provider together with the form step, and back returns to the form
    // only for imap, so there is a value to read here.
    switch (*s_.provider) {
    case MailProvider::gmail:
        start(s_.useAppPassword ? addWithAppPassword(MailProvider::gmail) : addWithOAuth(MailProvider::gmail));
        return;
    case MailProvider::outlook: start(addWithOAuth(MailProvider::outlook)); return;
    case MailProvider::yandex: start(addWithAppPassword(MailProvider::yandex)); return;
    case MailProvider::imap: {
        QCoro::Task<bool> discovering = discoverImap(true);
        // start takes a task without a result, so a small wrapper drops the bool. The task is
        // passed as an argument, not captured, because arguments live in the coroutine's frame
        // while the lambda object is gone after this line.
        start([](QCoro::Task<bool> task) -> QCoro::Task<> { co_await std::move(task); }(std::move(discovering)));
        return;
    }
    case MailProvider::tolvi: return;
    }
}

// ---- labels

QString AccountWizard::title() const
{
    switch (s_.step) {
    case WizardStep::start: return QStringLiteral("Tolvi Mail hesabınızı ekleyin");
    case WizardStep::providers: return QStringLiteral("Hesap türü seçin");
    case WizardStep::form:
        return mailProviderPreset(s_.provider.value_or(MailProvider::imap)).label + QStringLiteral(" hesabı ekle");
    case WizardStep::servers: return QStringLiteral("Sunucu ayarları");
    case WizardStep::progress: break;
    }
    return s_.readyAddress.isEmpty() ? QStringLiteral("Hesap bağlanıyor") : QStringLiteral("Hesap hazır");
}

bool AccountWizard::hasPrimary() const
{
    return s_.step == WizardStep::start || s_.step == WizardStep::form || s_.step == WizardStep::servers;
}

bool AccountWizard::hasBack() const
{
    return s_.step == WizardStep::providers || s_.step == WizardStep::form || s_.step == WizardStep::servers;
}

QString AccountWizard::primaryLabel() const
{
    switch (s_.step) {
    case WizardStep::start: return QStringLiteral("Hesabı ekle");
    case WizardStep::servers: return QStringLiteral("Bağlan ve kaydet");
    case WizardStep::form: break;
    default: return QString();
    }
    const MailProvider provider = s_.provider.value_or(MailProvider::imap);
    if (provider == MailProvider::outlook || (provider == MailProvider::gmail && !s_.useAppPassword))
        return OAuthProviderConfig::of(*mailProviderPreset(provider).authType).label + QStringLiteral(" ile oturum aç");
    if (provider == MailProvider::imap)
        return QStringLiteral("Devam");
    return QStringLiteral("Bağlan");
}

bool AccountWizard::primaryEnabled() const
{
    if (s_.busy)
        return false;
    if (s_.step == WizardStep::form && s_.provider) {
        if (*s_.provider == MailProvider::outlook)
            return oauthConfigured(MailProvider::outlook);
        if (*s_.provider == MailProvider::gmail && !s_.useAppPassword)
            return oauthConfigured(MailProvider::gmail);
    }
    return true;
}

QString AccountWizard::passwordLabel(std::optional<MailProvider> provider)
{
    if (provider == MailProvider::gmail)
        return QStringLiteral("Uygulama şifresi (16 harf)");
    if (provider && mailProviderPreset(*provider).helpUrl)
        return QStringLiteral("Uygulama şifresi");
    return QStringLiteral("Şifre");
}

bool AccountWizard::oauthConfigured(MailProvider provider) const
{
    const std::optional<AuthType> type = mailProviderPreset(provider).authType;
    if (type == AuthType::google)
        return s_.googleConfigured;
    if (type == AuthType::microsoft)
        return s_.microsoftConfigured;
    return false;
}

// ---- derived values

QString AccountWizard::emailText() const
{
    return s_.fields.email.trimmed().toLower();
}

bool AccountWizard::emailValid() const
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(emailText()).hasMatch();
}

bool AccountWizard::alreadyAdded(const QString &email) const
{
    const QString wanted = email.trimmed().toLower();
    // An account that failed does not count, so the user can add its address again; finish then
    // looks for it with staleAccount.
    for (const Account &stored : state_.accounts().accounts())
        if (stored.email.toLower() == wanted && !failedAccount(stored))
            return true;
    return false;
}

qint64 AccountWizard::nextColor() const
{
    // Colours go round by the number of stored accounts: the first account gets entry 0, the
    // eighth entry 7, the ninth entry 0 again.
    return kAccountColors[std::size_t(state_.accounts().accounts().size()) % kAccountColors.size()];
}

Account AccountWizard::preset(MailProvider provider, const QString &email, AuthType auth, const QString &name) const
{
    const MailProviderPreset p = env_.presetOf(provider);
    Account account;
    account.email = email;
    const QString typed = s_.fields.name.trimmed();
    account.displayName = !typed.isEmpty() ? typed : !name.isEmpty() ? name : wizardLocalPart(email);
    account.username = email;
    account.imapHost = p.imapHost;
    account.imapPort = p.imapPort;
    account.imapSecurity = p.imapSecurity;
    account.smtpHost = p.smtpHost;
    account.smtpPort = p.smtpPort;
    account.smtpSecurity = p.smtpSecurity;
    account.colorValue = nextColor();
    account.kind = AccountKind::imap;
    account.auth = auth;
    account.provider = p.key;
    return account;
}

Account AccountWizard::buildFromServers() const
{
    Account account;
    account.email = emailText();
    const QString name = s_.fields.name.trimmed();
    account.displayName = name.isEmpty() ? account.email : name;
    account.username = s_.fields.username.trimmed();
    account.imapHost = s_.fields.imapHost.trimmed();
    account.imapPort = wizardPortOr(s_.fields.imapPort, 993);
    account.imapSecurity = s_.imapSecurity;
    account.smtpHost = s_.fields.smtpHost.trimmed();
    account.smtpPort = wizardPortOr(s_.fields.smtpPort, 465);
    account.smtpSecurity = s_.smtpSecurity;
    account.colorValue = nextColor();
    account.provider = QStringLiteral("imap");
    return account;
}

// A password never goes unencrypted over the network: security "none" only to this machine.
std::optional<QString> AccountWizard::insecureServers(const Account &account) const
{
    // Each server is judged by itself: one plain remote server is enough to refuse, even if the
    // other is encrypted. No text returned means the account may be tested.
    const bool imapPlain = account.imapSecurity == Security::none && !wizardLoopbackHost(account.imapHost);
    const bool smtpPlain = account.smtpSecurity == Security::none && !wizardLoopbackHost(account.smtpHost);
    if (!imapPlain && !smtpPlain)
        return std::nullopt;
    return QStringLiteral("Şifreniz şifrelenmemiş bir bağlantıdan gönderilmez. \"Güvenlik\" için SSL/TLS ya da "
                          "STARTTLS seçin (\"Yok\" yalnız bu bilgisayardaki bir sunucu için kullanılabilir).");
}

// Settings the user should see before the password is sent: an unencrypted server, or a host
// outside the address's own domain.
bool AccountWizard::doubtful(const ServerSettings &settings) const
{
    // discoverImap asks this of the settings it found: true stops the automatic sign-in and shows
    // the servers form first. One host outside the domain is enough; a loopback host never counts
    // as outside.
    if (settings.insecure)
        return true;
    const QString domain = registrableDomain(emailDomain(emailText()));
    const auto outside = [&domain](const QString &host) {
        return !wizardLoopbackHost(host) && registrableDomain(host) != domain;
    };
    return outside(settings.imapHost) || outside(settings.smtpHost);
}

// ---- state steps

void AccountWizard::setBusy(bool busy, std::optional<QString> text)
{
    // Going busy removes the old error. Leaving it keeps the error but withdraws cancel, which
    // would otherwise still treat a finished sign-in as running.
    apply([&](WizardSnapshot &s) {
        s.busy = busy;
        s.busyText = busy ? text : std::nullopt;
        if (busy)
            s.errorText.reset();
        else
            s.signInCancellable = false;
    });
}

void AccountWizard::beginProgress(bool firstDone, std::optional<WizardStep> resume)
{
    // resume_ is where failText returns. The current step is not taken when it is progress
    // already, or a failure would leave the user on the progress page; a given resume wins over
    // the current step.
    if (resume)
        resume_ = *resume;
    else if (s_.step != WizardStep::progress)
        resume_ = s_.step;
    apply([&](WizardSnapshot &s) {
        s.busy = true;
        s.busyText.reset();
        s.errorText.reset();
        s.signInCancellable = false;
        s.step = WizardStep::progress;
        s.doneSteps.clear();
        if (firstDone)
            s.doneSteps << ConnectStep::verify;
        s.currentStep = firstDone ? ConnectStep::connect : ConnectStep::verify;
    });
}

void AccountWizard::advance(ConnectStep step)
{
    apply([&](WizardSnapshot &s) {
        for (const ConnectStep earlier : kConnectSteps) {
            // The loop stops at the first step that is not earlier, so kConnectSteps must list the
            // steps in enum order. Steps skipped over are marked done too: a jump from verify
            // straight to ready ticks off everything between.
            if (int(earlier) >= int(step))
                break;
            if (!s.doneSteps.contains(earlier))
                s.doneSteps << earlier;
        }
        s.currentStep = step;
        if (step == ConnectStep::ready && !s.doneSteps.contains(step))
            s.doneSteps << step;
    });
}

std::function<void(ConnectStep)> AccountWizard::stepReporter()
{
    // The reporter is handed to connectNewAccount, and a call may come after the wizard is gone;
    // the weak pointer turns such a call into nothing.
    QPointer<AccountWizard> self(this);
    return [self](ConnectStep step) {
        if (self)
            self->advance(step);
    };
}

void AccountWizard::failText(const QString &text)
{
    apply([&](WizardSnapshot &s) {
        s.busy = false;
        s.busyText.reset();
        s.signInCancellable = false;
        s.errorText = text;
        // Back where the flow started, with what the user typed there.
        if (s.step == WizardStep::progress)
            s.step = resume_;
    });
}

void AccountWizard::fail(const std::exception_ptr &failure)
{
    failText(friendlyConnectError(failure));
}

// ---- flows

bool AccountWizard::refused(const QString &secret, const QString &missing)
{
    // Missing or malformed input is reported before a duplicate. Only errorText is changed: the
    // caller has to stop on true, and busy stays as it was.
    std::optional<QString> error;
    if (!emailValid() || secret.isEmpty())
        error = missing;
    else if (alreadyAdded(emailText()))
        error = kAlreadyAdded;
    if (error)
        apply([&](WizardSnapshot &s) { s.errorText = error; });
    return error.has_value();
}

QCoro::Task<> AccountWizard::smartAdd()
{
    if (refused(s_.fields.password, kEnterBoth))
        co_return;
    QPointer<AccountWizard> self(this);
    setBusy(true, QStringLiteral("Adres denetleniyor…"));
    // Only the address goes into the lookup. The password stays here until the kind of host is
    // known, so a Google or Microsoft password is not tried against the wrong server.
    auto classifying = discovery_.classify(emailText());
    const DiscoveryResult found = co_await std::move(classifying);
    // Read in this order: closed_ may be touched only if the wizard still exists. Without the
    // check the code below would use a deleted object.
    if (!self || self->closed_)
        co_return;
    const bool google = oauthConfigured(MailProvider::gmail);
    const auto openForm = [this](MailProvider provider, QString info) {
        // openProvider does nothing while busy, so the flag goes first. The password typed is the
        // mailbox's own and these forms want another one or none, so it is not carried over.
        setBusy(false);
        apply([](WizardSnapshot &s) { s.fields.password.clear(); });
        openProvider(provider, std::move(info));
    };
    switch (found.kind) {
    case HostKind::gmail:
        openForm(MailProvider::gmail,
                 google ? QStringLiteral("Bu adres Google (Gmail / Google Workspace) üzerinde. Şifreniz hiçbir yere "
                                         "gönderilmedi; Google ile oturum açarak bağlayın.")
                        : QStringLiteral("Bu adres Google (Gmail / Google Workspace) üzerinde. Gmail şifreniz hiçbir "
                                         "yere gönderilmedi; aşağıdaki adımlarla Google'dan bir uygulama şifresi alıp "
                                         "yapıştırın."));
        co_return;
    case HostKind::microsoft:
        openForm(MailProvider::outlook, QStringLiteral("Bu adres Microsoft (Outlook / Microsoft 365) üzerinde. Şifreniz "
                                                       "hiçbir yere gönderilmedi; Microsoft ile oturum açarak bağlayın."));
        co_return;
    case HostKind::yandex:
        openForm(MailProvider::yandex,
                 QStringLiteral("Bu adres Yandex üzerinde. Yandex, posta programları için uygulama şifresi ister."));
        co_return;
    case HostKind::other: {
        // Makes back lead from the servers form to the imap form instead of the start step.
        apply([](WizardSnapshot &s) { s.provider = MailProvider::imap; });
        auto automatic = autoImap();
        co_await std::move(automatic);
        co_return;
    }
    case HostKind::unknown: {
        // No mail host was found for the domain: ask before the password leaves for our service.
        ConfirmRequest question;
        question.title = QStringLiteral("Adresin sunucusu bulunamadı");
        question.text = QStringLiteral("Bu adresin posta sunucusu bulunamadı. Devam ederseniz adresiniz ve şifreniz "
                                       "doğrulama için Tolvi Mail sunucusuna gönderilir.");
        question.acceptText = QStringLiteral("Tolvi Mail ile dene");
        question.key = QStringLiteral("account-confirm");
        auto asking = services_.confirm(nullptr, std::move(question));
        const bool agreed = co_await std::move(asking);
        if (!self || self->closed_)
            co_return;
        if (!agreed) {
            setBusy(false);
            apply([](WizardSnapshot &s) {
                s.infoText = QStringLiteral("Adres Tolvi Mail'e gönderilmedi. Başka bir hesap türü seçebilirsiniz.");
            });
            co_return;
        }
        break;
    }
    case HostKind::tolvi: break;
    }
    // addTolvi runs refused again, and a refusal there returns without clearing busy, which would
    // leave the wizard locked.
    setBusy(false);
    auto signingIn = addTolvi();
    co_await std::move(signingIn);
}

QCoro::Task<> AccountWizard::addTolvi()
{
    if (refused(s_.fields.password, kEnterBoth))
        co_return;
    const QString email = emailText();
    QPointer<AccountWizard> self(this);
    Account account = Account::api(nextColor(), s_.fields.name.trimmed(), email);
    account.provider = QStringLiteral("tolvi");
    account.keepSession = s_.keepSession;
    // An own copy: the fields may be edited during the wait, and the password is emptied after it.
    const QString password = s_.fields.password;
    beginProgress();
    AppState &state = state_;
    std::exception_ptr failure;
    Json record;
    // A stored service account of this address that waits for a sign-in is signed in again,
    // keeping its mail; one of another kind is replaced once the sign-in worked (finish).
    std::optional<Account> waiting;
    for (const Account &stored : state.accounts().accounts())
        if (stored.email.toLower() == email && stored.kind == AccountKind::api)
            waiting = stored;
    try {
        if (waiting) {
            auto signingIn = state.accounts().relogin(*waiting, password);
            co_await std::move(signingIn);
        } else {
            auto login = state.services().apiBackend().login(account, password);
            record = co_await std::move(login);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->closed_)
        co_return;
    // Emptied on success and on failure alike, so after an error the password has to be typed
    // again.
    apply([](WizardSnapshot &s) { s.fields.password.clear(); });
    // The account is already stored, so finish is skipped and the last step is set by hand.
    if (!failure && waiting) {
        advance(ConnectStep::ready);
        ready(email);
        co_return;
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ApiException &e) {
            // For an address the service does not host, the text points to the provider guessed
            // from it, or to the imap form without a guess. Other service errors get their usual
            // text from fail.
            if (e.notHosted()) {
                const std::optional<MailProvider> guess = guessMailProvider(email);
                const QString route = guess ? QStringLiteral("\"") + mailProviderPreset(*guess).label +
                                                  QStringLiteral("\" seçeneğiyle")
                                            : QStringLiteral("\"Başka bir hesap türü › Diğer (IMAP)\" ile");
                failText(QStringLiteral("Bu adres Tolvi Mail altyapısında görünmüyor. ") + route +
                         QStringLiteral(" ekleyebilirsiniz."));
                co_return;
            }
            fail(failure);
        } catch (...) {
            fail(failure);
        }
        co_return;
    }
    // The name typed by the user wins; otherwise the one in the login record, whose type is
    // checked before reading, because get would throw on a null or a number, outside the try block
    // above. With neither, the part before the @ is used.
    if (account.displayName.isEmpty()) {
        const QString name =
            record.is_object() && record.contains("name") && record["name"].is_string()
                ? QString::fromStdString(record["name"].get<std::string>()).trimmed()
                : QString();
        account.displayName = name.isEmpty() ? wizardLocalPart(email) : name;
    }
    advance(ConnectStep::connect);
    // The secrets stay empty: the sign-in has been made by login above, and the password is not
    // passed on.
    auto finishing = finish(account, ConnectSecrets{});
    co_await std::move(finishing);
}

QCoro::Task<> AccountWizard::addWithAppPassword(MailProvider provider)
{
    if (refused(s_.fields.password.trimmed(), QStringLiteral("Adresi ve uygulama şifresini girin.")))
        co_return;
    // App passwords are often shown in groups, so "abcd efgh ijkl mnop" becomes the 16 letters
    // without spaces. For Gmail normalizeGoogleAppPassword decides instead, from the text as
    // typed, and a password it rejects stops before any server is contacted.
    QString secret = s_.fields.password;
    secret.remove(QLatin1Char(' '));
    if (provider == MailProvider::gmail) {
        const std::optional<QString> normal = normalizeGoogleAppPassword(s_.fields.password);
        if (!normal) {
            apply([](WizardSnapshot &s) {
                s.errorText = QStringLiteral("Bu bir uygulama şifresi gibi görünmüyor. Uygulama şifresi 16 harften "
                                             "oluşur (örnek: abcd efgh ijkl mnop). Gmail şifrenizi değil, Google'ın "
                                             "oluşturduğu şifreyi yapıştırın.");
            });
            co_return;
        }
        secret = *normal;
    }
    auto testing = testAndAdd(preset(provider, emailText()), secret);
    co_await std::move(testing);
}

QCoro::Task<> AccountWizard::testAndAdd(Account account, QString secret)
{
    // Comes before beginProgress, so the refusal is shown on the form and no password has left
    // yet.
    if (const std::optional<QString> refusal = insecureServers(account)) {
        failText(*refusal);
        co_return;
    }
    QPointer<AccountWizard> self(this);
    beginProgress();
    auto testing = wizardTestFailure(account, secret);
    const WizardTestOutcome tested = co_await std::move(testing);
    const std::exception_ptr failure = tested.failure;
    if (!self || self->closed_)
        co_return;
    if (failure) {
        fail(failure);
        co_return;
    }
    auto connecting = connectAccount(account, secret);
    co_await std::move(connecting);
}

QCoro::Task<> AccountWizard::connectAccount(Account account, QString secret, std::optional<WizardStep> resume)
{
    // testAndAdd arrives with the progress page open, and resume_ keeps the step it came from.
    // autoImap arrives from the start step and passes servers, so a later failure opens the
    // servers form rather than the start step.
    if (s_.step != WizardStep::progress)
        beginProgress(false, resume);
    advance(ConnectStep::connect);
    ConnectSecrets secrets;
    secrets.password = secret;
    auto finishing = finish(account, secrets);
    co_await std::move(finishing);
}

QCoro::Task<> AccountWizard::addWithOAuth(MailProvider provider)
{
    if (!oauthConfigured(provider))
        co_return;
    const AuthType type = *mailProviderPreset(provider).authType;
    const OAuthProviderConfig config = state_.services().oauth().config(type);
    QPointer<AccountWizard> self(this);
    // Marks this attempt. If it is number 4 and cancel raises flow_ to 5, the result of 4 no
    // longer matches after the wait and is dropped, even if a new sign-in has begun as number 6.
    const int flow = ++flow_;
    setBusy(true, QStringLiteral("Tarayıcıda ") + config.label + QStringLiteral(" hesabınızla oturum açın…"));
    apply([](WizardSnapshot &s) { s.signInCancellable = true; });
    const std::optional<QString> hint = emailValid() ? std::optional<QString>(emailText()) : std::nullopt;
    AppState &state = state_;
    std::exception_ptr failure;
    OAuthSignIn signedIn;
    try {
        auto signingIn = state.services().oauth().signIn(config, hint);
        signedIn = co_await std::move(signingIn);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->closed_ || self->flow_ != flow)
        co_return;
    // From here on cancel has no effect: the browser sign-in is over, and what follows cannot be
    // called off.
    apply([](WizardSnapshot &s) { s.signInCancellable = false; });
    // Used for the connection test only. A mail service failure gets a hint that IMAP may be
    // switched off; other failures get the usual text.
    const auto failWithHint = [this, provider](const std::exception_ptr &error) {
        try {
            std::rethrow_exception(error);
        } catch (const MailServiceException &e) {
            failText(e.message() +
                     (provider == MailProvider::outlook
                          ? QStringLiteral("\n\nMicrosoft 365 iş hesaplarında IMAP/SMTP, kuruluşunuzun yöneticisi "
                                           "tarafından kapatılmış olabilir.")
                          : QStringLiteral("\n\nGmail ayarlarında \"IMAP erişimi\"nin açık olduğundan emin olun.")));
        } catch (...) {
            fail(error);
        }
    };
    if (failure) {
        fail(failure);
        co_return;
    }
    // The browser may have signed in a different address than the one typed, so the duplicate
    // check is made on the address that came back.
    if (alreadyAdded(signedIn.email)) {
        failText(signedIn.email + QStringLiteral(" zaten ekli."));
        co_return;
    }
    const Account account = preset(provider, signedIn.email, type, signedIn.name);
    beginProgress(true);
    auto testing = wizardTestFailure(account, signedIn.tokens.access);
    const WizardTestOutcome tested = co_await std::move(testing);
    failure = tested.failure;
    if (!self || self->closed_)
        co_return;
    if (failure) {
        failWithHint(failure);
        co_return;
    }
    advance(ConnectStep::connect);
    ConnectSecrets secrets;
    secrets.tokens = signedIn.tokens;
    auto finishing = finish(account, secrets);
    co_await std::move(finishing);
}

QCoro::Task<bool> AccountWizard::discoverImap(bool showServers)
{
    if (refused(s_.fields.password, kEnterBoth))
        co_return false;
    QPointer<AccountWizard> self(this);
    setBusy(true, QStringLiteral("Sunucu ayarları aranıyor…"));
    auto discovering = MailService::discover(emailText(), env_.endpoints);
    const std::optional<ServerSettings> found = co_await std::move(discovering);
    if (!self || self->closed_)
        co_return false;
    const QString email = emailText();
    const QString domain = email.section(QLatin1Char('@'), -1);
    // Settings that are found but doubtful are still filled in, but the user sees them on the
    // servers form and has to submit before the password is sent.
    const bool confirmFirst = found && doubtful(*found);
    // One change, so the view gets a single signal. It goes round setFields, so values filled in
    // here are not marked as typed and a later search may replace them.
    apply([&](WizardSnapshot &s) {
        s.busy = false;
        s.busyText.reset();
        if (showServers || !found || confirmFirst)
            s.step = WizardStep::servers;
        // What the user typed in the servers form stays as typed.
        const Edited &kept = edited_;
        if (!kept.username)
            s.fields.username = found ? found->username : email;
        // Without a result the fields get a plausible start: for an address at example.com that is
        // mail.example.com, with ports 993 and 465 over SSL.
        if (!kept.imapHost)
            s.fields.imapHost = found ? found->imapHost : QStringLiteral("mail.") + domain;
        if (!kept.imapPort)
            s.fields.imapPort = QString::number(found ? found->imapPort : 993);
        if (!kept.imapSecurity)
            s.imapSecurity = found ? found->imapSecurity : Security::ssl;
        if (!kept.smtpHost)
            s.fields.smtpHost = found ? found->smtpHost : QStringLiteral("mail.") + domain;
        if (!kept.smtpPort)
            s.fields.smtpPort = QString::number(found ? found->smtpPort : 465);
        if (!kept.smtpSecurity)
            s.smtpSecurity = found ? found->smtpSecurity : Security::ssl;
        s.serverLabel = found ? std::optional<QString>(found->label) : std::nullopt;
        s.infoText.reset();
        if (!found)
            s.infoText = QStringLiteral("Sunucu ayarları otomatik bulunamadı. Sağlayıcınızın verdiği ayarları girin.");
        else if (confirmFirst)
            s.infoText = QStringLiteral("Bulunan ayarlar şifrelenmemiş bir bağlantı ya da adresinizin alanı dışında "
                                        "bir sunucu içeriyor. Şifreniz gönderilmeden önce ayarları denetleyin.");
        if (s.fields.name.trimmed().isEmpty())
            s.fields.name = wizardLocalPart(email);
    });
    co_return found && !confirmFirst;
}

QCoro::Task<> AccountWizard::autoImap()
{
    QPointer<AccountWizard> self(this);
    auto discovering = discoverImap(false);
    const bool found = co_await std::move(discovering);
    // On false discoverImap has already put the error or the servers form on show, so nothing is
    // left to do.
    if (!self || self->closed_ || !found)
        co_return;
    const Account account = buildFromServers();
    const QString secret = s_.fields.password;
    // Needed although discoverImap held back doubtful settings: values the user typed earlier
    // outlive the search, so the account built from the form may differ from what was found.
    if (const std::optional<QString> refusal = insecureServers(account)) {
        apply([&](WizardSnapshot &s) {
            s.step = WizardStep::servers;
            s.errorText = *refusal;
        });
        co_return;
    }
    // discoverImap ended the busy state. The step stays as it is during this test, so a failure
    // below sets the servers step itself instead of relying on resume_.
    setBusy(true, QStringLiteral("Bağlantı deneniyor…"));
    auto testing = wizardTestFailure(account, secret);
    const WizardTestOutcome tested = co_await std::move(testing);
    const std::exception_ptr failure = tested.failure;
    if (!self || self->closed_)
        co_return;
    if (failure) {
        const QString text = QStringLiteral("Otomatik ayarlarla bağlanılamadı: ") + friendlyConnectError(failure) +
                             QStringLiteral("\nAyarları kontrol edip yeniden deneyin.");
        apply([&](WizardSnapshot &s) {
            s.busy = false;
            s.busyText.reset();
            s.step = WizardStep::servers;
            s.errorText = text;
        });
        co_return;
    }
    // Its servers are in the servers form: a failure from here on returns there.
    auto connecting = connectAccount(account, secret, WizardStep::servers);
    co_await std::move(connecting);
}

QCoro::Task<> AccountWizard::connectServers()
{
    if (refused(s_.fields.password, kEnterBoth))
        co_return;
    auto testing = testAndAdd(buildFromServers(), s_.fields.password);
    co_await std::move(testing);
}

std::optional<Account> AccountWizard::staleAccount(const QString &email) const
{
    // The counterpart of alreadyAdded: it looks for the failed account that check let through.
    // Local accounts are passed over, so they are neither reused nor replaced.
    for (const Account &stored : state_.accounts().accounts())
        if (stored.kind != AccountKind::local && stored.email.toLower() == email && failedAccount(stored))
            return stored;
    return std::nullopt;
}

bool AccountWizard::failedAccount(const Account &stored) const
{
    // Failed is any of three: a stored error, a sign-in being asked for, or a sync that is
    // failing. The last two are kept by id, so an account without one is judged by lastError
    // alone.
    if (stored.lastError)
        return true;
    return stored.id && (state_.accounts().reloginNeeded().contains(*stored.id) || state_.sync().failing().contains(*stored.id));
}

QCoro::Task<> AccountWizard::replaceStale(QString email)
{
    // Taken before the first wait. The loop goes on with it and with its own copy of email after
    // each removal, without touching the wizard again.
    AppState &state = state_;
    const QList<Account> accounts = state.accounts().accounts(); // a copy: a removal reads the list again
    for (const Account &stored : accounts) {
        if (stored.email.toLower() != email || stored.kind == AccountKind::local)
            continue;
        auto removing = state.accounts().removeAccount(stored);
        co_await std::move(removing);
    }
}

QCoro::Task<> AccountWizard::finish(Account account, ConnectSecrets secrets)
{
    QPointer<AccountWizard> self(this);
    AppState &state = state_;
    const QString email = account.email;
    std::exception_ptr failure;
    try {
        // The new sign-in worked: a stored account of this address that failed is added again
        // in its own row (keeping its signatures, contacts and colour), or, when it is of
        // another kind, replaced; never answered "zaten ekli".
        if (const std::optional<Account> stale = staleAccount(email)) {
            if (stale->kind == account.kind) {
                account.id = stale->id;
            } else {
                auto replacing = replaceStale(email);
                co_await std::move(replacing);
            }
        }
        auto connecting = state.accounts().connectNewAccount(account, stepReporter(), secrets);
        co_await std::move(connecting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->closed_)
        co_return;
    if (failure) {
        fail(failure);
        co_return;
    }
    ready(email);
}

void AccountWizard::ready(const QString &email)
{
    apply([&](WizardSnapshot &s) {
        s.busy = false;
        s.readyAddress = email;
    });
    // Leaves the finished page on show for closeDelay. The timer is bound to the wizard, so it
    // does not fire once that is deleted.
    QTimer::singleShot(env_.closeDelay, this, [this] { close(); });
}

// ---- failures

QString AccountWizard::friendlyConnectError(const std::exception_ptr &failure)
{
    try {
        // Rethrowing is how the type behind an exception_ptr is found. A service error is
        // translated by its code, and a code not listed falls back to the error's own message.
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        const QString &code = e.code();
        if (code == QLatin1String("invalid_credentials"))
            return QStringLiteral("E-posta adresi veya şifre hatalı.");
        if (code == QLatin1String("too_many_attempts"))
            return QStringLiteral("Çok fazla hatalı deneme yapıldı. Lütfen 10 dakika sonra tekrar deneyin.");
        if (code == QLatin1String("geo_blocked"))
            return QStringLiteral("Bu hesaba yalnız Türkiye'den erişilebiliyor. Yurt dışındaysanız firmanızın "
                                  "yöneticisinden yurt dışı erişimini açmasını isteyin.");
        if (code == QLatin1String("network") || code == QLatin1String("timeout"))
            return QStringLiteral("Tolvi Mail sunucusuna ulaşılamadı. İnternet bağlantınızı kontrol edip tekrar deneyin.");
        if (code == QLatin1String("tls"))
            return QStringLiteral("Güvenli bağlantı kurulamadı: sunucu sertifikası doğrulanamadı. Ağınızda bağlantıyı "
                                  "değiştiren bir güvenlik yazılımı ya da vekil sunucu olabilir.");
        if (code == QLatin1String("invalid_input"))
            return QStringLiteral("Geçerli bir e-posta adresi ve şifre girin.");
        return e.message();
    } catch (const std::exception &e) {
        return failureText(e);
    } catch (...) {
        return QStringLiteral("Bilinmeyen hata");
    }
}
