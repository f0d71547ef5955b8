/*
 * Turns the stored signatures of one account into snapshots for the widgets, and runs the actions
 * on them as coroutines. Each action looks up the account shown and the signature first, waits for
 * a dialog or a save, and then reports through settle(), which sets the error text and calls the
 * change callback. The model can be destroyed during such a wait, so an AliveToken guard is taken
 * before it and tested before members are touched again. Flag presses take a path of their own,
 * through wished_ and flagSaving_, so that quick presses on one signature queue up.
 */
#include "ui/settings/signatures_tab_view_model.h"

#include "core/failure.h"
#include "signature/signature_render.h"
#include "state/app_state.h"
#include "state/people_state.h"
#include "ui/window_services.h"
#include "ui/signature/signature_start.h"

#include <QStringList>

namespace {

const QString kSignatureSaveFailed = QStringLiteral("Kaydedilemedi: ");

// The designer's document of a stored signature, none when it has none that can be read.
std::optional<SignatureData> storedSignatureData(const SignatureItem &item)
{
    // An empty object "{}" has two characters, so it counts as no document, just like blank text.
    if (item.dataJson.trimmed().size() < 3)
        return std::nullopt;
    return SignatureData::fromJsonText(item.dataJson);
}

} // namespace

SignaturesTabViewModel::SignaturesTabViewModel(AppState &state, WindowServices &services, SignatureLinkAsk link)
    : state_(state), services_(services), link_(std::move(link))
{
}

SignaturesTabViewModel::~SignaturesTabViewModel() = default;

// Leaves out local accounts and those without an id, which is why the code working on offered
// accounts can dereference account.id.
QList<Account> SignaturesTabViewModel::offered() const
{
    QList<Account> out;
    for (const Account &account : state_.accounts().accounts()) {
        if (account.kind != AccountKind::local && account.id)
            out.append(account);
    }
    return out;
}

// Falls back to the first offered account when nothing was chosen or the chosen one is no longer
// offered. The choice itself is kept, so that account is shown again if it comes back.
std::optional<Account> SignaturesTabViewModel::shownAccount() const
{
    const QList<Account> accounts = offered();
    for (const Account &account : accounts) {
        if (chosen_ && account.id == chosen_)
            return account;
    }
    if (accounts.isEmpty())
        return std::nullopt;
    return accounts.first();
}

SignaturesHead SignaturesTabViewModel::head() const
{
    SignaturesHead head;
    const std::optional<Account> shown = shownAccount();
    for (const Account &account : offered()) {
        // Taken before the append, so the size is the index this account is about to get: the
        // second account is reached with size 1.
        if (shown && account.id == shown->id)
            head.shown = int(head.accounts.size());
        head.accounts.append({*account.id, account.email, account.color()});
    }
    if (shown) {
        head.note = shown->kind == AccountKind::api
            ? QStringLiteral("İmzalar sunucuda saklanır; aynı hesabı açtığınız her cihazda (mobil dahil) kullanılır.")
            : QStringLiteral("Bu hesap IMAP ile bağlı; imzalar yalnızca bu bilgisayarda saklanır.");
    }
    head.error = error_;
    return head;
}

QList<SignatureCard> SignaturesTabViewModel::cards() const
{
    QList<SignatureCard> out;
    const std::optional<Account> shown = shownAccount();
    if (!shown)
        return out;
    for (const SignatureItem &s : state_.people().signatures(*shown->id)) {
        // A chip pressed and not yet stored shows as pressed.
        const FlagWish wish = wished_.value(s.id.value_or(0));
        // A wish wins even when it is false: a stored default that was just switched off shows as
        // off, while a flag without a wish shows its stored value.
        out.append({s.id.value_or(0), s.name, wish.defaultNew.value_or(s.defaultNew), wish.defaultReply.value_or(s.defaultReply), s.html});
    }
    return out;
}

// Searches only the account shown and hands out a copy, so callers can change it freely and must
// save it for the change to count.
std::optional<SignatureItem> SignaturesTabViewModel::item(qint64 signatureId) const
{
    const std::optional<Account> shown = shownAccount();
    if (!shown)
        return std::nullopt;
    for (const SignatureItem &s : state_.people().signatures(*shown->id)) {
        if (s.id == signatureId)
            return s;
    }
    return std::nullopt;
}

void SignaturesTabViewModel::chooseAccount(qint64 accountId)
{
    if (chosen_ == accountId)
        return;
    chosen_ = accountId;
    if (onChange_)
        onChange_();
}

// Success passes no failure, which empties the error text and so clears the message of an earlier
// action.
void SignaturesTabViewModel::settle(std::optional<QString> failure)
{
    error_ = failure ? kSignatureSaveFailed + *failure : QString();
    if (onChange_)
        onChange_();
}

QCoro::Task<> SignaturesTabViewModel::setDefaultNew(qint64 signatureId, bool on)
{
    return setFlag(signatureId, false, on);
}

QCoro::Task<> SignaturesTabViewModel::setDefaultReply(qint64 signatureId, bool on)
{
    return setFlag(signatureId, true, on);
}

// The wish is recorded before the check for a running save, so that save's loop finds it. Example:
// "new" is pressed, and "reply" while the first save runs. The first round stored only "new", the
// wish now holds both and differs from it, so a second round saves both; then they are equal and
// the loop ends.
QCoro::Task<> SignaturesTabViewModel::setFlag(qint64 signatureId, bool reply, bool on)
{
    FlagWish &wish = wished_[signatureId];
    (reply ? wish.defaultReply : wish.defaultNew) = on;
    if (flagSaving_.contains(signatureId))
        co_return; // the save running takes it next
    flagSaving_.insert(signatureId);
    const AliveToken::Guard alive = alive_.guard();
    std::optional<QString> failure;
    while (wished_.contains(signatureId)) {
        const FlagWish saved = wished_.value(signatureId);
        // Read again in each round, so the next save builds on the row as it now stands and
        // changes only the flags that were pressed.
        std::optional<SignatureItem> found = item(signatureId);
        if (!found) {
            wished_.remove(signatureId);
            break;
        }
        found->defaultNew = saved.defaultNew.value_or(found->defaultNew);
        found->defaultReply = saved.defaultReply.value_or(found->defaultReply);
        try {
            auto saving = state_.people().saveSignature(*found);
            co_await std::move(saving);
        } catch (const std::exception &e) {
            failure = failureText(e);
        }
        // Comes before any use of wished_ or flagSaving_, which are gone if the model was
        // destroyed during the save.
        if (!alive)
            co_return;
        // What this save stored is done with; a chip pressed meanwhile goes in the next one.
        if (failure || wished_.value(signatureId) == saved) {
            wished_.remove(signatureId);
            break;
        }
    }
    // Released before settle(), so a press made from within the change callback starts a save of
    // its own. After a failure the wish is already dropped, and the cards show the stored flags
    // again.
    flagSaving_.remove(signatureId);
    settle(failure);
}

QCoro::Task<> SignaturesTabViewModel::create(bool freeForm)
{
    const std::optional<Account> account = shownAccount();
    // This function is not a coroutine itself, so it has to return a task that simply finishes.
    // The lambda captures nothing, so nothing dangles when the temporary is gone.
    if (!account)
        return []() -> QCoro::Task<> { co_return; }();
    return editWith(*account, std::nullopt, freeForm, std::nullopt);
}

QCoro::Task<> SignaturesTabViewModel::edit(qint64 signatureId)
{
    const std::optional<Account> account = shownAccount();
    const std::optional<SignatureItem> found = item(signatureId);
    if (!account || !found)
        return []() -> QCoro::Task<> { co_return; }();
    return editWith(*account, found, false, std::nullopt);
}

QCoro::Task<> SignaturesTabViewModel::duplicate(qint64 signatureId)
{
    const std::optional<Account> account = shownAccount();
    const std::optional<SignatureItem> found = item(signatureId);
    if (!account || !found)
        return []() -> QCoro::Task<> { co_return; }();
    // The names already used in this account go to signatureCopyName along with the source's name.
    // Passing a name at all is what makes editWith save a new signature.
    QStringList names;
    for (const SignatureItem &s : state_.people().signatures(*account->id))
        names.append(s.name);
    return editWith(*account, found, false, signatureCopyName(found->name, names));
}

// The parameters are taken by value because the callers return at the first wait and their locals
// end there, while this coroutine still needs the account and the item.
QCoro::Task<> SignaturesTabViewModel::editWith(Account account, std::optional<SignatureItem> item, bool freeForm, std::optional<QString> name)
{
    const AliveToken::Guard alive = alive_.guard();
    const SignatureData start = startingSignatureData(account, item, freeForm);
    const QString shownName = name ? *name : item ? item->name : QStringLiteral("İmzam");
    auto editing = services_.editSignature(nullptr, start, shownName);
    const std::optional<SignatureEditResult> result = co_await std::move(editing);
    // No result means the designer was left without saving; the error text stays as it was.
    if (!result || !alive)
        co_return;
    // A duplicate is a new signature made from the source's document.
    if (name)
        item.reset();
    auto saving = state_.people().saveDesigned(*account.id, item, {result->name, result->html, result->plain, result->data.toJsonText()});
    const SignatureSaving saved = co_await std::move(saving);
    if (alive)
        settle(saved.failure);
}

QCoro::Task<> SignaturesTabViewModel::remove(qint64 signatureId)
{
    const std::optional<Account> account = shownAccount();
    const std::optional<SignatureItem> found = item(signatureId);
    if (!account || !found)
        co_return;
    const AliveToken::Guard alive = alive_.guard();
    ConfirmRequest request;
    request.title = QStringLiteral("İmza silinsin mi?");
    // For an api account the text adds that the signature also disappears from the other devices;
    // for other accounts the sentence simply ends there.
    request.text = QStringLiteral("\"") + found->name + QStringLiteral("\" imzası silinecek")
        + (account->kind == AccountKind::api ? QStringLiteral("; hesabı kullanan her cihazdan da kalkar.") : QStringLiteral("."))
        + QStringLiteral(" Bu işlem geri alınamaz.");
    request.acceptText = QStringLiteral("Sil");
    request.key = QStringLiteral("signature-delete");
    auto asking = services_.confirm(nullptr, std::move(request));
    const bool yes = co_await std::move(asking);
    if (!yes || !alive)
        co_return;
    std::optional<QString> failure;
    try {
        auto deleting = state_.people().deleteSignature(*found);
        co_await std::move(deleting);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    // One settle for both outcomes: the catch only notes the text, and a clean delete clears an
    // older error.
    if (alive)
        settle(failure);
}

QCoro::Task<> SignaturesTabViewModel::link(qint64 signatureId)
{
    const std::optional<Account> source = shownAccount();
    const std::optional<SignatureItem> found = item(signatureId);
    if (!source || !found)
        co_return;
    QList<Account> targets;
    SignatureLinkRequest request;
    for (const Account &account : offered()) {
        if (account.id != source->id) {
            targets.append(account);
            request.targets.append({*account.id, account.email, account.color()});
        }
    }
    // Set directly and not through settle(), which would put "Kaydedilemedi: " before it although
    // no save was tried.
    if (targets.isEmpty()) {
        error_ = QStringLiteral("Bağlanacak başka hesap yok.");
        if (onChange_)
            onChange_();
        co_return;
    }
    request.title = QStringLiteral("\"") + found->name + QStringLiteral("\" imzasını hesaplara bağla");
    request.defaultNew = found->defaultNew;
    request.defaultReply = found->defaultReply;
    const AliveToken::Guard alive = alive_.guard();
    if (!link_)
        co_return;
    auto asking = link_(request);
    const std::optional<SignatureLinkChoice> choice = co_await std::move(asking);
    if (!choice || choice->selected.isEmpty() || !alive)
        co_return;

    const std::optional<SignatureData> data = storedSignatureData(*found);
    // The address is swapped per target only if the document carries the source account's own
    // address, compared without regard to case. A different one, such as a shared team address,
    // stays the same in every copy.
    const bool ownAddress = data && data->email.toLower() == source->email.toLower();
    int linked = 0;
    std::optional<QString> failure;
    try {
        for (const Account &target : targets) {
            if (!choice->selected.contains(*target.id))
                continue;
            // A fresh copy for each target, so the address written for one account does not carry
            // over to the next.
            std::optional<SignatureData> targetData = data;
            if (targetData && ownAddress)
                targetData->email = target.email;
            std::optional<SignatureItem> copy;
            // A signature of the same name in the target account is overwritten, so linking twice
            // updates the copy and does not add a second one. With several of that name the first
            // is taken.
            for (const SignatureItem &s : state_.people().signatures(*target.id)) {
                if (s.name == found->name) {
                    copy = s;
                    break;
                }
            }
            if (!copy) {
                copy = SignatureItem{};
                copy->accountId = *target.id;
                copy->name = found->name;
            }
            // Without a readable document there is nothing to render from, so the stored HTML,
            // plain text and JSON are copied as they are.
            copy->html = targetData ? renderSignatureHtml(*targetData) : found->html;
            copy->plain = targetData ? renderSignaturePlain(*targetData) : found->plain;
            copy->dataJson = targetData ? targetData->toJsonText() : found->dataJson;
            copy->defaultNew = choice->defaultNew;
            copy->defaultReply = choice->defaultReply;
            // The copies are saved one after another, and the first failure ends the loop. With
            // three accounts ticked and the second failing, the first copy stays saved, the third
            // is not tried, and the error is shown in place of the notice.
            auto saving = state_.people().saveSignature(*copy);
            co_await std::move(saving);
            if (!alive)
                co_return;
            ++linked;
        }
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (!alive)
        co_return;
    settle(failure);
    // Both values go into one arg() call, which fills the places in a single pass; chained calls
    // would mistake a "%2" inside the signature's name for a place.
    if (!failure)
        services_.showNotice(QStringLiteral("\"%1\" %2 hesaba bağlandı").arg(found->name, QString::number(linked)));
}
