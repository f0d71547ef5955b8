/*
 * Holds the state of one contact being edited and turns it into a contact to store. The
 * constructor picks the address book and fills the texts; after that the setters replace the
 * snapshot through set(), which signals only real changes. save() builds the contact with
 * contact(), marks the snapshot as saving, waits for the store and puts a failure back into the
 * snapshot.
 */
#include "ui/contacts/contact_editor_view_model.h"

#include "core/failure.h"
#include "state/app_state.h"

#include <QPointer>
#include <algorithm>
#include <QRegularExpression>

const QStringList ContactEditorViewModel::kFieldKeys{QStringLiteral("name"),  QStringLiteral("email"),  QStringLiteral("company"),
                                                 QStringLiteral("title"), QStringLiteral("phone"),  QStringLiteral("mobile"),
                                                 QStringLiteral("notes")};

ContactEditorViewModel::ContactEditorViewModel(AppState &state, std::optional<Contact> initial, QObject *parent)
    : QObject(parent), state_(state), initial_(std::move(initial))
{
    const QList<Account> &accounts = state_.accounts().accounts();
    ContactEditorSnapshot s;
    s.title = initial_ && initial_->id ? QStringLiteral("Kişiyi düzenle") : QStringLiteral("Yeni kişi");
    // Counts local archives too, though the loop below leaves them out of the choices: one archive
    // and one mail account show the box with a single entry.
    s.showAccounts = accounts.size() > 1;
    std::optional<qint64> firstBook;
    for (const Account &a : accounts) {
        if (a.kind == AccountKind::local || !a.id)
            continue;
        s.accounts << EditorAccountChoice{*a.id, a.email};
        if (!firstBook)
            firstBook = *a.id;
    }
    if (initial_) {
        s.accountId = initial_->accountId;
        // A local archive keeps no address book: a sender of an archived mail goes to the
        // first account that keeps one.
        const bool local = std::any_of(accounts.cbegin(), accounts.cend(), [&](const Account &a) {
            return a.id == initial_->accountId && a.kind == AccountKind::local;
        });
        if (local && firstBook)
            s.accountId = *firstBook;
    } else if (firstBook) {
        s.accountId = *firstBook;
    } else if (!accounts.isEmpty() && accounts.first().id) {
        // With no address book at all the first account is taken, whatever its kind; with no
        // usable account the id stays 0.
        s.accountId = *accounts.first().id;
    }
    s.favorite = initial_ && initial_->favorite;
    snapshot_ = s;
    if (initial_) {
        const Contact &c = *initial_;
        // These keys must match those used by contact() and the form, because text() returns an
        // empty string for an unknown key instead of failing.
        texts_ = {{QStringLiteral("name"), c.name},       {QStringLiteral("email"), c.email},   {QStringLiteral("company"), c.company},
                  {QStringLiteral("title"), c.title},     {QStringLiteral("phone"), c.phone},   {QStringLiteral("mobile"), c.mobile},
                  {QStringLiteral("notes"), c.notes}};
    }
}

void ContactEditorViewModel::set(ContactEditorSnapshot next)
{
    // Stops echoes: a widget that reports back the value it was just given ends here without
    // another signal.
    if (next == snapshot_)
        return;
    snapshot_ = std::move(next);
    Q_EMIT changed();
}

void ContactEditorViewModel::setAccount(qint64 id)
{
    ContactEditorSnapshot next = snapshot_;
    next.accountId = id;
    set(next);
}

void ContactEditorViewModel::setFavorite(bool favorite)
{
    ContactEditorSnapshot next = snapshot_;
    next.favorite = favorite;
    set(next);
}

std::optional<Contact> ContactEditorViewModel::contact() const
{
    static const QRegularExpression plausible(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString address = text(QStringLiteral("email")).trimmed().toLower();
    if (!plausible.match(address).hasMatch())
        return std::nullopt;
    Contact c;
    c.accountId = snapshot_.accountId;
    // Compared with the initial account at each call, so choosing another account drops both ids
    // and choosing the first one again brings them back.
    if (initial_ && initial_->accountId == snapshot_.accountId) {
        c.id = initial_->id;
        c.remoteId = initial_->remoteId;
    }
    c.name = text(QStringLiteral("name")).trimmed();
    c.email = address;
    c.company = text(QStringLiteral("company")).trimmed();
    c.title = text(QStringLiteral("title")).trimmed();
    c.phone = text(QStringLiteral("phone")).trimmed();
    c.mobile = text(QStringLiteral("mobile")).trimmed();
    c.notes = text(QStringLiteral("notes")).trimmed();
    c.favorite = snapshot_.favorite;
    return c;
}

QCoro::Task<bool> ContactEditorViewModel::save()
{
    if (snapshot_.saving)
        co_return false;
    // Taken before the wait, so what is typed while saving does not change the contact being
    // stored.
    const std::optional<Contact> c = contact();
    ContactEditorSnapshot next = snapshot_;
    if (!c) {
        next.error = kInvalidAddress;
        set(next);
        co_return false;
    }
    next.saving = true;
    next.error.clear();
    set(next);
    QPointer<ContactEditorViewModel> self(this);
    QString failure;
    try {
        auto saving = state_.people().saveContact(*c);
        co_await std::move(saving);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    // The model can be destroyed during the wait; from here on only locals may be used unless self
    // is still set.
    if (!self)
        co_return failure.isEmpty();
    if (failure.isEmpty())
        co_return true;
    // Read afresh, because the account or the favourite may have changed during the wait and the
    // older copy would undo that.
    next = self->snapshot_;
    next.saving = false;
    next.error = failure;
    self->set(next);
    co_return false;
}
