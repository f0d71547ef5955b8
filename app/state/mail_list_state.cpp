#include "state/mail_list_state.h"

#include "state/list_rows.h"
#include "state/state_context.h"
#include "store/app_db.h"
#include "store/store_reader.h"

#include <chrono>
#include <qcoro/qcorotimer.h>
#include <utility>

// What a reload asks for: the accounts with their folders and the counts (unless the list
// alone), the plain list of a source (none during a search), the open mail again (kept, when one
// was open) or its close; its number among the reloads.
struct MailListState::ReloadAsk {
    quint64 number = 0;
    bool whole = true;
    bool keepSelection = true;
    std::optional<qint64> openId; // the mail open when it was asked
    ListSource source;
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
    const ListSource &source = askedSource();
    ListMailsOptions query;
    query.view = source.view();
    if (source.folder())
        query.folderId = source.folder()->id;
    return query;
}

MailListState::ReloadAsk MailListState::reloadAsk(bool whole, bool keepSelection)
{
    ReloadAsk ask;
    ask.number = ++reloads_;
    ask.whole = whole;
    ask.keepSelection = keepSelection;
    if (selected_)
        ask.openId = selected_->id;
    ask.source = askedSource();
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
    if (ask.keepSelection && ask.openId)
        r.selected = db.mail(*ask.openId);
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
    // The list was asked for another source or text since (a switch, a search): the read
    // asked for that shows the list and the open mail.
    if (ask.number < listChanged_)
        return;
    shownReload_ = ask.number;
    // The mail that was open, read again or closed; one opened meanwhile stays as it is now.
    if (selected_ && ask.openId && selected_->id == *ask.openId) {
        if (ask.keepSelection)
            selected_ = std::move(found.selected);
        else
            selected_.reset();
    }
    ctx_.mark(StateAspect::selection);
    if (!found.mails) {
        // During a search its rows come from the reader as ever (a change of the search text
        // meanwhile read the list again, and an answer older than that is dropped).
        readSearchList();
        return;
    }
    source_ = ask.source;
    nextSource_.reset();
    showPlainList(std::move(*found.mails));
}

void MailListState::readNow(bool whole, bool keepSelection)
{
    const ReloadAsk ask = reloadAsk(whole, keepSelection);
    applyReload(readReload(ctx_.db(), ask), ask);
}

QCoro::Task<> MailListState::readOffLoop(bool whole, bool keepSelection)
{
    const AliveToken::Guard guard = ctx_.guard();
    const ReloadAsk ask = reloadAsk(whole, keepSelection);
    std::optional<Reread> found;
    try {
        auto read = ctx_.reader().run([ask](AppDb &db) { return readReload(db, ask); });
        // An answer that came before this call returned is shown in a turn of its own too, so
        // the caller's turn always ends with what was shown before.
        const bool answered = read.isReady();
        found = co_await std::move(read);
        if (answered) {
            auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await std::move(turn);
        }
    } catch (...) {
    }
    if (!live(guard) || ask.number < shownReload_)
        co_return;
    if (!found) {
        // What the window's own reads give, failure included, as before.
        readNow(whole, keepSelection);
        co_return;
    }
    applyReload(std::move(*found), ask);
}

void MailListState::reload(bool keepSelection)
{
    readNow(true, keepSelection);
}

QCoro::Task<> MailListState::reloadList(bool keepSelection)
{
    // During a search the list is the search's, asked at once; the open mail stays as it is.
    if (!search_.isEmpty()) {
        if (!keepSelection && selected_) {
            selected_.reset();
            ctx_.mark(StateAspect::selection);
        }
        readSearchList();
        co_return;
    }
    QCoro::Task<> read = readOffLoop(false, keepSelection);
    co_await std::move(read);
}

QCoro::Task<> MailListState::reloadOffLoop(bool keepSelection)
{
    return readOffLoop(true, keepSelection);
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
    replaceListRows(mails_, std::move(mails));
    shownSearch_.clear();
    checksForNewRows(false); // a check-all asked while the switch's rows were coming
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

QCoro::Task<> MailListState::selectSource(ListSource source)
{
    nextSource_ = std::move(source);
    listChanged_ = ++reloads_;
    search_.clear();
    forgetChecks();
    cancelServerSearch();
    listRead_.cancel(); // a search's answer on its way is the old source's
    ctx_.mark(StateAspect::search);
    // Notified with the answer: the field, the source and its rows change together.
    const AliveToken::Guard guard = ctx_.guard();
    QCoro::Task<> read = readOffLoop(false, false);
    co_await std::move(read);
    if (live(guard))
        ctx_.notify();
}

void MailListState::leaveFolderOf(qint64 accountId)
{
    if (nextSource_ && nextSource_->isFolderOf(accountId)) {
        nextSource_ = ListSource();
        listChanged_ = ++reloads_;
    }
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
    // An emptied field's plain list and a new source's come from the reader too: until then
    // the rows are the older text's or source's.
    return shownSearch_ != search_ || nextSource_;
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
