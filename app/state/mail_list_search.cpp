// The search of the message list: the local full-text search at once on every change, on the
// store's reader, the service's search after a pause in typing; an answer for an older text is
// dropped.
#include "state/mail_list_state.h"

#include "api/api_backend.h"
#include "core/async.h"
#include "core/redact.h"
#include "state/list_rows.h"
#include "state/state_context.h"
#include "store/app_db.h"
#include "store/store_reader.h"

#include <QDebug>
#include <QTimer>
#include <vector>

namespace {

constexpr int kMinServerQuery = 2;

// The local ids of the service's hits for one account; a failure is printed and gives none.
QCoro::Task<QList<qint64>> searchAccount(ApiBackend *backend, Account account, QString text)
{
    QList<qint64> ids;
    try {
        ids = co_await backend->searchServer(account, text);
    } catch (const std::exception &e) {
        qDebug().noquote() << redactSecrets(QStringLiteral("sunucu araması (") + account.email + QStringLiteral("): ") +
                                            failureText(e));
    }
    co_return ids;
}

} // namespace

void MailListState::setSearch(QString text)
{
    search_ = text;
    forgetChecks();
    serverHits_.clear();
    // The open mail closes at once; the list of the new text, the plain one for an emptied
    // field, comes from the store's reader (a newer reload on the window shows meanwhile).
    listChanged_ = ++reloads_;
    selected_.reset();
    ctx_.mark(StateAspect::selection);
    readSearchList();
    pendingSearch_.reset(); // a pending server search of the older text never starts
    searchGen_ += 1;
    const int generation = searchGen_;
    serverSearching_ = false;
    const QString trimmed = text.trimmed();
    if (trimmed.size() >= kMinServerQuery) {
        pendingSearch_ = std::make_unique<QObject>();
        const auto search = [this, trimmed, generation] {
            fireAndForget(serverSearch(trimmed, generation), QStringLiteral("sunucu araması"));
        };
        QTimer::singleShot(ctx_.timings().searchPause, Qt::CoarseTimer, pendingSearch_.get(), search);
    }
    ctx_.mark(StateAspect::search | StateAspect::checks);
    ctx_.notify();
}

void MailListState::readSearchList()
{
    ListMailsOptions query = listQuery();
    query.extraIds = QList<qint64>(serverHits_.cbegin(), serverHits_.cend());
    const QString text = search_;
    const ListSource source = askedSource();
    // Both run while the read is this part's: the timer and the answer go with listRead_.
    listRead_.request<std::optional<QList<MailItem>>>(
        [this, text, query](LatestRead::Ticket ticket) { return searchList(text, query, ticket); },
        [this, text, source](std::optional<QList<MailItem>> found) {
            if (ctx_.disposed())
                return;
            if (!found) {
                // The read failed and the older rows stay: a check-all waiting for it ends.
                checkAllOnAnswer_ = false;
                return;
            }
            replaceListRows(mails_, std::move(*found));
            source_ = source; // a switch asked before the text shows with its rows
            nextSource_.reset();
            firstPending_ = false;
            const bool newText = shownSearch_ != text;
            shownSearch_ = text;
            checksForNewRows(newText);
            ctx_.mark(StateAspect::list);
            ctx_.notify();
        });
}

QCoro::Task<std::optional<QList<MailItem>>> MailListState::searchList(QString text, ListMailsOptions query,
                                                                      LatestRead::Ticket ticket)
{
    if (ctx_.disposed())
        co_return std::nullopt;
    const AliveToken::Guard guard = ctx_.guard();
    std::optional<QList<MailItem>> found;
    std::exception_ptr failure;
    try {
        auto read = ctx_.reader().run([text, query, ticket](AppDb &db) -> std::optional<QList<MailItem>> {
            if (ticket.stale())
                return std::nullopt;
            return db.listMails(text, query);
        });
        found = co_await std::move(read);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!live(guard))
        co_return std::nullopt;
    // The list stays as it was; the failure shows in the error bar.
    if (failure && !ticket.stale())
        ctx_.handleError(std::nullopt, failure);
    co_return found;
}

void MailListState::cancelServerSearch()
{
    pendingSearch_.reset();
    // A search already asking the service finds a newer generation and drops its answer.
    searchGen_ += 1;
    serverSearching_ = false;
    ctx_.mark(StateAspect::search);
}

QCoro::Task<> MailListState::serverSearch(QString text, int generation)
{
    if (ctx_.disposed())
        co_return;
    const QSet<qint64> &waiting = ctx_.roster().reloginNeeded();
    QList<Account> targets;
    for (const Account &account : ctx_.roster().accounts())
        if (account.kind == AccountKind::api && account.enabled && account.id && !waiting.contains(*account.id))
            targets << account;
    if (targets.isEmpty())
        co_return;
    const AliveToken::Guard guard = ctx_.guard();
    serverSearching_ = true;
    ctx_.mark(StateAspect::search);
    ctx_.notify();

    std::vector<QCoro::Task<QList<qint64>>> asks; // all at once
    for (const Account &account : std::as_const(targets))
        asks.push_back(searchAccount(&ctx_.services().apiBackend(), account, text));
    QSet<qint64> hits;
    for (QCoro::Task<QList<qint64>> &ask : asks) {
        const QList<qint64> ids = co_await std::move(ask);
        for (qint64 id : ids)
            hits.insert(id);
    }
    if (!live(guard) || searchGen_ != generation)
        co_return;
    serverHits_ = std::move(hits);
    serverSearching_ = false;
    QCoro::Task<> listed = reloadList();
    co_await std::move(listed);
    if (!live(guard))
        co_return;
    ctx_.mark(StateAspect::search);
    ctx_.notify();
}
