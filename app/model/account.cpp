/*
 * Maps an account to database columns and back, fills in accounts of the mail service, and derives
 * the title, domain, colour and secure store keys from the fields. fromRow and toRow spell the
 * column names separately, so a renamed column has to change in both.
 */
#include "model/account.h"

#include "build_config.h"

namespace {

qint64 bit(bool value)
{
    return value ? 1 : 0;
}

} // namespace

Account Account::fromRow(const Row &row)
{
    Account a;
    a.kind = accountKindFromName(row.text(QStringLiteral("kind")));
    a.auth = authTypeFromName(row.text(QStringLiteral("auth")));
    a.provider = row.text(QStringLiteral("provider"));
    a.enabled = row.flag(QStringLiteral("enabled"), true);
    a.keepSession = row.flag(QStringLiteral("keep_session"), true);
    a.ownerEmail = row.text(QStringLiteral("owner_email"));
    a.id = row.integer(QStringLiteral("id"));
    a.email = row.text(QStringLiteral("email"));
    a.displayName = row.text(QStringLiteral("display_name"));
    a.username = row.text(QStringLiteral("username"));
    a.imapHost = row.text(QStringLiteral("imap_host"));
    a.imapPort = row.integer(QStringLiteral("imap_port"));
    a.imapSecurity = securityFromName(row.text(QStringLiteral("imap_security")));
    a.smtpHost = row.text(QStringLiteral("smtp_host"));
    a.smtpPort = row.integer(QStringLiteral("smtp_port"));
    a.smtpSecurity = securityFromName(row.text(QStringLiteral("smtp_security")));
    a.colorValue = row.integer(QStringLiteral("color"));
    a.signature = row.text(QStringLiteral("signature"));
    a.lastError = row.optionalText(QStringLiteral("last_error"));
    return a;
}

// Enums are written by name, which fromRow turns back through the matching FromName functions, so
// renaming an enumerator affects rows already stored.
ColumnValues Account::toRow() const
{
    return {
        {QStringLiteral("email"), email},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("username"), username},
        {QStringLiteral("imap_host"), imapHost},
        {QStringLiteral("imap_port"), imapPort},
        {QStringLiteral("imap_security"), enumName(imapSecurity)},
        {QStringLiteral("smtp_host"), smtpHost},
        {QStringLiteral("smtp_port"), smtpPort},
        {QStringLiteral("smtp_security"), enumName(smtpSecurity)},
        {QStringLiteral("color"), colorValue},
        {QStringLiteral("signature"), signature},
        {QStringLiteral("kind"), enumName(kind)},
        {QStringLiteral("auth"), enumName(auth)},
        {QStringLiteral("provider"), provider},
        {QStringLiteral("enabled"), bit(enabled)},
        {QStringLiteral("keep_session"), bit(keepSession)},
        {QStringLiteral("owner_email"), ownerEmail.toLower()},
    };
}

Account Account::api(qint64 colorValue, const QString &displayName, const QString &email)
{
    // QStringLiteral accepts only a string literal, so the macro has to expand to one.
    const QString host = QStringLiteral(TOLVI_MAIL_HOST);
    Account a;
    a.kind = AccountKind::api;
    a.auth = AuthType::password;
    a.email = email;
    a.displayName = displayName;
    a.username = email;
    a.imapHost = host;
    a.imapPort = 443;
    a.imapSecurity = Security::ssl;
    a.smtpHost = host;
    a.smtpPort = 443;
    a.smtpSecurity = Security::ssl;
    a.colorValue = colorValue;
    return a;
}

// A local account without a display name falls through to its email, like the other kinds.
QString Account::title() const
{
    if (kind == AccountKind::local && !displayName.isEmpty())
        return displayName;
    return email;
}

// For "x@y@Z" the last "@" is at index 3, so the text from index 4 is taken and gives "z".
QString Account::domain() const
{
    // lastIndexOf gives -1 without an "@", so the whole address is taken.
    return email.mid(email.lastIndexOf(QLatin1Char('@')) + 1).toLower();
}

QColor Account::color() const
{
    // The cast keeps the low 32 bits, so a stored -1 reads as 0xFFFFFFFF, opaque white. fromRgba
    // keeps the alpha byte, which the plain QColor constructor ignores.
    return QColor::fromRgba(QRgb(quint32(colorValue)));
}

// The prefix keeps the three secrets of one account apart. Keys follow the email, so after a
// change of address the old entries are no longer found.
QString Account::secretKey() const
{
    return QStringLiteral("account:") + email.toLower();
}

QString Account::oauthKey() const
{
    return QStringLiteral("oauth:") + email.toLower();
}

QString Account::tokenKey() const
{
    return QStringLiteral("api-token:") + email.toLower();
}
