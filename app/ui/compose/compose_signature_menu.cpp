// The composer's signature menu and the designer over the selected signature.
#include "ui/compose/compose_view_model.h"

#include "core/failure.h"
#include "state/app_state.h"
#include "state/people_state.h"
#include "store/app_db.h"
#include "ui/signature/signature_edit_flow.h"

namespace {

const QString kUnsavedNote = QStringLiteral(" · kaydedilmedi");

} // namespace

bool ComposeViewModel::senderEditsSignatures() const
{
    return sender_ && sender_->id && sender_->kind != AccountKind::local;
}

QList<ComposeViewModel::SignatureEntry> ComposeViewModel::signatureMenu() const
{
    QList<SignatureEntry> entries;
    const std::optional<SignatureItem> &selected = signature_;
    if (sender_ && sender_->id) {
        for (const SignatureItem &item : state_.db().signatures(*sender_->id)) {
            SignatureEntry entry{QStringLiteral("id:") + QString::number(item.id.value_or(0)), item.name, QString(),
                                 !noSignature_ && selected && selected->id == item.id};
            // Edits whose save failed stay in this mail: the entry says they are not stored.
            if (entry.checked && signatureUnsaved_)
                entry.text = selected->name + kUnsavedNote;
            entries.append(entry);
        }
    }
    if (selected && !selected->id)
        entries.append({QStringLiteral("legacy"), selected->name + (signatureUnsaved_ ? kUnsavedNote : QString()), QString(), !noSignature_});
    entries.append({QStringLiteral("none"), QStringLiteral("İmza yok"), QString(), noSignature_ || !selected});
    if (senderEditsSignatures()) {
        entries.append({QString(), QString(), QString(), false});
        if (!noSignature_ && selected && (selected->id || signatureUnsaved_))
            entries.append({QStringLiteral("edit"), QStringLiteral("Seçili imzayı düzenle"), QStringLiteral("edit"), false});
        entries.append({QStringLiteral("new"), QStringLiteral("Yeni imza ekle…"), QStringLiteral("add"), false});
    }
    return entries;
}

QCoro::Task<> ComposeViewModel::chooseSignature(QString value)
{
    if (sending_)
        co_return;
    if (value == QLatin1String("new") || value == QLatin1String("edit")) {
        auto editing = editSignature(value == QLatin1String("new"));
        co_await std::move(editing);
        co_return;
    }
    if (value == QLatin1String("none")) {
        noSignature_ = true;
    } else if (value == QLatin1String("legacy")) {
        noSignature_ = false;
    } else if (value.startsWith(QLatin1String("id:"))) {
        if (sender_ && sender_->id) {
            for (const SignatureItem &item : state_.db().signatures(*sender_->id)) {
                if (QStringLiteral("id:") + QString::number(item.id.value_or(0)) == value) {
                    signature_ = item;
                    signatureUnsaved_ = false;
                    break;
                }
            }
        }
        noSignature_ = false;
    } else {
        co_return;
    }
    notify();
}

QCoro::Task<> ComposeViewModel::editSignature(bool createNew)
{
    if (!senderEditsSignatures() || !hooks_.editSignature)
        co_return;
    const Account account = *sender_;
    std::optional<SignatureItem> item;
    // A signature without an id is the account's legacy text, unless it is one whose save failed.
    if (!createNew && !noSignature_ && signature_ && (signature_->id || signatureUnsaved_))
        item = signature_;
    const bool first = state_.db().signatures(*account.id).isEmpty();
    const SignatureData start = startingSignatureData(account, item);
    const QString name = item ? item->name : first ? QStringLiteral("İmzam") : QStringLiteral("Yeni imza");
    const AliveToken::Guard alive = alive_.guard();
    auto editing = hooks_.editSignature(start, name);
    const std::optional<SignatureEditResult> result = co_await std::move(editing);
    if (!alive || closed_ || !result)
        co_return;
    SignatureItem edited;
    if (item) {
        edited = *item;
    } else {
        edited.accountId = *account.id;
        edited.plain = QString();
        edited.dataJson = QStringLiteral("{}");
        edited.defaultNew = edited.defaultReply = first;
    }
    edited.name = result->name;
    edited.html = result->html;
    edited.plain = result->plain;
    edited.dataJson = result->data.toJsonText();
    try {
        auto saving = state_.people().saveSignature(edited);
        const SignatureItem stored = co_await std::move(saving);
        if (!alive)
            co_return;
        signature_ = stored;
        signatureUnsaved_ = false;
        if (error_.startsWith(QStringLiteral("İmza kaydedilemedi: ")))
            error_.clear();
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        // What the designer made goes out with this mail all the same, marked in the menu as not
        // stored, so a new signature is not silently dropped.
        signature_ = edited;
        signatureUnsaved_ = true;
        error_ = QStringLiteral("İmza kaydedilemedi: ") + failureText(e);
    }
    noSignature_ = false;
    notify();
}
