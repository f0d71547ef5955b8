/*
 * Holds the connection defaults and wizard texts of each mail provider and maps keys and addresses
 * to providers. mailProviderPreset is the single source of this data: mailProviderFromKey searches
 * its keys, so the two cannot drift apart. guessMailProvider works on the domain's text alone,
 * without a network query, and gives nothing when the name does not settle the matter.
 */
#include "discovery/mail_provider.h"

#include "discovery/account_discovery.h"
#include "discovery/discovery_config.h"

#include <QRegularExpression>

using namespace discovery_config;

// The presets are filled by position, so the values must follow the order of the struct's fields;
// a new field in the middle shifts those after it.
MailProviderPreset mailProviderPreset(MailProvider provider)
{
    switch (provider) {
    case MailProvider::tolvi:
        // The hosts stay empty while ports and security are already set, so only the server names
        // have to be filled in later.
        return {QStringLiteral("tolvi"), QStringLiteral("Tolvi Mail"),
                QStringLiteral("Kurumsal posta kutunuz (sirketiniz.com.tr)"), QStringLiteral("tolvi"),
                QColor(QRgb(0x0B57D0)), QString(), 993, Security::ssl, QString(), 465, Security::ssl,
                std::nullopt, std::nullopt, std::nullopt};
    case MailProvider::gmail:
        return {QStringLiteral("gmail"), QStringLiteral("Gmail"), QStringLiteral("Gmail ve Google Workspace"),
                QStringLiteral("gmail"), QColor(QRgb(0xEA4335)), kGoogleImapHost, 993, Security::ssl,
                kGoogleSmtpHost, 465, Security::ssl, AuthType::google, QString(kGoogleAppPasswordPage),
                QStringLiteral("Google hesabınızda 2 adımlı doğrulama açık olmalı. Google Hesabı › Güvenlik › "
                               "Uygulama şifreleri bölümünden \"Tolvi Mail\" adıyla 16 harflik bir şifre "
                               "oluşturup buraya yapıştırın.")};
    case MailProvider::outlook:
        // Differs from the other presets in sending through port 587 with STARTTLS instead of 465
        // with SSL.
        return {QStringLiteral("outlook"), QStringLiteral("Outlook"),
                QStringLiteral("Outlook.com, Hotmail, Live ve Microsoft 365"), QStringLiteral("outlook"),
                QColor(QRgb(0x0F6CBD)), kMicrosoftImapHost, 993, Security::ssl, kMicrosoftSmtpHost, 587,
                Security::starttls, AuthType::microsoft, std::nullopt, std::nullopt};
    case MailProvider::yandex:
        return {QStringLiteral("yandex"), QStringLiteral("Yandex"),
                QStringLiteral("Yandex Mail ve Yandex 360 (alan adlı)"), QStringLiteral("yandex"),
                QColor(QRgb(0xFC3F1D)), kYandexImapHost, 993, Security::ssl, kYandexSmtpHost, 465,
                Security::ssl, std::nullopt, QString(kYandexAppPasswordPage),
                QStringLiteral("Yandex, posta programları için uygulama şifresi ister. Yandex ID › Güvenlik › "
                               "Uygulama şifreleri › \"Posta\" türünde şifre oluşturup buraya yapıştırın. "
                               "Yandex Mail ayarlarında \"IMAP ile erişim\" açık olmalı.")};
    // Leaves the switch for the return below, which also serves a value outside the enum.
    case MailProvider::imap:
        break;
    }
    return {QStringLiteral("imap"), QStringLiteral("Diğer (IMAP)"),
            QStringLiteral("Sunucu ayarlarını bildiğiniz her hesap"), QStringLiteral("server"),
            QColor(QRgb(0x5F6368)), QString(), 993, Security::ssl, QString(), 465, Security::ssl,
            std::nullopt, std::nullopt, std::nullopt};
}

std::optional<MailProvider> mailProviderFromKey(const QString &key)
{
    // The comparison is exact, including case. A provider absent from kMailProviders is not found
    // here even if it has a preset.
    for (const MailProvider provider : kMailProviders) {
        if (mailProviderPreset(provider).key == key)
            return provider;
    }
    return std::nullopt;
}

std::optional<MailProvider> guessMailProvider(const QString &email)
{
    // The first label names the brand; any country or second-level suffix may follow.
    static const QRegularExpression microsoft(
        QRegularExpression::anchoredPattern(QStringLiteral("(outlook|hotmail|live|msn)\\.[a-z.]+")));
    // The whole domain must match: "yandex.com.tr" does, "mail.yandex.com" and "notyandex.com" do
    // not. The patterns hold lower-case letters only and so rely on emailDomain's lower-casing.
    static const QRegularExpression yandex(
        QRegularExpression::anchoredPattern(QStringLiteral("yandex\\.[a-z.]+")));

    const QString domain = emailDomain(email);
    for (const QLatin1String google : kGoogleConsumerDomains) {
        if (domain == google)
            return MailProvider::gmail;
    }
    if (microsoft.match(domain).hasMatch())
        return MailProvider::outlook;
    // "ya.ru" needs its own test because its first label is not "yandex".
    if (yandex.match(domain).hasMatch() || domain == kYandexShortDomain)
        return MailProvider::yandex;
    return std::nullopt;
}
