#pragma once
// The account wizard's flow model on a real state: the fake of our service, a scripted DNS
// (MX and A answers per name), discovery pointed at a local autoconfiguration server, and the
// real Dovecot and SMTP peers where a test starts them. The browser of an OAuth sign-in comes
// back at once with a code unless told to stay away.
#include "model/contact.h"
#include "model/signature_item.h"
#include "state/state_rig.h"
#include "support/dovecot_server.h"
#include "support/fake_http_server.h"
#include "support/oauth_test_provider.h"
#include "support/recording_window_services.h"
#include "support/returning_browser.h"
#include "support/smtp_peer.h"
#include "ui/wizard/account_wizard.h"

#include <QHash>
#include <QSignalSpy>
#include <memory>

namespace wizard_test {

inline QCoro::Task<bool> answerWith(bool answer)
{
    co_return answer;
}

inline QCoro::Task<QStringList> recordsOf(QStringList records)
{
    co_return records;
}

// An autoconfiguration document for the address's domain with the given servers.
inline QByteArray autoconfigXml(const QString &domain, const QString &imapHost, int imapPort, const QString &imapType,
                                const QString &smtpHost, int smtpPort, const QString &smtpType)
{
    return QStringLiteral("<?xml version=\"1.0\"?><clientConfig version=\"1.1\"><emailProvider id=\"%1\">"
                          "<domain>%1</domain><displayName>Örnek Posta</displayName>"
                          "<incomingServer type=\"imap\"><hostname>%2</hostname><port>%3</port><socketType>%4</socketType>"
                          "<username>%EMAILADDRESS%</username><authentication>password-cleartext</authentication></incomingServer>"
                          "<outgoingServer type=\"smtp\"><hostname>%5</hostname><port>%6</port><socketType>%7</socketType>"
                          "<username>%EMAILADDRESS%</username><authentication>password-cleartext</authentication></outgoingServer>"
                          "</emailProvider></clientConfig>")
        .arg(domain, imapHost)
        .arg(imapPort)
        .arg(imapType, smtpHost)
        .arg(smtpPort)
        .arg(smtpType)
        .toUtf8();
}

// A small mail to the peers' user.
inline QByteArray rawMail(const QString &subject)
{
    return QStringLiteral("From: Ali <ali@example.com>\r\nTo: ayse@example.com\r\nSubject: %1\r\n"
                          "Date: Mon, 03 Mar 2025 08:00:00 +0000\r\nMessage-ID: <%2@example.com>\r\n\r\nMerhaba.\r\n")
        .arg(subject, QString::fromLatin1(subject.toUtf8().toHex()))
        .toUtf8();
}

// It answers the wizard's question (confirmAnswer, no unless set) and records the pages opened
// (recordingOpener.urls) and the import dialogs asked for.
struct WizardRig : RecordingWindowServices {
    StateRig rig;
    FakeHttpServer web;    // autoconfiguration documents and the OAuth token endpoint
    ReturningBrowser browser;
    QHash<QString, QStringList> dns; // "MX example.com" → records
    int lookups = 0;
    QList<std::pair<MailProvider, MailProviderPreset>> presets;
    std::unique_ptr<AccountWizard> wizard;
    AccountWizard *current = nullptr; // what type() fills: the wizard opened last

    WizardRig()
    {
        web.setFallback([](const FakeRequest &) { return FakeResponse{404, {}, {}}; });
    }

    ~WizardRig()
    {
        wizard.reset();
    }

    void setMx(const QString &domain, const QString &mxHost, const QString &address = QStringLiteral("127.0.0.1"))
    {
        dns.insert(QStringLiteral("MX ") + domain, {QStringLiteral("10 ") + mxHost + QLatin1Char('.')});
        dns.insert(QStringLiteral("A ") + mxHost, {address});
    }

    void serveAutoconfig(const QString &domain, const QByteArray &xml)
    {
        web.route("GET", QStringLiteral("/autoconfig/") + domain, [xml](const FakeRequest &) {
            return FakeResponse{200, {{"Content-Type", "text/xml"}}, xml};
        });
    }

    // The peers' address (example.com) as autoconfiguration finds it: IMAP over TLS on
    // Dovecot, SMTP with STARTTLS; the state syncs with the real backends.
    void serveDiscoveredPeers(const DovecotServer &dovecot, const SmtpPeer &smtp)
    {
        rig.useFake = false;
        setMx(QStringLiteral("example.com"), QStringLiteral("mx.example.com"));
        serveAutoconfig(QStringLiteral("example.com"),
                        autoconfigXml(QStringLiteral("example.com"), dovecot.host(), dovecot.tlsPort(), QStringLiteral("SSL"),
                                      smtp.host(), smtp.plainPort(), QStringLiteral("STARTTLS")));
    }

    // Sign-in at Microsoft through the local token endpoint; the provider's account is signedIn.
    void serveMicrosoft(const QString &signedIn, const QString &accessToken, AppStateOptions &options)
    {
        rig.db->setSetting(QStringLiteral("oauth.microsoft.client_id"), QStringLiteral("ms-kimlik"));
        web.route("POST", QStringLiteral("/token"), [signedIn, accessToken](const FakeRequest &) {
            return tokenAnswer(accessToken, QStringLiteral("yenileme-1"), signedIn, QStringLiteral("Ayşe Yılmaz"));
        });
        OAuthProviderConfig config = OAuthProviderConfig::of(AuthType::microsoft);
        config.tokenEndpoint = web.baseUrl().resolved(QUrl(QStringLiteral("/token")));
        config.authorizationEndpoint = QUrl(QStringLiteral("https://giris.example.invalid/authorize"));
        options.mail.oauth.providers = {config};
        options.mail.oauth.openBrowser = browser.function();
    }

    // A preset whose servers are the local peers.
    static MailProviderPreset onPeers(MailProvider provider, const DovecotServer &dovecot, const SmtpPeer &smtp)
    {
        MailProviderPreset preset = mailProviderPreset(provider);
        preset.imapHost = dovecot.host();
        preset.imapPort = dovecot.tlsPort();
        preset.imapSecurity = Security::ssl;
        preset.smtpHost = smtp.host();
        preset.smtpPort = smtp.plainPort();
        preset.smtpSecurity = Security::starttls;
        return preset;
    }

    WizardEnvironment environment()
    {
        WizardEnvironment env;
        env.lookup = [this](QString name, QString type) {
            ++lookups;
            return recordsOf(dns.value(type + QLatin1Char(' ') + name));
        };
        env.endpoints.lookup = env.lookup;
        env.endpoints.probe = [](QString, int) { return answerWith(false); };
        env.endpoints.autoconfigUrl = web.baseUrl().toString() + QStringLiteral("/autoconfig/%1");
        env.endpoints.ispDatabaseUrl = QString();
        env.closeDelay = std::chrono::milliseconds(0);
        env.presets = presets;
        return env;
    }

    // The state, with the whole first sync waited for when it runs against the real peers (a
    // loaded machine takes longer than the rig's short limit, and the inbox is then not chosen).
    void startState()
    {
        AppStateOptions options = rig.options();
        if (!rig.useFake)
            options.timings.firstSyncLimit = std::chrono::seconds(20);
        rig.start(std::move(options));
    }

    // Starts the state (unless started) and opens the wizard.
    AccountWizard &open()
    {
        if (!rig.state)
            startState();
        wizard = std::make_unique<AccountWizard>(*rig.state, *this, environment());
        current = wizard.get();
        return *wizard;
    }

    void type(const QString &email, const QString &password, const QString &name = QString())
    {
        WizardFields fields = current->snapshot().fields;
        fields.email = email;
        fields.password = password;
        fields.name = name;
        current->setFields(fields);
    }

    // The servers step filled for the local peers: IMAP over TLS (or the given security on the
    // given host), SMTP with STARTTLS.
    void typeServers(const DovecotServer &dovecot, const SmtpPeer &smtp, Security imap = Security::ssl,
                     const QString &imapHost = QString())
    {
        type(dovecot.user(), dovecot.password());
        WizardFields fields = current->snapshot().fields;
        fields.username = dovecot.user();
        fields.imapHost = imapHost.isEmpty() ? dovecot.host() : imapHost;
        fields.imapPort = QString::number(imap == Security::ssl ? dovecot.tlsPort() : dovecot.plainPort());
        fields.smtpHost = smtp.host();
        fields.smtpPort = QString::number(smtp.plainPort());
        current->setFields(fields);
        current->setImapSecurity(imap);
        current->setSmtpSecurity(Security::starttls);
    }

    // What a stored account keeps only on this machine: a signature and a contact.
    void keepHere(qint64 accountId)
    {
        SignatureItem signature;
        signature.accountId = accountId;
        signature.name = QStringLiteral("İş imzası");
        rig.db->saveSignature(signature);
        Contact contact;
        contact.accountId = accountId;
        contact.name = QStringLiteral("Ali Veli");
        contact.email = QStringLiteral("ali@musteri.test");
        rig.db->upsertContact(contact);
    }

    // Whether the account still holds what keepHere gave it.
    bool keptHere(qint64 accountId) const
    {
        const QList<SignatureItem> signatures = rig.db->signatures(accountId);
        bool contact = false;
        for (const Contact &c : rig.db->contacts())
            contact |= c.accountId == accountId && c.email == QStringLiteral("ali@musteri.test");
        return contact && signatures.size() == 1 && signatures[0].name == QStringLiteral("İş imzası");
    }

    QList<Account> accountsOf(const QString &email) const
    {
        QList<Account> found;
        for (const Account &account : rig.db->accounts())
            if (account.email.compare(email, Qt::CaseInsensitive) == 0)
                found << account;
        return found;
    }
};

} // namespace wizard_test
