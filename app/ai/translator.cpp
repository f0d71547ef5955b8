/*
 * Sends texts to the translation service with the session of a stored account and turns the reply
 * into a TranslateResult. A call looks up the account, fetches its token through ApiBackend and
 * then makes the request; service errors become AgentException with a text for the user.
 * refreshStatus takes the same path to learn which languages are offered. Members are touched
 * after a wait only once the alive guard has been checked, because the translator can be destroyed
 * while a coroutine is suspended.
 */
#include "ai/translator.h"

#include "ai/agent_exception.h"
#include "api/api_backend.h"
#include "api/api_exception.h"
#include "api/tolvi_api.h"
#include "core/json.h"
#include "store/app_db.h"

namespace {

const QString kNoAccount = QStringLiteral("Çeviri için bir Tolvi Mail hesabı ekleyin.");
const QString kTranslatorGone = QStringLiteral("Çeviri bu pencerede artık kullanılamıyor.");

// The service's error codes carry our own texts; everything else keeps the service's message.
AgentException translateFailure(const ApiException &e, const Account &account)
{
    // Codes are compared before the status, so a coded failure keeps its own text even when it
    // arrives with status 401.
    const QString &code = e.code();
    if (code == QLatin1String("translate_not_configured"))
        return AgentException(QStringLiteral("Çeviri hizmeti henüz etkinleştirilmedi."));
    if (code == QLatin1String("translate_unsupported"))
        return AgentException(QStringLiteral("Bu dil çifti için çeviri desteklenmiyor."));
    if (code == QLatin1String("translate_unknown_language"))
        return AgentException(QStringLiteral("Mailin dili anlaşılamadı."));
    // ApiBackend::token also throws 401 when no session is stored, so a missing session and a
    // rejected one read the same to the user.
    if (e.status() == 401)
        return AgentException(account.email + QStringLiteral(" oturumu sona ermiş, hesabı yeniden girin."));
    return AgentException(e.message());
}

TranslateResult resultOf(const Json &reply)
{
    TranslateResult result;
    // A reply that is no object, or has no "items" array, yields an empty list rather than an
    // error.
    const auto items = reply.find("items");
    if (items != reply.end() && items->is_array()) {
        for (const Json &item : *items)
            result.items << json::toText(item);
    }
    result.source = json::text(reply, "source");
    result.target = json::text(reply, "target");
    result.same = json::isTrue(reply, "same");
    return result;
}

} // namespace

Translator::Translator(AppDb &db, ApiBackend &apiBackend, std::chrono::milliseconds statusInterval)
    : db_(db), apiBackend_(apiBackend), statusInterval_(statusInterval)
{
}

std::optional<Account> Translator::account() const
{
    // Looked up afresh for each request, so an account that was added or disabled counts from the
    // next call on.
    for (const Account &a : db_.accounts()) {
        if (a.kind == AccountKind::api && a.enabled)
            return a;
    }
    return std::nullopt;
}

bool Translator::available() const { return account().has_value(); }

QCoro::Task<TranslateResult> Translator::call(QStringList texts, std::optional<QString> target,
                                              std::optional<QString> fallback)
{
    const std::optional<Account> found = account();
    if (!found)
        throw AgentException(kNoAccount);
    const Account acc = *found;
    const AliveToken::Guard guard = alive_.guard();
    Json reply;
    try {
        const QString token = co_await apiBackend_.token(acc);
        if (!guard)
            throw AgentException(kTranslatorGone);
        reply = co_await apiBackend_.api().translate(token, std::move(texts), std::move(target), std::move(fallback));
    } catch (const ApiException &e) {
        throw translateFailure(e, acc);
    }
    // Only the reply held in this frame is read from here on, so the guard needs no second check.
    TranslateResult result = resultOf(reply);
    co_return result;
}

TranslateFn Translator::callFunction()
{
    const AliveToken::Guard guard = alive_.guard();
    // The lambda is no coroutine itself: it copies its captures into callIfAlive's parameters,
    // which live in the coroutine frame. The function object may therefore be destroyed while its
    // call is still waiting.
    return [this, guard](QStringList texts, std::optional<QString> target, std::optional<QString> fallback) {
        return callIfAlive(this, guard, std::move(texts), std::move(target), std::move(fallback));
    };
}

// A coroutine of its own, so that a call after the translator is gone fails when awaited.
QCoro::Task<TranslateResult> Translator::callIfAlive(Translator *translator, AliveToken::Guard guard, QStringList texts,
                                                     std::optional<QString> target, std::optional<QString> fallback)
{
    if (!guard)
        throw AgentException(kTranslatorGone);
    TranslateResult result = co_await translator->call(std::move(texts), std::move(target), std::move(fallback));
    co_return result;
}

QCoro::Task<> Translator::refreshStatus()
{
    const std::optional<Account> found = account();
    if (!found)
        co_return;
    const qint64 now = db_.now();
    // Zero means never checked. With the default interval of 600000 ms, a check 500000 ms after
    // the last one returns here.
    if (lastStatusCheck_ != 0 && now - lastStatusCheck_ < statusInterval_.count())
        co_return;
    const Account acc = *found;
    const AliveToken::Guard guard = alive_.guard();
    QStringList codes;
    try {
        const QString token = co_await apiBackend_.token(acc);
        if (!guard)
            co_return;
        codes = co_await apiBackend_.api().translateStatus(token);
    } catch (...) {
        // The check is simply tried again next time: the last check stays where it was.
        co_return;
    }
    if (!guard)
        co_return;
    // The clock is read again, so the interval runs from the answer, not from the request.
    lastStatusCheck_ = db_.now();
    // An empty list counts as a successful check but leaves the known codes in place.
    if (!codes.isEmpty())
        targets_ = codes;
}
