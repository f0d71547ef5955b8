#pragma once
#include "core/export.h"
#include "model/enums.h"

#include <QColor>
#include <QString>
#include <array>
#include <optional>

// The provider presets of the add-account wizard.
enum class MailProvider {
    tolvi, // our own mail service
    gmail,
    outlook,
    yandex,
    imap, // any other IMAP/SMTP server
};

inline constexpr std::array<MailProvider, 5> kMailProviders{MailProvider::tolvi, MailProvider::gmail,
                                                            MailProvider::outlook, MailProvider::yandex,
                                                            MailProvider::imap};

struct MailProviderPreset {
    QString key; // written into Account.provider
    QString label;
    QString description;
    QString icon; // a short stable key the screens map to a picture
    QColor color;
    QString imapHost; // empty: filled from what the user types or discovery finds
    int imapPort = 993;
    Security imapSecurity = Security::ssl;
    QString smtpHost;
    int smtpPort = 465;
    Security smtpSecurity = Security::ssl;
    std::optional<AuthType> authType; // OAuth sign-in; none: password or app password
    std::optional<QString> helpUrl;   // where the provider's app passwords are made
    std::optional<QString> helpText;
};

TOLVI_EXPORT MailProviderPreset mailProviderPreset(MailProvider provider);
// The provider whose key this is; nothing for any other text.
TOLVI_EXPORT std::optional<MailProvider> mailProviderFromKey(const QString &key);
// Recognises the big consumer domains by name alone; nothing for any other domain.
TOLVI_EXPORT std::optional<MailProvider> guessMailProvider(const QString &email);
