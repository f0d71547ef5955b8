#pragma once
#include "core/export.h"
#include "model/enums.h"
#include "model/row.h"

#include <QColor>
#include <QString>
#include <optional>

// One mail account, a row of table `accounts`.
struct TOLVI_EXPORT Account {
    AccountKind kind = AccountKind::imap;
    AuthType auth = AuthType::password;
    QString provider = QStringLiteral(""); // provider preset chosen when added; '' for none
    bool enabled = true;
    bool keepSession = true;
    // Local archive accounts: the lower-cased address the archive was imported from.
    QString ownerEmail = QStringLiteral("");
    std::optional<qint64> id; // none until stored
    QString email = QStringLiteral("");
    QString displayName = QStringLiteral("");
    QString username = QStringLiteral("");
    QString imapHost = QStringLiteral("");
    qint64 imapPort = 0;
    Security imapSecurity = Security::ssl;
    QString smtpHost = QStringLiteral("");
    qint64 smtpPort = 0;
    Security smtpSecurity = Security::ssl;
    qint64 colorValue = 0; // 32-bit ARGB
    QString signature = QStringLiteral(""); // legacy plain-text signature
    std::optional<QString> lastError;       // none after a successful sync

    static Account fromRow(const Row &row);
    // The columns written on insert and update, in a fixed order; neither id nor last_error.
    ColumnValues toRow() const;
    // An account on our own mail service, before it is stored.
    static Account api(qint64 colorValue, const QString &displayName, const QString &email);

    QString title() const;
    // The part after the last "@", lower-cased (the whole address when it has none).
    QString domain() const;
    QColor color() const;

    // Keys of the secure store: the password, the OAuth token record, the service session.
    QString secretKey() const;
    QString oauthKey() const;
    QString tokenKey() const;
};
