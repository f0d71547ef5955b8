// The AI client: mode dispatch, our AI service and its status. The direct endpoint is in
// agent_client_direct.cpp.
#include "ai/agent_client.h"

#include "ai/agent_client_direct.h"
#include "ai/agent_exception.h"
#include "api/api_backend.h"
#include "api/api_exception.h"
#include "api/tolvi_api.h"
#include "core/json.h"
#include "platform/secure_store.h"
#include "store/app_db.h"

namespace {

// Used wherever a guard shows that the client was destroyed; from that moment no member may be
// read or written. refreshStatus is the exception: it returns none instead of throwing.
const QString kGone = QStringLiteral("Tolvi AI bu pencerede artık kullanılamıyor.");

// Built for a 401 reply. The address is in the text because the user may have several accounts and
// must know which one to sign in to again.
AgentException sessionExpired(const Account &account)
{
    return AgentException(account.email + QStringLiteral(" oturumu sona ermiş, hesabı yeniden girin."));
}

} // namespace

// A coroutine of its own, so that a call after the client is gone fails when awaited.
QCoro::Task<QString> AgentClient::completeIfAlive(AgentClient *client, AliveToken::Guard guard, ChatMessages messages,
                                                  CompleteOptions options)
{
    // client is a plain pointer and says nothing about the lifetime of its object, so the guard
    // has to be tested before the pointer is used.
    if (!guard)
        throw AgentException(kGone);
    QString answer = co_await client->complete(std::move(messages), std::move(options));
    co_return answer;
}

// The three references are kept, not owned, so the database, the backend and the secure store must
// outlive the client. The direct endpoint is shared instead, because a running request holds it
// too.
AgentClient::AgentClient(AppDb &db, ApiBackend &apiBackend, SecureStore &store, AgentClientOptions options)
    : db_(db), apiBackend_(apiBackend), store_(store), options_(options),
      direct_(std::make_shared<DirectEndpoint>(options.directTimeout))
{
}

AgentClient::~AgentClient() = default;

AiConfig AgentClient::config() const { return AiConfig::load(db_); }

std::optional<Account> AgentClient::serviceAccount(const AiConfig &config) const
{
    return serviceAccountAmong(db_.accounts(), config);
}

std::optional<Account> AgentClient::serviceAccountAmong(const QList<Account> &accounts, const AiConfig &config)
{
    // Remembers the first usable account while the loop goes on looking for the configured one.
    // With accounts 3 (disabled), 5 and 8, a configured 8 gives 8, while a configured 3 or no
    // configured id gives 5. Without an enabled api account the result is empty.
    std::optional<Account> first;
    for (const Account &a : accounts) {
        if (a.kind != AccountKind::api || !a.enabled)
            continue;
        // Comes after the filter above, so a configured account that is disabled or of another
        // kind is passed over like the rest.
        if (config.accountId && a.id == config.accountId)
            return a;
        if (!first)
            first = a;
    }
    return first;
}

QCoro::Task<QString> AgentClient::complete(ChatMessages messages, CompleteOptions options)
{
    // Loaded once and handed on by value: a settings change while this request is suspended
    // affects the next completion, not this one.
    const AiConfig config = AiConfig::load(db_);
    switch (config.mode) {
    case AiMode::off:
        break;
    case AiMode::direct: {
        QString answer = co_await completeDirect(std::move(messages), std::move(options), config);
        co_return answer;
    }
    case AiMode::tolvi: {
        QString answer = co_await completeByService(std::move(messages), std::move(options), config);
        co_return answer;
    }
    }
    // Mode off ends here, as an exception and not as an empty answer, so callers can tell it from
    // a model that said nothing.
    throw AgentException(QStringLiteral("Tolvi AI kapalı. Ayarlar > Tolvi AI bölümünden açın."));
}

CompleteFn AgentClient::completeFunction()
{
    // The guard is captured by value next to the raw this. completeIfAlive is static and takes all
    // its arguments by value, so a running call needs nothing from the function object, which may
    // be destroyed before the answer comes.
    const AliveToken::Guard guard = alive_.guard();
    return [this, guard](ChatMessages messages, CompleteOptions options) {
        return completeIfAlive(this, guard, std::move(messages), std::move(options));
    };
}

QCoro::Task<QString> AgentClient::completeByService(ChatMessages messages, CompleteOptions options, AiConfig config)
{
    // No account is a failure the user can mend, so it is reported before any network call.
    const std::optional<Account> account = serviceAccount(config);
    if (!account)
        throw AgentException(QStringLiteral("Tolvi AI için bir Tolvi Mail hesabı ekleyin (kendi mail adresiniz)."));
    // Taken before the first co_await, while this is certainly valid. Each later resume tests it
    // before members are used again.
    const AliveToken::Guard guard = alive_.guard();
    Json reply;
    try {
        const QString token = co_await apiBackend_.token(*account);
        // Fetching the token may suspend for long enough for the window to close; apiBackend_
        // below is a member and needs a living client.
        if (!guard)
            throw AgentException(kGone);
        Json body = Json::object();
        body["messages"] = chatMessagesJson(messages);
        body["temperature"] = options.temperature;
        body["max_tokens"] = options.maxTokens;
        // The key is left out of the body when there is none, rather than sent as null.
        if (options.sessionKey)
            body["session_key"] = json::fromQString(*options.sessionKey);
        const QString path = QStringLiteral("/ai/chat");
        reply = co_await apiBackend_.api().post(token, path, std::move(body));
    } catch (const ApiException &e) {
        // The service itself says that it has no AI, so this counts as a status answer: enabled()
        // turns false and an unforced refreshStatus waits a full interval. The guard is tested
        // because this handler can also run after the client is gone.
        if (e.code() == QLatin1String("ai_not_configured") && guard) {
            available_ = false;
            lastStatusCheck_ = db_.now();
        }
        // The expired session gets its own text in place of the server's message; account is a
        // local copy, so it is usable here even without the client.
        if (e.status() == 401)
            throw sessionExpired(*account);
        throw AgentException(e.message());
    } catch (const ApiFormatException &) {
        throw AgentException(QStringLiteral("Tolvi AI beklenmeyen bir yanıt verdi."));
    }
    // The answer came after another suspension; available_ and the usage numbers are written
    // below.
    if (!guard)
        throw AgentException(kGone);
    if (!reply.is_object())
        throw AgentException(QStringLiteral("Tolvi AI beklenmeyen bir yanıt verdi."));
    // Any JSON object proves that the service works, so this is set before the content is checked
    // and stays true even if the content turns out to be missing.
    available_ = true;
    // Only "used" is read from a completion. The null limits leave perDay_ as the last
    // refreshStatus set it.
    readUsage(reply.value("used", Json()), Json());
    const auto content = reply.find("content");
    if (content == reply.end() || !content->is_string())
        throw AgentException(QStringLiteral("Tolvi AI beklenmeyen bir yanıt verdi."));
    co_return json::toText(*content).trimmed();
}

QCoro::Task<QString> AgentClient::completeDirect(ChatMessages messages, CompleteOptions options, AiConfig config)
{
    // Checked before the secure store is read, so an unfinished setup asks for no secret.
    if (config.directUrl.isEmpty())
        throw AgentException(QStringLiteral("Doğrudan bağlantı adresi girilmemiş."));
    const AliveToken::Guard guard = alive_.guard();
    // A missing key is not an error: it becomes an empty one, and the endpoint then sends no
    // Authorization header, as a local server may accept.
    const std::optional<QString> key = co_await store_.read(AiConfig::kDirectKeySecret);
    if (!guard)
        throw AgentException(kGone);
    DirectRequest request;
    request.baseUrl = config.directUrl;
    request.key = key.value_or(QString());
    request.model = config.model;
    request.messages = std::move(messages);
    request.options = std::move(options);
    // The endpoint object keeps itself alive for the request, whatever happens to this client.
    std::shared_ptr<DirectEndpoint> endpoint = direct_;
    QString answer = co_await endpoint->post(std::move(request));
    co_return answer;
}

bool AgentClient::enabled() const
{
    // available_ == false holds only for a known no; an empty optional compares unequal, so an
    // unknown status counts as enabled. If the settings cannot be loaded, the answer is false and
    // nothing is thrown.
    try {
        const AiConfig config = AiConfig::load(db_);
        if (config.mode == AiMode::off)
            return false;
        return !(config.mode == AiMode::tolvi && available_ == false);
    } catch (...) {
        return false;
    }
}

bool AgentClient::serverUnavailable() const
{
    // Not the opposite of enabled(): with AI off both are false, since nothing is wrong with the
    // server then.
    try {
        return AiConfig::load(db_).mode == AiMode::tolvi && available_ == false;
    } catch (...) {
        return false;
    }
}

std::optional<QString> AgentClient::usageLabel() const
{
    // Tests presence, not value, so zero requests used still gives a label such as "Bugün 0 / 50
    // istek". The limit comes only from refreshStatus, so there is no label before a status reply
    // has carried one.
    if (!usedToday_ || !perDay_)
        return std::nullopt;
    return QStringLiteral("Bugün %1 / %2 istek").arg(*usedToday_).arg(*perDay_);
}

void AgentClient::resetSession()
{
    // With the last check at 0 the interval test in refreshStatus passes at once, so the next
    // unforced call asks again.
    available_.reset();
    lastStatusCheck_ = 0;
}

void AgentClient::readUsage(const Json &used, const Json &limits)
{
    // A number that is missing or not an integer leaves the former value in place, so a partial
    // reply never erases what is known.
    if (used.is_object())
        if (auto it = used.find("day"); it != used.end())
            if (std::optional<qint64> n = json::toInt64(*it))
                usedToday_ = n;
    if (limits.is_object())
        if (auto it = limits.find("per_day"); it != limits.end())
            if (std::optional<qint64> n = json::toInt64(*it))
                perDay_ = n;
}

QCoro::Task<std::optional<Json>> AgentClient::refreshStatus(bool force)
{
    const AliveToken::Guard guard = alive_.guard();
    Json reply;
    try {
        const AiConfig config = AiConfig::load(db_);
        if (config.mode != AiMode::tolvi)
            co_return std::nullopt;
        // With the default of 600000 ms and a last check at 1000000, a call at 1500000 returns
        // none and one at 1600000 asks.
        if (!force && db_.now() - lastStatusCheck_ < options_.statusInterval.count())
            co_return std::nullopt;
        const std::optional<Account> account = serviceAccount(config);
        if (!account)
            co_return std::nullopt;
        const QString token = co_await apiBackend_.token(*account);
        if (!guard)
            co_return std::nullopt;
        const QString path = QStringLiteral("/ai/status");
        reply = co_await apiBackend_.api().get(token, path);
    } catch (...) {
        // Failures of the settings, the token and the request all end here. The status and the
        // time of the last check stay unchanged, so the next call may try again without waiting.
        co_return std::nullopt;
    }
    if (!guard || !reply.is_object())
        co_return std::nullopt;
    // Only an object reply gets this far and starts a new interval. available_ now holds a
    // definite yes or no.
    lastStatusCheck_ = db_.now();
    available_ = json::isTrue(reply, "enabled");
    readUsage(reply.value("used", Json()), reply.value("limits", Json()));
    co_return reply;
}
