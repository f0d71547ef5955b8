/*
 * Holds which signature goes out with a mail and carries out the choices of the signature menu.
 * pickDefault sets the start, restore lays a draft's choice over it, and choose and edit change it
 * later. Three fields carry the state: signature_ is the chosen one, noSignature_ hides it without
 * forgetting it, and unsaved_ marks a design whose save failed. Everything about the sender and
 * the error bar is asked or told through Host, and a change the user makes ends with
 * host_.changed().
 */
#include "ui/compose/compose_signature.h"

#include "state/app_state.h"
#include "state/people_state.h"
#include "ui/compose/compose_bodies.h"
#include "ui/signature/signature_start.h"
#include "ui/window_services.h"

namespace {

const QString kUnsavedNote = QStringLiteral(" · kaydedilmedi");
const QString kSaveFailed = QStringLiteral("İmza kaydedilemedi: ");

} // namespace

ComposeSignature::ComposeSignature(AppState &state, WindowServices &services, Host host)
    : state_(state), services_(services), host_(std::move(host))
{
}

bool ComposeSignature::senderEdits() const
{
    // Designed signatures are stored per account, so the sender needs an id; a local account is
    // shut out as well.
    const std::optional<Account> sender = host_.sender();
    return sender && sender->id && sender->kind != AccountKind::local;
}

bool ComposeSignature::canEdit() const
{
    const std::optional<SignatureItem> sig = selected();
    return sig && senderEdits() && (sig->id || unsaved_);
}

void ComposeSignature::pickDefault(bool reply)
{
    const std::optional<Account> sender = host_.sender();
    if (!sender || !sender->id)
        return;
    // A reply tries the reply default, then the default for new mails, then the account's legacy
    // text. For a new mail the second step is skipped, as it would ask the same question again.
    std::optional<SignatureItem> chosen = state_.people().defaultSignature(*sender->id, reply);
    if (!chosen && reply)
        chosen = state_.people().defaultSignature(*sender->id, false);
    if (!chosen)
        chosen = compose::legacySignature(*sender);
    signature_ = chosen;
    noSignature_ = false;
    unsaved_ = false;
}

void ComposeSignature::restore(bool noSignature, std::optional<qint64> signatureId)
{
    const std::optional<Account> sender = host_.sender();
    // Nothing is reset here: an id that is no longer among the sender's signatures leaves the
    // signature chosen before in place.
    if (noSignature) {
        noSignature_ = true;
    } else if (signatureId && sender && sender->id) {
        for (const SignatureItem &item : state_.people().signatures(*sender->id)) {
            if (item.id == signatureId) {
                signature_ = item;
                break;
            }
        }
    }
}

void ComposeSignature::remove()
{
    // signature_ keeps its value, so the menu can still offer a legacy or unsaved signature
    // afterwards.
    noSignature_ = true;
    host_.changed();
}

QList<ComposeSignature::Entry> ComposeSignature::menu() const
{
    QList<Entry> entries;
    const std::optional<SignatureItem> &chosen = signature_;
    if (const std::optional<Account> sender = host_.sender(); sender && sender->id) {
        for (const SignatureItem &item : state_.people().signatures(*sender->id)) {
            Entry entry{QStringLiteral("id:") + QString::number(item.id.value_or(0)), item.name, QString(),
                        !noSignature_ && chosen && chosen->id == item.id};
            // Edits whose save failed stay in this mail: the entry says they are not stored.
            if (entry.checked && unsaved_)
                entry.text = chosen->name + kUnsavedNote;
            entries.append(entry);
        }
    }
    // A chosen signature without an id is not in the stored list, so it gets an entry of its own.
    // It is either the legacy text or a new design whose save failed.
    if (chosen && !chosen->id)
        entries.append({QStringLiteral("legacy"), chosen->name + (unsaved_ ? kUnsavedNote : QString()), QString(), !noSignature_});
    entries.append({QStringLiteral("none"), QStringLiteral("İmza yok"), QString(), noSignature_ || !chosen});
    if (senderEdits()) {
        entries.append({QString(), QString(), QString(), false});
        if (!noSignature_ && chosen && (chosen->id || unsaved_))
            entries.append({QStringLiteral("edit"), QStringLiteral("Seçili imzayı düzenle"), QStringLiteral("edit"), false});
        entries.append({QStringLiteral("new"), QStringLiteral("Yeni imza ekle…"), QStringLiteral("add"), false});
    }
    return entries;
}

QCoro::Task<> ComposeSignature::choose(QString value)
{
    if (value == QLatin1String("new") || value == QLatin1String("edit")) {
        auto editing = edit(value == QLatin1String("new"));
        co_await std::move(editing);
        co_return;
    }
    if (value == QLatin1String("none")) {
        noSignature_ = true;
    } else if (value == QLatin1String("legacy")) {
        // Lifting the flag is enough, because signature_ still holds the signature without an id
        // that this entry stood for.
        noSignature_ = false;
    } else if (value.startsWith(QLatin1String("id:"))) {
        if (const std::optional<Account> sender = host_.sender(); sender && sender->id) {
            for (const SignatureItem &item : state_.people().signatures(*sender->id)) {
                if (QStringLiteral("id:") + QString::number(item.id.value_or(0)) == value) {
                    // Choosing an entry takes the stored version, which drops edits whose save
                    // failed; that is why unsaved_ falls with it.
                    signature_ = item;
                    unsaved_ = false;
                    break;
                }
            }
        }
        noSignature_ = false;
    } else {
        co_return;
    }
    host_.changed();
}

QCoro::Task<> ComposeSignature::edit(bool createNew)
{
    if (!senderEdits())
        co_return;
    // The account is copied because the sender may be changed while the designer is open; the
    // result is still saved for the account it was opened for.
    const Account account = *host_.sender();
    std::optional<SignatureItem> item;
    // A signature without an id is the account's legacy text, unless it is one whose save failed.
    if (!createNew && !noSignature_ && signature_ && (signature_->id || unsaved_))
        item = signature_;
    const bool first = state_.people().signatures(*account.id).isEmpty();
    const SignatureData start = startingSignatureData(account, item);
    const QString name = item ? item->name : first ? QStringLiteral("İmzam") : QStringLiteral("Yeni imza");
    const AliveToken::Guard alive = alive_.guard();
    auto editing = services_.editSignature(nullptr, start, name);
    const std::optional<SignatureEditResult> result = co_await std::move(editing);
    // The guard is tested first, since host_ belongs to this object and may not be touched once it
    // is gone. No result means nothing is changed.
    if (!alive || host_.closed() || !result)
        co_return;
    auto saving = state_.people().saveDesigned(*account.id, item, {result->name, result->html, result->plain, result->data.toJsonText()});
    const SignatureSaving saved = co_await std::move(saving);
    if (!alive)
        co_return;
    // What the designer made goes out with this mail all the same when its save failed, marked in
    // the menu as not stored, so a new signature is not silently dropped.
    signature_ = saved.item;
    unsaved_ = saved.failure.has_value();
    noSignature_ = false;
    // The prefix tells a failed save apart from other errors, so a save that works clears only its
    // own earlier message.
    if (saved.failure)
        host_.error(kSaveFailed + *saved.failure);
    else if (host_.currentError().startsWith(kSaveFailed))
        host_.error(QString());
    host_.changed();
}
