#pragma once
#include "core/export.h"
#include "model/account.h"
#include "model/mail_folder.h"
#include "state/list_source.h"
#include "state/state_aspects.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

class AppState;

// What the sidebar's list is computed from: the state's accounts, folders, counts and source,
// and the colour of the important view (the theme's, so the computation stays free of widgets).
struct TOLVI_EXPORT SidebarInput {
    QList<Account> accounts;
    QSet<qint64> reloginNeeded;
    QMap<qint64, QList<MailFolder>> foldersByAccount;
    QMap<SmartView, int> viewCounts;
    ListSource source;
    QColor dangerColor;
};

// One row of the sidebar's list.
struct TOLVI_EXPORT SidebarRow {
    enum class Kind { heading, nav, account, archive };

    Kind kind = Kind::heading;
    QString key;   // unique in the list, stable across rebuilds
    QString label; // heading text, row label, account title, archive heading
    QString icon;  // glyph name; empty for headings and account headers
    qint64 count = 0;             // shown when above 0
    std::optional<QColor> color;  // icon and count colour of a nav row; the dot of an account
    int level = 0;                // nav rows: 0..4
    std::optional<QString> tooltip;
    bool selected = false;
    // Account headers.
    bool expanded = false;
    bool bold = false;               // unread mail in the inbox
    std::optional<QString> warning;  // the sign-in or sync problem
    // What a click does: a smart view or a folder to show, or an account to expand or fold.
    std::optional<ListSource> target;
    std::optional<qint64> accountId;

    bool clickable() const { return target.has_value() || kind == Kind::account; }
    bool operator==(const SidebarRow &other) const;
};

// What Left or Right does on a row of the sidebar: fold or unfold an account, or move the
// cursor to another row; neither when row is -1 and toggle is empty.
struct TOLVI_EXPORT SidebarKeyStep {
    int row = -1;
    std::optional<qint64> toggle;
    bool operator==(const SidebarKeyStep &other) const = default;
};

// The sidebar's rows from the state, and the one thing the sidebar keeps of its own: which
// accounts are expanded. The first build that sees accounts expands all of them when there are
// three or fewer; accounts added later start collapsed. Made without a state, it computes rows
// from the input it is given (the tables of the tests).
class TOLVI_EXPORT SidebarViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::accounts | StateAspect::folders | StateAspect::counts | StateAspect::list;

    SidebarViewModel() = default;
    explicit SidebarViewModel(AppState &state) : state_(&state) {}

    // What the rows are computed from, read from the state; dangerColor is the theme's.
    SidebarInput input(const QColor &dangerColor) const;
    // The rows of the list: the one region the sidebar's model shows.
    QList<SidebarRow> snapshot(const QColor &dangerColor) { return rows(input(dangerColor)); }
    QList<SidebarRow> rows(const SidebarInput &input);

    // A click on a row: its smart view or folder is shown, an account expands or folds; whether
    // the rows changed by it without a notification of the state (a fold).
    bool click(const SidebarRow &row);

    void toggle(qint64 accountId);
    bool isExpanded(qint64 accountId) const { return expanded_.contains(accountId); }
    bool initialised() const { return initialised_; }
    // Forgets the expanded accounts: the next build runs the first-time rule again.
    void reset();

    // Left: an expanded account folds; a folder goes to the folder it lies in, or to its
    // account (also from an archive's folders). Right: a folded account unfolds, an unfolded
    // one goes to its first folder.
    static SidebarKeyStep leftStep(const QList<SidebarRow> &rows, int row);
    static SidebarKeyStep rightStep(const QList<SidebarRow> &rows, int row);

    // The accounts listed on their own, in the order given: all but the archives of an account
    // of another kind.
    static QList<Account> topLevelAccounts(const QList<Account> &accounts);
    // The local archives imported from that account, in the order given.
    static QList<Account> archivesOf(const Account &owner, const QList<Account> &accounts);

private:
    void expandAtFirstSight(const QList<Account> &accounts);

    AppState *state_ = nullptr;

    QSet<qint64> expanded_;
    bool initialised_ = false;
};

// The glyph of a folder role.
TOLVI_EXPORT QString folderRoleIcon(FolderRole role);
