#include "state/people_state.h"

#include "ai/classifier.h"
#include "api/api_backend.h"
#include "core/json.h"
#include "state/mail_list_state.h"
#include "state/state_context.h"

namespace {

// The client gives the "id" of the service's answer alone (null when it had none).
std::optional<qint64> answerId(const Json &id)
{
    if (id.is_null())
        return std::nullopt;
    return json::toInt64(id);
}

} // namespace

// ---- Contacts and signatures

QCoro::Task<SignatureItem> PeopleState::saveSignature(SignatureItem item)
{
    const Account account = ctx_.roster().knownAccount(item.accountId);
    const AliveToken::Guard guard = ctx_.guard();
    if (account.kind == AccountKind::api) {
        ApiBackend &backend = ctx_.services().apiBackend();
        const QString token = co_await backend.token(account);
        const Json answer = co_await backend.api().saveSignature(token, item, item.remoteId);
        item.remoteId = answerId(answer);
    }
    if (!live(guard))
        co_return item;
    ctx_.db().saveSignature(item);
    ctx_.mark(StateAspect::people);
    ctx_.notify();
    co_return item;
}

QCoro::Task<> PeopleState::deleteSignature(SignatureItem item)
{
    const Account account = ctx_.roster().knownAccount(item.accountId);
    const AliveToken::Guard guard = ctx_.guard();
    if (account.kind == AccountKind::api && item.remoteId) {
        ApiBackend &backend = ctx_.services().apiBackend();
        const QString token = co_await backend.token(account);
        co_await backend.api().deleteSignature(token, *item.remoteId);
    }
    if (!live(guard))
        co_return;
    if (item.id)
        ctx_.db().deleteSignature(*item.id);
    ctx_.mark(StateAspect::people);
    ctx_.notify();
}

QCoro::Task<Contact> PeopleState::saveContact(Contact contact)
{
    const Account account = ctx_.roster().knownAccount(contact.accountId);
    const AliveToken::Guard guard = ctx_.guard();
    if (account.kind == AccountKind::api) {
        ApiBackend &backend = ctx_.services().apiBackend();
        const QString token = co_await backend.token(account);
        const Json answer = co_await backend.api().saveContact(token, contact, contact.remoteId);
        contact.remoteId = answerId(answer);
    }
    if (!live(guard))
        co_return contact;
    contact.id = ctx_.db().upsertContact(contact);
    ctx_.mark(StateAspect::people);
    ctx_.notify();
    co_return contact;
}

QCoro::Task<> PeopleState::deleteContact(Contact contact)
{
    const Account account = ctx_.roster().knownAccount(contact.accountId);
    const AliveToken::Guard guard = ctx_.guard();
    if (account.kind == AccountKind::api && contact.remoteId) {
        ApiBackend &backend = ctx_.services().apiBackend();
        const QString token = co_await backend.token(account);
        co_await backend.api().deleteContact(token, *contact.remoteId);
    }
    if (!live(guard))
        co_return;
    if (contact.id)
        ctx_.db().deleteContact(*contact.id);
    ctx_.mark(StateAspect::people);
    ctx_.notify();
}

QList<DirectoryEntry> PeopleState::suggest(const QString &query)
{
    return ctx_.db().suggestAddresses(query);
}

// ---- Sender rules and corrections

QCoro::Task<> PeopleState::markSender(MailItem mail, RuleKind kind, bool wholeDomain)
{
    const AliveToken::Guard guard = ctx_.guard();
    const QString pattern = wholeDomain ? QStringLiteral("@") + mail.fromDomain() : mail.fromEmail;
    ctx_.bars().setStatus(QStringLiteral("Kural uygulanıyor…"));
    ctx_.notify();
    co_await ctx_.services().classifier().applySenderRule(pattern, kind);
    if (!live(guard))
        co_return;
    ctx_.bars().setStatus(QString());
    list_.reload();
    ctx_.mark(StateAspect::people);
    ctx_.notify();
}

void PeopleState::setManualClassification(const MailItem &mail, ManualClassification values)
{
    ctx_.db().setClassification(mail.id, QStringLiteral("user"), values.category.value_or(mail.category),
                                values.important.value_or(mail.important), values.needsReply.value_or(mail.needsReply),
                                QStringLiteral("Elle düzeltildi"), mail.aiSummary);
    list_.reload();
    ctx_.notify();
}

QCoro::Task<> PeopleState::deleteRule(SenderRule rule)
{
    const AliveToken::Guard guard = ctx_.guard();
    AppDb &db = ctx_.db();
    db.deleteRule(rule.id);
    db.resetClassificationForSender(rule.pattern);
    const std::function<void(int)> noProgress;
    co_await ctx_.services().classifier().run(noProgress);
    if (!live(guard))
        co_return;
    list_.reload();
    ctx_.mark(StateAspect::people);
    ctx_.notify();
}
