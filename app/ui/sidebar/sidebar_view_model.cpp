#include "ui/sidebar/sidebar_view_model.h"

#include "core/async.h"
#include "state/app_state.h"
#include "ui/folder_tree.h"

#include <algorithm>

namespace {

constexpr int kMaxLevel = 4;
const QColor kCustomersColor = QColor::fromRgba(0xFF16A34Au);

QString archiveTip(const Account &archive)
{
    return archive.displayName + QStringLiteral("\nOutlook'tan içe aktarıldı; yalnız bu bilgisayarda, sunucuda değil.");
}

bool sameSource(const std::optional<ListSource> &a, const std::optional<ListSource> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->view() != b->view() || a->folder().has_value() != b->folder().has_value())
        return false;
    if (!a->folder())
        return true;
    const MailFolder &x = *a->folder();
    const MailFolder &y = *b->folder();
    return x.id == y.id && x.accountId == y.accountId && x.path == y.path && x.name == y.name && x.role == y.role
           && x.unread == y.unread && x.total == y.total;
}

// Which smart views count every mail rather than the unread ones is fixed by the store; the
// sidebar only picks the colours.
std::optional<QColor> viewColor(SmartView view, const QColor &danger)
{
    switch (view) {
    case SmartView::important: return danger;
    case SmartView::customers: return kCustomersColor;
    default: return std::nullopt;
    }
}

bool countsUnread(FolderRole role)
{
    return role == FolderRole::inbox || role == FolderRole::other;
}

SidebarRow heading(const QString &key, const QString &text)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::heading;
    row.key = QStringLiteral("heading:") + key;
    row.label = text;
    return row;
}

// A row of an account's folder tree. An archive's rows name their owner: one archive may be
// listed under two accounts of one address. A parent known only from its children's paths is a
// name row that opens nothing.
SidebarRow folderRow(const FolderTreeEntry &entry, qint64 accountId, int baseLevel, const ListSource &source,
                     const QString &keySuffix = {})
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::nav;
    row.label = entry.label;
    row.level = std::clamp(baseLevel + entry.level, 0, kMaxLevel);
    if (entry.level >= 1)
        row.tooltip = entry.path;
    if (!entry.folder) {
        row.key = QStringLiteral("parent:%1:").arg(accountId) + entry.path + keySuffix;
        row.icon = folderRoleIcon(FolderRole::other);
        return row;
    }
    const MailFolder &folder = *entry.folder;
    row.key = QStringLiteral("folder:%1").arg(folder.id) + keySuffix;
    row.icon = folderRoleIcon(folder.role);
    row.count = countsUnread(folder.role) ? folder.unread : 0;
    row.selected = source.folder() && source.folder()->id == folder.id;
    row.target = ListSource::ofFolder(folder);
    return row;
}

} // namespace

bool SidebarRow::operator==(const SidebarRow &other) const
{
    return kind == other.kind && key == other.key && label == other.label && icon == other.icon && count == other.count
           && color == other.color && level == other.level && tooltip == other.tooltip && selected == other.selected
           && expanded == other.expanded && bold == other.bold && warning == other.warning && accountId == other.accountId
           && sameSource(target, other.target);
}

QString folderRoleIcon(FolderRole role)
{
    switch (role) {
    case FolderRole::inbox: return QStringLiteral("inbox");
    case FolderRole::sent: return QStringLiteral("send");
    case FolderRole::drafts: return QStringLiteral("edit-note");
    case FolderRole::junk: return QStringLiteral("report");
    case FolderRole::trash: return QStringLiteral("delete");
    case FolderRole::archive: return QStringLiteral("archive");
    case FolderRole::other: return QStringLiteral("folder");
    }
    return QStringLiteral("folder");
}

QList<Account> SidebarViewModel::archivesOf(const Account &owner, const QList<Account> &accounts)
{
    QList<Account> archives;
    if (owner.kind == AccountKind::local)
        return archives;
    const QString address = owner.email.toLower();
    for (const Account &account : accounts)
        if (account.kind == AccountKind::local && !account.ownerEmail.isEmpty() && account.ownerEmail == address)
            archives.append(account);
    return archives;
}

QList<Account> SidebarViewModel::topLevelAccounts(const QList<Account> &accounts)
{
    QSet<QString> owners;
    for (const Account &account : accounts)
        if (account.kind != AccountKind::local)
            owners.insert(account.email.toLower());
    QList<Account> top;
    for (const Account &account : accounts)
        if (account.kind != AccountKind::local || account.ownerEmail.isEmpty() || !owners.contains(account.ownerEmail))
            top.append(account);
    return top;
}

SidebarKeyStep SidebarViewModel::leftStep(const QList<SidebarRow> &rows, int row)
{
    if (row < 0 || row >= rows.size())
        return {};
    const SidebarRow &at = rows[row];
    if (at.kind == SidebarRow::Kind::account)
        return at.expanded ? SidebarKeyStep{-1, at.accountId} : SidebarKeyStep{};
    if (at.kind != SidebarRow::Kind::nav || !at.target || at.target->view())
        return {};
    // Up to the enclosing folder, or the account; an archive's folders belong to the account. A
    // parent that is no folder is passed over to the folder it lies in.
    bool crossedArchive = false;
    int level = at.level;
    for (int r = row - 1; r >= 0; --r) {
        const SidebarRow &up = rows[r];
        switch (up.kind) {
        case SidebarRow::Kind::account: return {r, std::nullopt};
        case SidebarRow::Kind::archive: crossedArchive = true; break;
        case SidebarRow::Kind::nav:
            if (crossedArchive || up.level >= level)
                break;
            if (up.clickable())
                return {r, std::nullopt};
            level = up.level;
            break;
        case SidebarRow::Kind::heading: return {};
        }
    }
    return {};
}

SidebarKeyStep SidebarViewModel::rightStep(const QList<SidebarRow> &rows, int row)
{
    if (row < 0 || row >= rows.size() || rows[row].kind != SidebarRow::Kind::account)
        return {};
    if (!rows[row].expanded)
        return {-1, rows[row].accountId};
    for (int r = row + 1; r < rows.size() && rows[r].kind != SidebarRow::Kind::account; ++r)
        if (rows[r].clickable())
            return {r, std::nullopt};
    return {};
}

void SidebarViewModel::toggle(qint64 accountId)
{
    if (!expanded_.remove(accountId))
        expanded_.insert(accountId);
}

void SidebarViewModel::reset()
{
    expanded_.clear();
    initialised_ = false;
}

void SidebarViewModel::expandAtFirstSight(const QList<Account> &accounts)
{
    if (initialised_ || accounts.isEmpty())
        return;
    initialised_ = true;
    if (accounts.size() > 3)
        return;
    for (const Account &account : accounts)
        if (account.id)
            expanded_.insert(*account.id);
}

QList<SidebarRow> SidebarViewModel::rows(const SidebarInput &input)
{
    expandAtFirstSight(input.accounts);
    QList<SidebarRow> rows;

    rows.append(heading(QStringLiteral("views"), QStringLiteral("Akıllı kutular")));
    for (SmartView view : kSmartViews) {
        SidebarRow row;
        row.kind = SidebarRow::Kind::nav;
        row.key = QStringLiteral("view:") + enumName(view);
        row.label = smartViewTitle(view);
        row.icon = smartViewIcon(view);
        row.count = input.viewCounts.value(view, 0);
        row.color = viewColor(view, input.dangerColor);
        row.selected = input.source.view() == view;
        row.target = ListSource::ofView(view);
        rows.append(row);
    }

    const QList<Account> top = topLevelAccounts(input.accounts);
    rows.append(heading(QStringLiteral("accounts"), QStringLiteral("Hesaplar (%1)").arg(top.size())));
    for (const Account &account : top) {
        const qint64 id = account.id.value_or(0);
        const QList<MailFolder> folders = input.foldersByAccount.value(id);
        qint64 unread = 0;
        for (const MailFolder &folder : folders)
            if (folder.role == FolderRole::inbox)
                unread += folder.unread;

        SidebarRow header;
        header.kind = SidebarRow::Kind::account;
        header.key = QStringLiteral("account:%1").arg(id);
        header.label = account.title();
        header.color = account.color();
        header.expanded = expanded_.contains(id);
        header.bold = unread > 0;
        header.count = header.expanded ? 0 : unread;
        if (input.reloginNeeded.contains(id))
            header.warning = QStringLiteral("Yeniden giriş gerekli");
        else
            header.warning = account.lastError;
        header.tooltip = header.warning;
        header.accountId = id;
        rows.append(header);
        if (!header.expanded)
            continue;

        for (const FolderTreeEntry &entry : folderTree(folders))
            rows.append(folderRow(entry, id, 0, input.source));
        for (const Account &archive : archivesOf(account, input.accounts)) {
            const qint64 archiveId = archive.id.value_or(0);
            SidebarRow archiveHeader;
            archiveHeader.kind = SidebarRow::Kind::archive;
            const QString underOwner = QStringLiteral(":under:%1").arg(id);
            archiveHeader.key = QStringLiteral("archive:%1").arg(archiveId) + underOwner;
            archiveHeader.label = QStringLiteral("Outlook arşivi");
            archiveHeader.icon = QStringLiteral("inventory");
            archiveHeader.level = 1;
            archiveHeader.tooltip = archiveTip(archive);
            rows.append(archiveHeader);
            for (const FolderTreeEntry &entry : folderTree(input.foldersByAccount.value(archiveId)))
                rows.append(folderRow(entry, archiveId, 1, input.source, underOwner));
        }
    }
    return rows;
}

SidebarInput SidebarViewModel::input(const QColor &dangerColor) const
{
    SidebarInput in;
    if (!state_)
        return in;
    in.accounts = state_->accounts().accounts();
    in.reloginNeeded = state_->accounts().reloginNeeded();
    in.foldersByAccount = state_->list().foldersByAccount();
    in.viewCounts = state_->list().viewCounts();
    in.source = state_->list().source();
    in.dangerColor = dangerColor;
    return in;
}

bool SidebarViewModel::click(const SidebarRow &row)
{
    if (row.target) {
        if (state_) {
            // Copied first: the selection rebuilds the rows, and with them this one.
            ListSource target = *row.target;
            fireAndForget(state_->list().selectSource(std::move(target)), QStringLiteral("liste"));
        }
        return false;
    }
    if (row.kind == SidebarRow::Kind::account && row.accountId) {
        toggle(*row.accountId);
        return true;
    }
    return false;
}
