// The composer's signature menu and the designer over the selected signature.
#include "ui/compose/compose_view_model.h"

#include "state/app_state.h"
#include "state/people_state.h"
#include "ui/window_services.h"
#include "ui/signature/signature_start.h"

namespace {

const QString kUnsavedNote = QStringLiteral(" · kaydedilmedi");

} // namespace

// The menu uses this to decide whether to offer the designer, and editSignature relies on it
// before it dereferences sender_ and its id.
bool ComposeViewModel::senderEditsSignatures() const
{
    return sender_ && sender_->id && sender_->kind != AccountKind::local;
}

QList<ComposeViewModel::SignatureEntry> ComposeViewModel::signatureMenu() const
{
    QList<SignatureEntry> entries;
    // This reads signature_ itself, with noSignature_ set or not, so a signature that was switched
    // off can still be listed and chosen again.
    const std::optional<SignatureItem> &selected = signature_;
    if (sender_ && sender_->id) {
        for (const SignatureItem &item : state_.people().signatures(*sender_->id)) {
            SignatureEntry entry{QStringLiteral("id:") + QString::number(item.id.value_or(0)), item.name, QString(),
                                 !noSignature_ && selected && selected->id == item.id};
            // Edits whose save failed stay in this mail: the entry says they are not stored.
            if (entry.checked && signatureUnsaved_)
                entry.text = selected->name + kUnsavedNote;
            entries.append(entry);
        }
    }
    // The stored list cannot contain a signature without an id, so this adds the legacy text or a
    // new design whose save failed. Both use the value "legacy", and chooseSignature brings either
    // back.
    if (selected && !selected->id)
        entries.append({QStringLiteral("legacy"), selected->name + (signatureUnsaved_ ? kUnsavedNote : QString()), QString(), !noSignature_});
    // "none" is ticked in two cases: the user switched the signature off, or the sender has
    // nothing to offer.
    entries.append({QStringLiteral("none"), QStringLiteral("İmza yok"), QString(), noSignature_ || !selected});
    if (senderEditsSignatures()) {
        entries.append({QString(), QString(), QString(), false});
        // Plain legacy text gets no edit entry, as editSignature would not take it as the
        // signature to change.
        if (!noSignature_ && selected && (selected->id || signatureUnsaved_))
            entries.append({QStringLiteral("edit"), QStringLiteral("Seçili imzayı düzenle"), QStringLiteral("edit"), false});
        entries.append({QStringLiteral("new"), QStringLiteral("Yeni imza ekle…"), QStringLiteral("add"), false});
    }
    return entries;
}

QCoro::Task<> ComposeViewModel::chooseSignature(QString value)
{
    // The signature must not change under a mail that is being sent.
    if (sending())
        co_return;
    if (value == QLatin1String("new") || value == QLatin1String("edit")) {
        auto editing = editSignature(value == QLatin1String("new"));
        co_await std::move(editing);
        co_return;
    }
    if (value == QLatin1String("none")) {
        noSignature_ = true;
    } else if (value == QLatin1String("legacy")) {
        // Only the flag changes: signature_ was left alone when the signature was switched off.
        noSignature_ = false;
    } else if (value.startsWith(QLatin1String("id:"))) {
        if (sender_ && sender_->id) {
            for (const SignatureItem &item : state_.people().signatures(*sender_->id)) {
                if (QStringLiteral("id:") + QString::number(item.id.value_or(0)) == value) {
                    signature_ = item;
                    // The stored text replaces whatever was edited, so the mark for a failed save
                    // no longer applies, even when the same entry is chosen again.
                    signatureUnsaved_ = false;
                    break;
                }
            }
        }
        noSignature_ = false;
    } else {
        // An unknown value changes nothing, so there is nothing to notify.
        co_return;
    }
    notify();
}

QCoro::Task<> ComposeViewModel::editSignature(bool createNew)
{
    if (!senderEditsSignatures())
        co_return;
    // A copy, because sender_ can change during the two waits below while the save must go to the
    // account the designer was opened for.
    const Account account = *sender_;
    std::optional<SignatureItem> item;
    // A signature without an id is the account's legacy text, unless it is one whose save failed.
    if (!createNew && !noSignature_ && signature_ && (signature_->id || signatureUnsaved_))
        item = signature_;
    const bool first = state_.people().signatures(*account.id).isEmpty();
    const SignatureData start = startingSignatureData(account, item);
    // A signature being edited keeps its name. A new one is named differently when it is the
    // account's first.
    const QString name = item ? item->name : first ? QStringLiteral("İmzam") : QStringLiteral("Yeni imza");
    const AliveToken::Guard alive = alive_.guard();
    auto editing = services_.editSignature(nullptr, start, name);
    const std::optional<SignatureEditResult> result = co_await std::move(editing);
    // The order matters: closed_ is a member and may be read only after the guard says that the
    // model still exists.
    if (!alive || closed_ || !result)
        co_return;
    auto saving = state_.people().saveDesigned(*account.id, item, {result->name, result->html, result->plain, result->data.toJsonText()});
    const SignatureSaving saved = co_await std::move(saving);
    if (!alive)
        co_return;
    // What the designer made goes out with this mail all the same when its save failed, marked in
    // the menu as not stored, so a new signature is not silently dropped.
    signature_ = saved.item;
    // signature_ and this mark are set together, and the menu reads both to add the note to the
    // right entry.
    signatureUnsaved_ = saved.failure.has_value();
    if (saved.failure)
        error_ = QStringLiteral("İmza kaydedilemedi: ") + *saved.failure;
    else if (error_.startsWith(QStringLiteral("İmza kaydedilemedi: ")))
        error_.clear();
    noSignature_ = false;
    // Called last, so that a view reading the model now sees the signature, the mark and the error
    // of one and the same save.
    notify();
}
