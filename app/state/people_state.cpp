/*
 * Saves and deletes contacts and signatures, and applies sender rules and corrections made by
 * hand. Contacts and signatures share saveItem() and deleteItem(), which take the differing calls
 * from a table, go to the service first for its accounts, then to the store, and then notify. A
 * rule change runs through changeRule(): the rule is written and announced, then
 * reclassifySender() resets and classifies the sender's mail. After a wait the state is touched
 * only if it is still live, which a guard or the answer of writeFirst() tells.
 */
#include "state/people_state.h"

#include "ai/classifier.h"
#include "api/api_backend.h"
#include "api/tolvi_api.h"
#include "core/async.h"
#include "core/failure.h"
#include "core/json.h"
#include "state/mail_list_state.h"
#include "state/state_exception.h"
#include "state/state_context.h"
#include "store/store_writer.h"

namespace {

const QString kContactAddressTaken = QStringLiteral("Bu mail adresi rehberde başka bir kişide kayıtlı");

// The client gives the "id" of the service's answer alone (null when it had none).
std::optional<qint64> answerId(const Json &id)
{
    // A null id leaves the item without a remote id, so a later deleteItem() makes no call to the
    // service for it.
    if (id.is_null())
        return std::nullopt;
    return json::toInt64(id);
}

// Contacts and signatures go the same way; these are the calls that differ between them.
template <typename Item>
struct ItemCalls {
    QCoro::Task<Json> (TolviApi::*saveOnService)(QString, Item, std::optional<qint64>);
    QCoro::Task<> (TolviApi::*deleteOnService)(QString, qint64);
    void (*store)(AppDb &, Item &); // sets the item's id
    void (AppDb::*remove)(qint64);
};

const ItemCalls<SignatureItem> kSignatureCalls{
    &TolviApi::saveSignature, &TolviApi::deleteSignature,
    [](AppDb &db, SignatureItem &item) { db.saveSignature(item); }, &AppDb::deleteSignature};

const ItemCalls<Contact> kContactCalls{
    &TolviApi::saveContact, &TolviApi::deleteContact,
    [](AppDb &db, Contact &contact) {
        // A stored contact keeps its row when its address changes; one deleted meanwhile is
        // stored anew.
        if (!db.updateContact(contact))
            contact.id = db.upsertContact(contact);
    },
    &AppDb::deleteContact};

// On our service first for its accounts, so a refusal there leaves the store as it was; then
// here, on the writer's window lane, and the people aspect is notified. The account must be
// known; a failed write is thrown to the caller with nothing changed here.
template <typename Item>
QCoro::Task<Item> saveItem(StateContext *context, Item item, ItemCalls<Item> calls)
{
    // Held as a copy, so the account stays the same through the waits below.
    const Account account = context->roster().knownAccount(item.accountId);
    const AliveToken::Guard guard = context->guard();
    if (account.kind == AccountKind::api) {
        ApiBackend &backend = context->services().apiBackend();
        const QString token = co_await backend.token(account);
        const Json answer = co_await (backend.api().*calls.saveOnService)(token, item, item.remoteId);
        // Taken over before the local write, so the row is stored together with the service's id.
        item.remoteId = answerId(answer);
    }
    // If the state ended during the service call, the item goes back with its remote id but
    // without a local write.
    if (!context->live(guard))
        co_return item;
    // The closure owns copies of the item and the store function because it runs on the writer's
    // thread. It is mutable since the store function sets the id, and the returned copy carries
    // that id back.
    QCoro::Task<Item> write = context->writer().runFirst([item, store = calls.store](AppDb &db) mutable {
        store(db, item);
        return item;
    });
    Item stored = co_await std::move(write);
    // The row is stored by now; only the notification is left out.
    if (!context->live(guard))
        co_return stored;
    context->mark(StateAspect::people);
    context->notify();
    co_return stored;
}

template <typename Item>
QCoro::Task<> deleteItem(StateContext *context, Item item, ItemCalls<Item> calls)
{
    // The order is that of saveItem(): an exception from the service leaves the local row in
    // place.
    const Account account = context->roster().knownAccount(item.accountId);
    const AliveToken::Guard guard = context->guard();
    // An item without a remote id is deleted only here, even when its account belongs to the
    // service.
    if (account.kind == AccountKind::api && item.remoteId) {
        ApiBackend &backend = context->services().apiBackend();
        const QString token = co_await backend.token(account);
        co_await (backend.api().*calls.deleteOnService)(token, *item.remoteId);
    }
    if (!context->live(guard))
        co_return;
    // An item without a local id has no row to delete, but the people aspect is still notified.
    if (item.id) {
        QCoro::Task<> write =
            context->writer().runFirst([id = *item.id, remove = calls.remove](AppDb &db) { (db.*remove)(id); });
        co_await std::move(write);
        if (!context->live(guard))
            co_return;
    }
    context->mark(StateAspect::people);
    context->notify();
}

} // namespace

// ---- Contacts and signatures

QCoro::Task<SignatureItem> PeopleState::saveSignature(SignatureItem item)
{
    return saveItem(&ctx_, std::move(item), kSignatureCalls);
}

QList<SignatureItem> PeopleState::signatures(qint64 accountId)
{
    return ctx_.db().signatures(accountId);
}

std::optional<SignatureItem> PeopleState::defaultSignature(qint64 accountId, bool reply)
{
    return ctx_.db().defaultSignature(accountId, reply);
}

QCoro::Task<SignatureSaving> PeopleState::saveDesigned(qint64 accountId, std::optional<SignatureItem> edited, DesignedSignature designed)
{
    SignatureSaving out;
    if (edited) {
        // An edited signature keeps its ids, account and default flags; accountId then plays no
        // part.
        out.item = *edited;
    } else {
        out.item.accountId = accountId;
        // With no signatures in the account both flags become true; with one or more both become
        // false.
        out.item.defaultNew = out.item.defaultReply = signatures(accountId).isEmpty();
    }
    out.item.name = designed.name;
    out.item.html = designed.html;
    out.item.plain = designed.plain;
    out.item.dataJson = designed.dataJson;
    try {
        auto saving = saveSignature(out.item);
        // Assigned only when the save succeeded, so after an exception out.item is still the item
        // as built.
        out.item = co_await std::move(saving);
    } catch (const std::exception &e) {
        out.failure = failureText(e);
    }
    co_return out;
}

QCoro::Task<> PeopleState::deleteSignature(SignatureItem item)
{
    return deleteItem(&ctx_, std::move(item), kSignatureCalls);
}

QCoro::Task<Contact> PeopleState::saveContact(Contact contact)
{
    // A stored contact given another contact's address would take that one's row: refused
    // before anything is sent to our service.
    if (contact.id) {
        const std::optional<qint64> holder = ctx_.db().contactIdByEmail(contact.accountId, contact.email);
        // Contact 7 keeping its address finds itself as holder and passes; if the holder is
        // contact 9, the save is refused. The exception reaches the caller when the task is
        // awaited. A contact without an id skips this check.
        if (holder && *holder != *contact.id)
            throw StateException(kContactAddressTaken);
    }
    Contact saved = co_await saveItem(&ctx_, std::move(contact), kContactCalls);
    co_return saved;
}

QCoro::Task<> PeopleState::deleteContact(Contact contact)
{
    return deleteItem(&ctx_, std::move(contact), kContactCalls);
}

QList<DirectoryEntry> PeopleState::suggest(const QString &query)
{
    return ctx_.db().suggestAddresses(query);
}

// ---- Sender rules and corrections

QCoro::Task<> PeopleState::markSender(MailItem mail, RuleKind kind, bool wholeDomain)
{
    const AliveToken::Guard guard = ctx_.guard();
    // With the domain "example.com" the pattern is "@example.com"; otherwise it is the sender's
    // full address.
    const QString pattern = wholeDomain ? QStringLiteral("@") + mail.fromDomain() : mail.fromEmail;
    ctx_.bars().setStatus(QStringLiteral("Kural uygulanıyor…"));
    ctx_.notify();
    co_await ctx_.services().classifier().applySenderRule(pattern, kind);
    if (!live(guard))
        co_return;
    ctx_.bars().setStatus(QString());
    // The list is read again before the notification, so screens that update on it find the new
    // classification.
    list_.reload();
    ctx_.mark(StateAspect::people);
    ctx_.notify();
}

QCoro::Task<bool> PeopleState::writeFirst(std::function<void(AppDb &)> write)
{
    const AliveToken::Guard guard = ctx_.guard();
    // The failure is kept and handled after the try block, because the live check has to come
    // first: the error bar belongs to a state that may be gone.
    std::exception_ptr failure;
    try {
        QCoro::Task<> written = ctx_.writer().runFirst(std::move(write));
        co_await std::move(written);
    } catch (...) {
        failure = std::current_exception();
    }
    // False here does not mean that the write failed; it may have landed while the state ended.
    if (!live(guard))
        co_return false;
    if (failure) {
        // Without an account, handleError() shows the failure's own text and asks for no new
        // sign-in.
        ctx_.handleError(std::nullopt, failure);
        co_return false;
    }
    co_return true;
}

QCoro::Task<> PeopleState::setManualClassification(MailItem mail, ManualClassification values)
{
    // The write sets the whole classification, so values not given are filled from the mail as
    // passed in. If only important is given, category and needsReply are written back as that mail
    // has them, and its summary goes along unchanged.
    QCoro::Task<bool> write = writeFirst(
        [id = mail.id, category = values.category.value_or(mail.category),
         important = values.important.value_or(mail.important),
         needsReply = values.needsReply.value_or(mail.needsReply), summary = mail.aiSummary](AppDb &db) {
            db.setClassification(id, QStringLiteral("user"), category, important, needsReply,
                                 QStringLiteral("Elle düzeltildi"), summary);
        });
    if (!co_await std::move(write))
        co_return;
    list_.reload();
    ctx_.notify();
}

QList<SenderRule> PeopleState::rules()
{
    return ctx_.db().rules();
}

bool PeopleState::addRule(const QString &typed, RuleKind kind)
{
    // What gets stored is the pattern made from the typed text, not the text itself.
    const std::optional<QString> pattern = SenderRule::patternOf(typed);
    if (!pattern)
        return false;
    // True is returned before the write has landed; a later failure shows only in the error bar.
    fireAndForget(changeRule(*pattern, [pattern = *pattern, kind](AppDb &db) { db.upsertRule(pattern, kind); }),
                  QStringLiteral("gönderici kuralı"));
    return true;
}

QCoro::Task<> PeopleState::deleteRule(SenderRule rule)
{
    // The pattern goes along because the sender's mail has to be classified again once the rule is
    // gone.
    QCoro::Task<> changed = changeRule(rule.pattern, [id = rule.id](AppDb &db) { db.deleteRule(id); });
    co_await std::move(changed);
}

QCoro::Task<> PeopleState::changeRule(QString pattern, std::function<void(AppDb &)> write)
{
    // In front of the writer's batches: the rules are listed again as soon as it landed, before
    // any mail is classified again (the reset of the sender's mails is a batch of the writer).
    QCoro::Task<bool> written = writeFirst(std::move(write));
    // writeFirst() also answers false when the state has ended, so no further guard is needed
    // before the notification.
    if (!co_await std::move(written))
        co_return;
    ctx_.mark(StateAspect::people);
    ctx_.notify();
    QCoro::Task<> reclassified = reclassifySender(pattern);
    co_await std::move(reclassified);
}

QCoro::Task<> PeopleState::reclassifySender(QString pattern)
{
    const AliveToken::Guard guard = ctx_.guard();
    // The rule is already stored at this point. The reset is awaited as well, so the classifier
    // starts only after the sender's mails were reset.
    QCoro::Task<> reset = ctx_.writer().run([pattern](AppDb &db) { db.resetClassificationForSender(pattern); });
    co_await std::move(reset);
    if (!live(guard))
        co_return;
    // An empty callback, kept as a local so that it lives through the wait.
    const std::function<void(int)> noProgress;
    co_await ctx_.services().classifier().run(noProgress);
    if (!live(guard))
        co_return;
    list_.reload();
    ctx_.mark(StateAspect::people);
    ctx_.notify();
}
