#include "state/mail_list_state.h"

#include "state/list_rows.h"
#include "state/state_context.h"
#include "store/app_db.h"
#include "store/store_reader.h"

#include <utility>

// What a reload asks for: the accounts with their folders and the counts (unless the list
// alone), the plain list (none during a search) and the open mail again (kept, when one was open).
struct MailListState::ReloadAsk {
    bool whole = true;
    bool keepSelection = true;
    std::optional<qint64> keptId;
    std::optional<ListMailsOptions> plain;
};

// What a reload read, on the window's connection or on the store's reader.
struct MailListState::Reread {
    std::optional<QList<Account>> accounts; // with the folders and counts; none for the list alone
    QMap<qint64, QList<MailFolder>> folders;
    QMap<SmartView, int> viewCounts;
    std::optional<QList<MailItem>> mails; // the plain list; none during a search
    std::optional<MailItem> selected;     // the open mail read again, when it is kept and stored
};

MailListState::MailListState(StateContext &context) : StatePart(context) {}

MailListState::~MailListState() = default;

bool MailListState::loadingBody() const
{
    return loadingFor_ && selected_ && selected_->id == *loadingFor_;
}

ListMailsOptions MailListState::listQuery() const
{
    ListMailsOptions query;
    query.view = source_.view();
    if (source_.folder())
        query.folderId = source_.folder()->id;
    return query;
}

MailListState::ReloadAsk MailListState::reloadAsk(bool whole, bool keepSelection) const
{
    ReloadAsk ask;
    ask.whole = whole;
    ask.keepSelection = keepSelection;
    if (keepSelection && selected_)
        ask.keptId = selected_->id;
    if (search_.isEmpty())
        ask.plain = listQuery();
    return ask;
}

MailListState::Reread MailListState::readReload(AppDb &db, const ReloadAsk &ask)
{
    Reread r;
    if (ask.whole) {
        r.accounts = db.accounts();
        for (const Account &account : std::as_const(*r.accounts))
            r.folders.insert(*account.id, db.folders(*account.id));
        r.viewCounts = db.viewCounts();
    }
    if (ask.keptId)
        r.selected = db.mail(*ask.keptId);
    if (ask.plain)
        r.mails = db.listMails(QString(), *ask.plain);
    return r;
}

void MailListState::applyReload(Reread found, const ReloadAsk &ask)
{
    if (found.accounts) {
        ctx_.roster().reload(std::move(*found.accounts));
        foldersByAccount_ = std::move(found.folders);
        viewCounts_ = std::move(found.viewCounts);
        ctx_.mark(StateAspect::folders | StateAspect::counts);
    }
    // The open mail, when it is still the one that was open; one closed or opened meanwhile
    // stays as it is now.
    if (!ask.keepSelection)
        selected_.reset();
    else if (selected_ && ask.keptId && selected_->id == *ask.keptId)
        selected_ = std::move(found.selected);
    ctx_.mark(StateAspect::selection);
    if (!found.mails) {
        // During a search its rows come from the reader as ever (a change of the search text
        // meanwhile read the list again, and an answer older than that is dropped).
        readSearchList();
        return;
    }
    showPlainList(std::move(*found.mails));
}

void MailListState::reload(bool keepSelection)
{
    shownReload_ = ++reloads_;
    const ReloadAsk ask = reloadAsk(true, keepSelection);
    applyReload(readReload(ctx_.db(), ask), ask);
}

void MailListState::reloadList(bool keepSelection)
{
    shownReload_ = ++reloads_;
    const ReloadAsk ask = reloadAsk(false, keepSelection);
    applyReload(readReload(ctx_.db(), ask), ask);
}

QCoro::Task<> MailListState::reloadOffLoop(bool keepSelection)
{
    const quint64 number = ++reloads_;
    const AliveToken::Guard guard = ctx_.guard();
    const ReloadAsk ask = reloadAsk(true, keepSelection);
    std::optional<Reread> found;
    try {
        auto read = ctx_.reader().run([ask](AppDb &db) { return readReload(db, ask); });
        found = co_await std::move(read);
    } catch (...) {
    }
    if (!live(guard) || number < shownReload_)
        co_return;
    if (!found) {
        // What the window's own reads give, failure included, as before.
        reload(keepSelection);
        co_return;
    }
    shownReload_ = number;
    applyReload(std::move(*found), ask);
}

QCoro::Task<> MailListState::readFirst()
{
    ctx_.roster().reload();
    ctx_.mark(StateAspect::accounts);
    firstPending_ = true;
    QCoro::Task<> read = reloadOffLoop(false);
    co_await std::move(read);
}

void MailListState::showPlainList(QList<MailItem> mails)
{
    firstPending_ = false;
    listRead_.cancel();
    checkAllOnAnswer_ = false;
    replaceListRows(mails_, std::move(mails));
    shownSearch_.clear();
    ctx_.mark(StateAspect::list);
}

QCoro::Task<> MailListState::refresh()
{
    const AliveToken::Guard guard = ctx_.guard();
    QCoro::Task<> reloaded = reloadOffLoop();
    co_await std::move(reloaded);
    if (live(guard))
        ctx_.notify();
}

void MailListState::selectSource(ListSource source)
{
    source_ = std::move(source);
    search_.clear();
    checked_.clear();
    cancelServerSearch();
    reloadList(false);
    ctx_.mark(StateAspect::search | StateAspect::checks);
    ctx_.notify();
}

void MailListState::leaveFolderOf(qint64 accountId)
{
    if (!source_.isFolderOf(accountId))
        return;
    source_ = ListSource();
    ctx_.mark(StateAspect::list);
}

// ---- The open mail

void MailListState::open(MailItem mail)
{
    // The list's rows carry no body; the open mail is read whole from the store, or taken as
    // given when it is not stored.
    std::optional<MailItem> stored = ctx_.db().mail(mail.id);
    selected_ = stored ? std::move(*stored) : std::move(mail);
    ctx_.mark(StateAspect::selection);
}

void MailListState::openPending(MailItem mail)
{
    mail.hasBody = false;
    loadingFor_ = mail.id;
    selected_ = std::move(mail);
    ctx_.mark(StateAspect::selection);
}

void MailListState::startLoading(qint64 mailId)
{
    loadingFor_ = mailId;
    ctx_.mark(StateAspect::selection);
}

void MailListState::endLoading(qint64 mailId, const std::optional<MailItem> &loaded)
{
    // Another mail opened meanwhile stays open; this body only replaces this mail.
    if (loaded && selected_ && selected_->id == mailId)
        selected_ = *loaded;
    if (loadingFor_ == mailId)
        loadingFor_.reset();
    ctx_.mark(StateAspect::selection);
}

void MailListState::closeIfOpen(qint64 mailId)
{
    if (!selected_ || selected_->id != mailId)
        return;
    selected_.reset();
    ctx_.mark(StateAspect::selection);
}

// ---- Bulk checks

void MailListState::toggleCheck(const MailItem &mail)
{
    if (!checked_.remove(mail.id))
        checked_.insert(mail.id);
    ctx_.mark(StateAspect::checks);
    ctx_.notify();
}

void MailListState::checkAll()
{
    if (rowsOfOlderText()) {
        checkAllOnAnswer_ = true;
        return;
    }
    QSet<qint64> ids;
    for (const MailItem &mail : std::as_const(mails_))
        ids.insert(mail.id);
    checked_ = std::move(ids);
    ctx_.mark(StateAspect::checks);
    ctx_.notify();
}

void MailListState::clearChecks()
{
    if (checked_.isEmpty() && !checkAllOnAnswer_)
        return;
    forgetChecks();
    ctx_.notify();
}

bool MailListState::rowsOfOlderText() const
{
    // An emptied field's plain list comes from the reader too: until then the rows are the
    // older text's.
    return shownSearch_ != search_;
}

void MailListState::checksForNewRows(bool newText)
{
    if (!newText && !checkAllOnAnswer_)
        return;
    QSet<qint64> listed;
    for (const MailItem &mail : std::as_const(mails_))
        listed.insert(mail.id);
    if (checkAllOnAnswer_)
        checked_ = std::move(listed);
    else
        checked_.intersect(listed);
    checkAllOnAnswer_ = false;
    ctx_.mark(StateAspect::checks);
}

void MailListState::forgetChecks()
{
    checkAllOnAnswer_ = false;
    checked_.clear();
    ctx_.mark(StateAspect::checks);
}

QList<MailItem> MailListState::checkedMails() const
{
    QList<MailItem> result;
    for (const MailItem &mail : mails_)
        if (checked_.contains(mail.id))
            result << mail;
    return result;
}
