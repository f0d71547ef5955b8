/*
 * Chooses what the designer opens with and writes its result back over the stored signature or
 * into a new one. The coroutine is suspended while the designer is open, so it checks that the
 * state is still alive before touching it again. A cancel and a finished save both return nullopt;
 * a returned text is a message to show.
 */
#include "ui/signature/signature_edit_flow.h"

#include "core/failure.h"
#include "state/app_state.h"
#include "state/people_state.h"
#include "store/app_db.h"
#include "ui/signature/signature_editor_dialog.h"

#include <QPointer>

SignatureData startingSignatureData(const Account &account, const std::optional<SignatureItem> &item, bool freeForm)
{
    if (item) {
        const std::optional<SignatureData> data = SignatureData::fromJsonText(item->dataJson);
        // An item whose JSON is shorter than three characters after trimming, such as {}, holds no
        // design even if it parses, so its HTML is opened as free-form code.
        if ((!data || item->dataJson.trimmed().size() < 3) && !item->html.trimmed().isEmpty()) {
            SignatureData d;
            d.signatureTemplate = SignatureTemplate::html;
            d.email = account.email;
            d.customHtml = item->html;
            return d;
        }
        if (data)
            return *data;
    }
    SignatureData d;
    d.signatureTemplate = freeForm ? SignatureTemplate::html : SignatureTemplate::klasik;
    d.fullName = account.displayName;
    d.email = account.email;
    return d;
}

QCoro::Task<std::optional<QString>> editAccountSignature(QWidget *context, AppState &state, SignatureEditorEnvironment environment)
{
    std::optional<Account> account;
    for (const Account &a : state.accounts().accounts()) {
        if (a.kind != AccountKind::local && a.id) {
            account = a;
            break;
        }
    }
    if (!account)
        co_return QStringLiteral("Önce bir hesap ekleyin.");
    QPointer<QObject> stateGuard(&state);
    std::optional<SignatureItem> item = state.db().defaultSignature(*account->id, false);
    if (!item) {
        const QList<SignatureItem> all = state.db().signatures(*account->id);
        if (!all.isEmpty())
            item = all.first();
    }
    const SignatureData start = startingSignatureData(*account, item);
    const QString name = item ? item->name : QStringLiteral("İmzam");
    auto editing = showSignatureEditor(context, start, name, std::move(environment));
    const std::optional<SignatureEditResult> result = co_await std::move(editing);
    if (!result || !stateGuard)
        co_return std::nullopt;
    SignatureItem saved;
    if (item) {
        // Starting from the stored item keeps what the designer does not hand back, such as the
        // default flags.
        saved = *item;
    } else {
        saved.accountId = *account->id;
        // Read after the designer closed: a signature added meanwhile keeps the new one from
        // becoming the default.
        saved.defaultNew = saved.defaultReply = state.db().signatures(*account->id).isEmpty();
    }
    saved.name = result->name;
    saved.html = result->html;
    saved.plain = result->plain;
    saved.dataJson = result->data.toJsonText();
    try {
        auto saving = state.people().saveSignature(saved);
        co_await std::move(saving);
    } catch (const std::exception &e) {
        co_return QStringLiteral("Kaydedilemedi: ") + failureText(e);
    }
    co_return std::nullopt;
}
