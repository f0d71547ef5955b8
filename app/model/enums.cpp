/*
 * Maps the enums to their stored names and back, and to the Turkish texts, colours and icon keys
 * used for display. Reading a name asks enumName for each member of the enum's array, so a name
 * changed in a switch is at once the name looked for. The arrays in the header have to be kept
 * complete by hand: a member left out there is still written, but reads back as the fallback. Each
 * switch lists all members, and the return after it serves values outside the enum.
 */
#include "model/enums.h"

namespace {

// The first member whose name equals name, in declared order; else the fallback.
template <typename E, std::size_t N>
E fromName(const QString &name, const std::array<E, N> &members, E fallback)
{
    // No member has an empty name, so this only saves the scan.
    if (name.isEmpty())
        return fallback;
    // With "sent" and kFolderRoles the scan compares "inbox", then "sent", and returns
    // FolderRole::sent. "Sent" equals none of the seven names and ends in the fallback.
    for (const E member : members) {
        // The type E picks the enumName overload, so a further enum needs its own overload and
        // array before it can be read here.
        if (enumName(member) == name)
            return member;
    }
    return fallback;
}

} // namespace

// Rows hold these names, so changing one affects data already written: if "local" were renamed, an
// existing "local" row would read back as imap.
QString enumName(AccountKind value)
{
    switch (value) {
    case AccountKind::api: return QStringLiteral("api");
    case AccountKind::imap: return QStringLiteral("imap");
    case AccountKind::local: return QStringLiteral("local");
    }
    // Reached only by a value that is no declared member, such as one cast from an integer. The
    // name is the one accountKindFromName falls back on, so writing and reading agree; the other
    // enums with a reader keep the same pairing.
    return QStringLiteral("imap");
}

QString enumName(AuthType value)
{
    switch (value) {
    case AuthType::password: return QStringLiteral("password");
    case AuthType::google: return QStringLiteral("google");
    case AuthType::microsoft: return QStringLiteral("microsoft");
    }
    return QStringLiteral("password");
}

QString enumName(Security value)
{
    switch (value) {
    case Security::ssl: return QStringLiteral("ssl");
    case Security::starttls: return QStringLiteral("starttls");
    case Security::none: return QStringLiteral("none");
    }
    return QStringLiteral("ssl");
}

QString enumName(FolderRole value)
{
    switch (value) {
    case FolderRole::inbox: return QStringLiteral("inbox");
    case FolderRole::sent: return QStringLiteral("sent");
    case FolderRole::drafts: return QStringLiteral("drafts");
    case FolderRole::junk: return QStringLiteral("junk");
    case FolderRole::trash: return QStringLiteral("trash");
    case FolderRole::archive: return QStringLiteral("archive");
    case FolderRole::other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

QString enumName(MailCategory value)
{
    switch (value) {
    case MailCategory::customer: return QStringLiteral("customer");
    case MailCategory::internal: return QStringLiteral("internal");
    case MailCategory::supplier: return QStringLiteral("supplier");
    case MailCategory::newsletter: return QStringLiteral("newsletter");
    case MailCategory::notification: return QStringLiteral("notification");
    case MailCategory::other: return QStringLiteral("other");
    case MailCategory::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

// Customer, internal, supplier and newsletter are also names of mail categories, but vip and mute
// are not. A rule kind must be read with ruleKindFromName: mailCategoryFromName would turn "vip"
// into unknown.
QString enumName(RuleKind value)
{
    switch (value) {
    case RuleKind::customer: return QStringLiteral("customer");
    case RuleKind::vip: return QStringLiteral("vip");
    case RuleKind::internal: return QStringLiteral("internal");
    case RuleKind::supplier: return QStringLiteral("supplier");
    case RuleKind::newsletter: return QStringLiteral("newsletter");
    case RuleKind::mute: return QStringLiteral("mute");
    }
    return QStringLiteral("customer");
}

// These names have no reader that turns them back into a SmartView.
QString enumName(SmartView value)
{
    switch (value) {
    case SmartView::important: return QStringLiteral("important");
    case SmartView::needsReply: return QStringLiteral("needsReply");
    case SmartView::customers: return QStringLiteral("customers");
    case SmartView::inbox: return QStringLiteral("inbox");
    case SmartView::internal: return QStringLiteral("internal");
    case SmartView::newsletters: return QStringLiteral("newsletters");
    case SmartView::flagged: return QStringLiteral("flagged");
    }
    return QStringLiteral("inbox");
}

AccountKind accountKindFromName(const QString &name)
{
    return fromName(name, kAccountKinds, AccountKind::imap);
}

AuthType authTypeFromName(const QString &name)
{
    return fromName(name, kAuthTypes, AuthType::password);
}

Security securityFromName(const QString &name)
{
    // An unknown name reads as TLS from the first byte, so it never switches encryption off; only
    // the exact text "none" does that.
    return fromName(name, kSecurities, Security::ssl);
}

FolderRole folderRoleFromName(const QString &name)
{
    // A folder whose role is not recognised becomes an ordinary one: it is labelled by its name
    // and may be indented.
    return fromName(name, kFolderRoles, FolderRole::other);
}

MailCategory mailCategoryFromName(const QString &name)
{
    // The fallback is unknown, the unclassified state, and not other, which is a category in its
    // own right.
    return fromName(name, kMailCategories, MailCategory::unknown);
}

RuleKind ruleKindFromName(const QString &name)
{
    // RuleKind has no neutral member, so an unrecognised kind yields a customer rule that the
    // caller cannot tell from a stored one.
    return fromName(name, kRuleKinds, RuleKind::customer);
}

// Text for display only. mailCategoryFromName knows the enumName spelling, so "Müşteri" passed to
// it would give unknown.
QString mailCategoryLabel(MailCategory value)
{
    switch (value) {
    case MailCategory::customer: return QStringLiteral("Müşteri");
    case MailCategory::internal: return QStringLiteral("Şirket içi");
    case MailCategory::supplier: return QStringLiteral("Tedarikçi / İş ortağı");
    case MailCategory::newsletter: return QStringLiteral("Bülten / Reklam");
    case MailCategory::notification: return QStringLiteral("Otomatik bildirim");
    case MailCategory::other: return QStringLiteral("Diğer");
    case MailCategory::unknown: return QStringLiteral("Sınıflanmadı");
    }
    return QStringLiteral("Sınıflanmadı");
}

QColor mailCategoryColor(MailCategory value)
{
    switch (value) {
    // This QColor constructor ignores the alpha byte and makes the colour opaque, so six hex
    // digits are enough: 0x16A34A is red 22, green 163, blue 74.
    case MailCategory::customer: return QColor(QRgb(0x16A34A));
    case MailCategory::internal: return QColor(QRgb(0x2563EB));
    case MailCategory::supplier: return QColor(QRgb(0x9333EA));
    case MailCategory::newsletter: return QColor(QRgb(0x64748B));
    case MailCategory::notification: return QColor(QRgb(0x0891B2));
    case MailCategory::other: return QColor(QRgb(0x78716C));
    case MailCategory::unknown: return QColor(QRgb(0xA8A29E));
    }
    return QColor(QRgb(0xA8A29E));
}

QString mailCategoryIcon(MailCategory value)
{
    switch (value) {
    case MailCategory::customer: return QStringLiteral("handshake");
    case MailCategory::internal: return QStringLiteral("building");
    case MailCategory::supplier: return QStringLiteral("truck");
    case MailCategory::newsletter: return QStringLiteral("newspaper");
    case MailCategory::notification: return QStringLiteral("bell");
    case MailCategory::other: return QStringLiteral("label");
    case MailCategory::unknown: return QStringLiteral("help");
    }
    return QStringLiteral("help");
}

// The four kinds that share a name with a mail category repeat the text of mailCategoryLabel, so a
// new wording has to be entered in both functions.
QString ruleKindLabel(RuleKind value)
{
    switch (value) {
    case RuleKind::customer: return QStringLiteral("Müşteri");
    case RuleKind::vip: return QStringLiteral("Önemli kişi (VIP)");
    case RuleKind::internal: return QStringLiteral("Şirket içi");
    case RuleKind::supplier: return QStringLiteral("Tedarikçi / İş ortağı");
    case RuleKind::newsletter: return QStringLiteral("Bülten / Reklam");
    case RuleKind::mute: return QStringLiteral("Önemsiz say");
    }
    return QStringLiteral("Müşteri");
}

QString smartViewTitle(SmartView value)
{
    switch (value) {
    case SmartView::important: return QStringLiteral("Önemli");
    case SmartView::needsReply: return QStringLiteral("Yanıt bekleyen");
    case SmartView::customers: return QStringLiteral("Müşteriler");
    case SmartView::inbox: return QStringLiteral("Tüm gelenler");
    case SmartView::internal: return QStringLiteral("Şirket içi");
    case SmartView::newsletters: return QStringLiteral("Bülten ve bildirimler");
    case SmartView::flagged: return QStringLiteral("Bayraklı");
    }
    return QStringLiteral("Tüm gelenler");
}

// The keys handshake, building and newspaper also stand for mail categories in mailCategoryIcon;
// changing one here alone gives the view and its category different pictures.
QString smartViewIcon(SmartView value)
{
    switch (value) {
    case SmartView::important: return QStringLiteral("priority");
    case SmartView::needsReply: return QStringLiteral("reply");
    case SmartView::customers: return QStringLiteral("handshake");
    case SmartView::inbox: return QStringLiteral("inbox");
    case SmartView::internal: return QStringLiteral("building");
    case SmartView::newsletters: return QStringLiteral("newspaper");
    case SmartView::flagged: return QStringLiteral("flag");
    }
    return QStringLiteral("inbox");
}
