/*
 * Keeps a snapshot of contacts and directory sections in step with the app state and the search
 * text. A change of people or accounts, or a new search, leads to reload(), which fixes the query
 * and the account list, hands a two-stage read to read_ and builds the next snapshot from the
 * reply. changed() is emitted only when that snapshot differs from the stored one. remove()
 * doesn't touch the snapshot itself; it only reports a failed deletion.
 */
#include "ui/contacts/contacts_view_model.h"

#include "core/failure.h"
#include "state/app_state.h"
#include "state/latest_read.h"
#include "ui/view_model.h"
#include "ui/window_services.h"

#include <QPointer>
#include <QStringList>
#include <algorithm>

namespace {

struct AddressBookRead {
    QList<Contact> contacts;
    QList<QList<DirectoryEntry>> directories;
};

bool directoryMatches(const DirectoryEntry &entry, const QString &query)
{
    // The query has to arrive in lower case, as reload() prepares it; an empty one matches every
    // entry.
    return query.isEmpty() || entry.first.contains(query) || entry.second.toLower().contains(query);
}

} // namespace

bool hasAddressBookAccount(const QList<Account> &accounts)
{
    return std::any_of(accounts.cbegin(), accounts.cend(), [](const Account &a) { return a.kind != AccountKind::local; });
}

ContactsViewModel::ContactsViewModel(AppState &state, WindowServices &services, QObject *parent)
    : QObject(parent), state_(state), services_(services), read_(new LatestRead(std::chrono::milliseconds(0), this))
{
    listenTo(state_, kAspects, this, [this](StateAspects) { reload(); });
    reload();
}

void ContactsViewModel::setSearch(const QString &text)
{
    if (text == search_)
        return;
    // The text is kept untrimmed, so going from "ab" to "ab " reads again, but the query is the
    // same and an equal result emits nothing.
    search_ = text;
    reload();
}

QString ContactsViewModel::secondLine(const Contact &c)
{
    QStringList parts;
    for (const QString &part : {c.email, c.company, c.title, c.phone, c.mobile}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" · "));
}

void ContactsViewModel::reload()
{
    const QString query = search_.trimmed().toLower();
    QList<Account> directoryAccounts;
    for (const Account &a : state_.accounts().accounts()) {
        // The id is dereferenced below, for the read and again for the sections, so an account
        // without one must not get in.
        if (a.kind == AccountKind::api && a.id)
            directoryAccounts << a;
    }
    // Same order as directoryAccounts: the reply is matched to its account by position.
    QList<qint64> ids;
    for (const Account &a : directoryAccounts)
        ids << *a.id;
    const QPointer<AppState> state = &state_;
    const bool newEnabled = hasAddressBookAccount(state_.accounts().accounts());
    read_->request<AddressBookRead>(
        [state, query, ids](LatestRead::Ticket ticket) -> QCoro::Task<AddressBookRead> {
            AddressBookRead out;
            auto contacts = state->lookups().contacts(query, ticket);
            out.contacts = co_await std::move(contacts);
            // The window (and its state) may have closed while the first read was out.
            if (!state || ticket.stale())
                co_return out;
            auto directories = state->lookups().directories(ids, ticket);
            out.directories = co_await std::move(directories);
            co_return out;
        },
        [this, query, directoryAccounts, newEnabled](AddressBookRead read) {
            ContactsSnapshot next;
            next.loaded = true;
            next.contacts = std::move(read.contacts);
            next.newEnabled = newEnabled;
            next.hasDirectory = !directoryAccounts.isEmpty();
            for (qsizetype i = 0; i < directoryAccounts.size(); ++i) {
                const Account &a = directoryAccounts.at(i);
                DirectorySection section{*a.id, QStringLiteral("@") + a.domain(), a.color(), {}};
                // value(i) gives an empty list for a missing index, so the account still gets its
                // section, without people.
                for (const DirectoryEntry &entry : read.directories.value(i)) {
                    if (directoryMatches(entry, query))
                        section.people << entry;
                }
                next.sections << section;
            }
            // The first reply gets past this even with no contacts, because loaded goes from false
            // to true.
            if (next == snapshot_)
                return;
            snapshot_ = std::move(next);
            Q_EMIT changed();
        });
}

QCoro::Task<> ContactsViewModel::remove(Contact contact)
{
    // This object may be gone when the deletion ends, so self is tested after the await and
    // services is fetched before it.
    QPointer<ContactsViewModel> self(this);
    WindowServices *services = &services_;
    QString failure;
    try {
        auto deleting = state_.people().deleteContact(std::move(contact));
        co_await std::move(deleting);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (!failure.isEmpty() && self)
        services->showNotice(QStringLiteral("Silinemedi: ") + failure);
}
