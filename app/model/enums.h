#pragma once
#include "core/export.h"

#include <QColor>
#include <QString>
#include <array>

// The classifications shared by the store, the backends and the screens. Enums are stored
// by member name; every reader compares names exactly (case-sensitive) and falls back on
// anything it does not know, so a stored value from a newer or older build never fails.

// Which backend serves an account.
enum class AccountKind {
    api,   // an account on our own mail service
    imap,  // IMAP/SMTP
    local, // a local archive account
};

// How an account signs in.
enum class AuthType { password, google, microsoft };

// Transport security of a server connection.
enum class Security {
    ssl, // TLS from the first byte
    starttls,
    none,
};

enum class FolderRole { inbox, sent, drafts, junk, trash, archive, other };

enum class MailCategory { customer, internal, supplier, newsletter, notification, other, unknown };

enum class RuleKind { customer, vip, internal, supplier, newsletter, mute };

// The fixed views of the sidebar; never stored.
enum class SmartView { important, needsReply, customers, inbox, internal, newsletters, flagged };

// Every member in declared order.
inline constexpr std::array<AccountKind, 3> kAccountKinds{AccountKind::api, AccountKind::imap,
                                                          AccountKind::local};
inline constexpr std::array<AuthType, 3> kAuthTypes{AuthType::password, AuthType::google,
                                                    AuthType::microsoft};
inline constexpr std::array<Security, 3> kSecurities{Security::ssl, Security::starttls, Security::none};
inline constexpr std::array<FolderRole, 7> kFolderRoles{
    FolderRole::inbox, FolderRole::sent,    FolderRole::drafts, FolderRole::junk,
    FolderRole::trash, FolderRole::archive, FolderRole::other};
inline constexpr std::array<MailCategory, 7> kMailCategories{
    MailCategory::customer,     MailCategory::internal, MailCategory::supplier, MailCategory::newsletter,
    MailCategory::notification, MailCategory::other,    MailCategory::unknown};
inline constexpr std::array<RuleKind, 6> kRuleKinds{RuleKind::customer, RuleKind::vip,
                                                    RuleKind::internal, RuleKind::supplier,
                                                    RuleKind::newsletter, RuleKind::mute};
inline constexpr std::array<SmartView, 7> kSmartViews{
    SmartView::important, SmartView::needsReply,  SmartView::customers, SmartView::inbox,
    SmartView::internal,  SmartView::newsletters, SmartView::flagged};

// The member name, as stored.
TOLVI_EXPORT QString enumName(AccountKind value);
TOLVI_EXPORT QString enumName(AuthType value);
TOLVI_EXPORT QString enumName(Security value);
TOLVI_EXPORT QString enumName(FolderRole value);
TOLVI_EXPORT QString enumName(MailCategory value);
TOLVI_EXPORT QString enumName(RuleKind value);
TOLVI_EXPORT QString enumName(SmartView value);

// The member with exactly this name; the fallback for an empty, null or unknown name.
TOLVI_EXPORT AccountKind accountKindFromName(const QString &name);   // fallback imap
TOLVI_EXPORT AuthType authTypeFromName(const QString &name);         // fallback password
TOLVI_EXPORT Security securityFromName(const QString &name);         // fallback ssl
TOLVI_EXPORT FolderRole folderRoleFromName(const QString &name);     // fallback other
TOLVI_EXPORT MailCategory mailCategoryFromName(const QString &name); // fallback unknown
TOLVI_EXPORT RuleKind ruleKindFromName(const QString &name);         // fallback customer

TOLVI_EXPORT QString mailCategoryLabel(MailCategory value);
TOLVI_EXPORT QColor mailCategoryColor(MailCategory value);
// Icon names are short stable keys that the screens map to their pictures.
TOLVI_EXPORT QString mailCategoryIcon(MailCategory value);

TOLVI_EXPORT QString ruleKindLabel(RuleKind value);

TOLVI_EXPORT QString smartViewTitle(SmartView value);
TOLVI_EXPORT QString smartViewIcon(SmartView value);
