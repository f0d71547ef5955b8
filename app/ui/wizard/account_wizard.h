#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "discovery/account_discovery.h"
#include "discovery/discovery_endpoints.h"
#include "discovery/mail_provider.h"
#include "model/account.h"
#include "state/connect_step.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class WindowServices;
struct ConnectSecrets;
struct ServerSettings;

// The views of the add-account wizard, in order.
enum class WizardStep { start, providers, form, servers, progress };

// The texts the user types, as the wizard holds them.
struct WizardFields {
    QString email;
    QString name;
    QString password;
    QString username;
    QString imapHost;
    QString imapPort = QStringLiteral("993");
    QString smtpHost;
    QString smtpPort = QStringLiteral("465");
    bool operator==(const WizardFields &) const = default;
};

// Everything the wizard's views show.
struct WizardSnapshot {
    WizardStep step = WizardStep::start;
    std::optional<MailProvider> provider;
    WizardFields fields;
    Security imapSecurity = Security::ssl;
    Security smtpSecurity = Security::ssl;
    bool showPassword = false;
    bool keepSession = true;
    bool useAppPassword = false;
    bool busy = false;
    // A browser sign-in is waited for: "Vazgeç" ends the wait instead of closing.
    bool signInCancellable = false;
    std::optional<QString> busyText;
    std::optional<QString> errorText;
    std::optional<QString> infoText;
    std::optional<QString> serverLabel;
    QList<ConnectStep> doneSteps;
    std::optional<ConnectStep> currentStep;
    QString readyAddress;
    bool googleConfigured = false;
    bool microsoftConfigured = false;
    bool operator==(const WizardSnapshot &) const = default;
};

// What the wizard looks up beyond the state; tests point it at local peers. It asks the user
// (its question, outside pages, the import dialog) through the window's services.
struct WizardEnvironment {
    DnsLookup lookup;              // empty: DNS over HTTPS (the domain's class)
    DiscoveryEndpoints endpoints;  // server discovery
    std::chrono::milliseconds closeDelay{900}; // the finished view stays this long
    // Presets used in place of the built-in ones of their provider (tests point the servers of
    // the sign-in routes at local peers).
    QList<std::pair<MailProvider, MailProviderPreset>> presets;

    MailProviderPreset presetOf(MailProvider provider) const;
};

// The add-account wizard without its widgets: its state, the flows behind its buttons and the
// texts it shows. It stores nothing itself: a tested account goes to the state's
// connectNewAccount with its secret. Every flow checks after each wait that the wizard is still
// open and drops its results when it is not.
class TOLVI_EXPORT AccountWizard : public QObject {
    Q_OBJECT

public:
    static constexpr StateAspects kAspects = StateAspect::none;
    AccountWizard(AppState &state, WindowServices &services, WizardEnvironment environment, QObject *parent = nullptr);
    ~AccountWizard() override;

    const WizardSnapshot &snapshot() const { return s_; }

    // Input from the views.
    void setFields(const WizardFields &fields);
    void setImapSecurity(Security security);
    void setSmtpSecurity(Security security);
    void setShowPassword(bool on);
    void setKeepSession(bool on);
    void setUseAppPassword(bool on);
    void openProvider(MailProvider provider, std::optional<QString> info = std::nullopt);
    void showProviders();
    void back();
    // "Vazgeç": ends a browser sign-in when one is waited for, else closes the wizard.
    void cancel();
    // The primary button or Enter in a password field; nothing while busy.
    void submit();
    void openPage(const QUrl &url);
    // "Outlook'tan içe aktar": the import dialog opens, over the wizard or after it closed.
    void openImport(bool closeFirst);
    // The finished line's close, "Vazgeç" or the window going away; flows still running end.
    void close();
    bool closed() const { return closed_; }

    // Labels of the views, from the state.
    QString title() const;
    QString primaryLabel() const;
    bool primaryEnabled() const;
    bool hasPrimary() const;
    bool hasBack() const;
    static QString passwordLabel(std::optional<MailProvider> provider);

    // The user message of any failure of the wizard's flows.
    static QString friendlyConnectError(const std::exception_ptr &failure);
    // The address as the flows read it: trimmed and lower-cased.
    QString emailText() const;
    bool emailValid() const;
    // A stored, working account has this address (one whose last sync failed or that waits
    // for a new sign-in does not count: a new sign-in takes its place).
    bool alreadyAdded(const QString &email) const;

    // The flows, public for the tests; each is what a button starts.
    QCoro::Task<> smartAdd();
    QCoro::Task<> addTolvi();
    QCoro::Task<> addWithAppPassword(MailProvider provider);
    QCoro::Task<> addWithOAuth(MailProvider provider);
    QCoro::Task<bool> discoverImap(bool showServers = true);
    QCoro::Task<> connectServers();

Q_SIGNALS:
    void changed();
    // The wizard is done: the overlay closes.
    void closeRequested();
    // "Outlook'tan içe aktar".
    void importRequested();

private:
    bool oauthConfigured(MailProvider provider) const;
    // The checks before any flow sends anything: a valid address with its secret, not stored
    // yet; sets the error and answers true when they fail.
    bool refused(const QString &secret, const QString &missing);
    void apply(const std::function<void(WizardSnapshot &)> &change);
    void setBusy(bool busy, std::optional<QString> text = std::nullopt);
    // The progress step; a failure returns to resume (else to the step the flow started from).
    void beginProgress(bool firstDone = false, std::optional<WizardStep> resume = std::nullopt);
    void advance(ConnectStep step);
    void fail(const std::exception_ptr &failure);
    void failText(const QString &text);
    std::function<void(ConnectStep)> stepReporter();
    qint64 nextColor() const;
    Account preset(MailProvider provider, const QString &email, AuthType auth = AuthType::password,
                   const QString &name = QString()) const;
    Account buildFromServers() const;
    std::optional<QString> insecureServers(const Account &account) const;
    bool doubtful(const ServerSettings &settings) const;
    // The stored account of this address that failed (its last sync, or its session), the one
    // a new sign-in of the address takes the place of; archives never count.
    std::optional<Account> staleAccount(const QString &email) const;
    // Its last sync failed (stored, or in this run: a refused connection stores nothing), or it
    // waits for a new sign-in.
    bool failedAccount(const Account &stored) const;
    // Removes the stored accounts of this address but archives (after the new sign-in worked,
    // when the new account is of another kind).
    QCoro::Task<> replaceStale(QString email);
    QCoro::Task<> autoImap();
    QCoro::Task<> testAndAdd(Account account, QString secret);
    QCoro::Task<> connectAccount(Account account, QString secret, std::optional<WizardStep> resume = std::nullopt);
    QCoro::Task<> finish(Account account, ConnectSecrets secrets);
    // The account is added: the finished view, then the wizard closes after the delay.
    void ready(const QString &email);
    void start(QCoro::Task<> task);

    AppState &state_;
    WindowServices &services_;
    WizardEnvironment env_;
    AccountDiscovery discovery_;
    WizardSnapshot s_;
    bool closed_ = false;
    int flow_ = 0; // a cancelled sign-in's result is dropped
    WizardStep resume_ = WizardStep::start; // where a failure of the progress step returns
    // The server fields the user changed: discovery leaves them as typed.
    struct Edited {
        bool username = false, imapHost = false, imapPort = false, imapSecurity = false;
        bool smtpHost = false, smtpPort = false, smtpSecurity = false;
    } edited_;
};
