// Search: the local full-text search at once on every change, the service's search after a
// pause in typing; an answer for an older text is dropped.
#include "state/app_state.h"

#include "api/api_backend.h"
#include "core/redact.h"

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

void AppState::setSearch(QString text)
{
    search_ = text;
    checked_.clear();
    serverHits_.clear();
    reloadList(false);
    searchTimer_.reset(); // a pending server search of the older text never starts
    searchGen_ += 1;
    const int generation = searchGen_;
    serverSearching_ = false;
    const QString trimmed = text.trimmed();
    if (trimmed.size() >= kMinServerQuery) {
        searchTimer_ = std::make_unique<QTimer>();
        searchTimer_->setSingleShot(true);
        connect(searchTimer_.get(), &QTimer::timeout, this, [this, trimmed, generation] {
            fireAndForget(serverSearch(trimmed, generation), QStringLiteral("sunucu araması"));
        });
        searchTimer_->start(options_.timings.searchPause);
    }
    mark(Aspect::search | Aspect::checks);
    notify();
}

QCoro::Task<> AppState::serverSearch(QString text, int generation)
{
    if (disposed_)
        co_return;
    QList<Account> targets;
    for (const Account &account : std::as_const(accounts_))
        if (account.kind == AccountKind::api && account.enabled && account.id && !reloginNeeded_.contains(*account.id))
            targets << account;
    if (targets.isEmpty())
        co_return;
    const AliveToken::Guard guard = alive_.guard();
    serverSearching_ = true;
    mark(Aspect::search);
    notify();

    std::vector<QCoro::Task<QList<qint64>>> asks; // all at once
    for (const Account &account : std::as_const(targets))
        asks.push_back(searchAccount(apiBackend_.get(), account, text));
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
    reloadList();
    mark(Aspect::search);
    notify();
}
