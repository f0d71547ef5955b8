// Contacts and signatures (on our service first for its accounts), address suggestions, sender
// rules and corrections of the classification by hand.
#include "state/app_state.h"

#include "ai/classifier.h"
#include "api/api_backend.h"
#include "core/json.h"

namespace {

// The client gives the "id" of the service's answer alone (null when it had none).
std::optional<qint64> answerId(const Json &id)
{
    if (id.is_null())
        return std::nullopt;
    return json::toInt64(id);
}

} // namespace

// For a service account the service is asked first, and an exception there leaves the local store
// untouched. The id it answers with goes into the item before the local write, so that a later
// delete can find the remote copy.
QCoro::Task<SignatureItem> AppState::saveSignature(SignatureItem item)
{
    const Account account = knownAccount(item.accountId);
    const AliveToken::Guard guard = alive_.guard();
    if (account.kind == AccountKind::api) {
        const QString token = co_await apiBackend_->token(account);
        const Json answer = co_await apiBackend_->api().saveSignature(token, item, item.remoteId);
        item.remoteId = answerId(answer);
    }
    // The service may already hold the signature here; the caller still gets the item with its
    // remote id, but nothing is written locally.
    if (!live(guard))
        co_return item;
    db_->saveSignature(item);
    mark(Aspect::people);
    notify();
    co_return item;
}

QCoro::Task<> AppState::deleteSignature(SignatureItem item)
{
    const Account account = knownAccount(item.accountId);
    const AliveToken::Guard guard = alive_.guard();
    // A signature without a remote id is unknown to the service, so only the local row is deleted.
    if (account.kind == AccountKind::api && item.remoteId) {
        const QString token = co_await apiBackend_->token(account);
        co_await apiBackend_->api().deleteSignature(token, *item.remoteId);
    }
    if (!live(guard))
        co_return;
    if (item.id)
        db_->deleteSignature(*item.id);
    mark(Aspect::people);
    notify();
}

// Same order as saveSignature: service first, then the store, so a refused save changes nothing
// locally.
QCoro::Task<Contact> AppState::saveContact(Contact contact)
{
    const Account account = knownAccount(contact.accountId);
    const AliveToken::Guard guard = alive_.guard();
    if (account.kind == AccountKind::api) {
        const QString token = co_await apiBackend_->token(account);
        const Json answer = co_await apiBackend_->api().saveContact(token, contact, contact.remoteId);
        contact.remoteId = answerId(answer);
    }
    if (!live(guard))
        co_return contact;
    // The returned contact carries the id of its local row, whether that row was added or updated.
    contact.id = db_->upsertContact(contact);
    mark(Aspect::people);
    notify();
    co_return contact;
}

QCoro::Task<> AppState::deleteContact(Contact contact)
{
    const Account account = knownAccount(contact.accountId);
    const AliveToken::Guard guard = alive_.guard();
    if (account.kind == AccountKind::api && contact.remoteId) {
        const QString token = co_await apiBackend_->token(account);
        co_await apiBackend_->api().deleteContact(token, *contact.remoteId);
    }
    if (!live(guard))
        co_return;
    // A contact that was never stored has no id; the notification still goes out.
    if (contact.id)
        db_->deleteContact(*contact.id);
    mark(Aspect::people);
    notify();
}

QList<DirectoryEntry> AppState::suggest(const QString &query)
{
    return db_->suggestAddresses(query);
}

QCoro::Task<> AppState::markSender(MailItem mail, RuleKind kind, bool wholeDomain)
{
    const AliveToken::Guard guard = alive_.guard();
    // The leading "@" sets a pattern for a whole domain apart from one for a single full address.
    const QString pattern = wholeDomain ? QStringLiteral("@") + mail.fromDomain() : mail.fromEmail;
    setStatus(QStringLiteral("Kural uygulanıyor…"));
    notify();
    co_await classifier_->applySenderRule(pattern, kind);
    if (!live(guard))
        co_return;
    setStatus(QString());
    reload();
    mark(Aspect::people);
    notify();
}

// Stores the correction under the source "user". A field left unset keeps the mail's present
// value: if only the category is given, importance and the reply mark are written back as they
// were, and so is the summary.
void AppState::setManualClassification(const MailItem &mail, ManualClassification values)
{
    db_->setClassification(mail.id, QStringLiteral("user"), values.category.value_or(mail.category),
                           values.important.value_or(mail.important), values.needsReply.value_or(mail.needsReply),
                           QStringLiteral("Elle düzeltildi"), mail.aiSummary);
    reload();
    notify();
}

// The order matters: the rule has to be gone and its sender's classifications reset before the
// classifier runs, otherwise the mails would be judged with the old rule or not be picked up
// again.
QCoro::Task<> AppState::deleteRule(SenderRule rule)
{
    const AliveToken::Guard guard = alive_.guard();
    db_->deleteRule(rule.id);
    db_->resetClassificationForSender(rule.pattern);
    // An empty function, so this run puts no progress count in the status text.
    const std::function<void(int)> noProgress;
    co_await classifier_->run(noProgress);
    if (!live(guard))
        co_return;
    reload();
    mark(Aspect::people);
    notify();
}
