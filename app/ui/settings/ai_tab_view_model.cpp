/*
 * Keeps an edited copy of the AI settings in cfg_ and builds snapshots from it, the state's
 * accounts and the service's status. Choosing a mode or an account changes the copy alone; save()
 * stores it, once a newly typed key has been written. Both coroutines take a guard from alive_
 * before they first wait and test it before touching a member again, because the section may be
 * closed meanwhile. changed() then asks the listener for a new snapshot.
 */
#include "ui/settings/ai_tab_view_model.h"

#include "ai/agent_client.h"
#include "core/failure.h"
#include "core/json.h"
#include "core/redact.h"
#include "platform/secure_store.h"
#include "state/app_state.h"
#include "state/state_services.h"
#include "state/window_settings.h"

#include <tuple>

namespace {

// Reads one number two levels deep: with "used" and "day", {"used": {"day": 12}} gives 12. A reply
// of another shape or a missing key gives none instead of an exception.
std::optional<qint64> numberAt(const Json &reply, const char *object, const char *key)
{
    if (!reply.is_object())
        return std::nullopt;
    const auto outer = reply.find(object);
    if (outer == reply.end() || !outer->is_object())
        return std::nullopt;
    const auto inner = outer->find(key);
    return inner == outer->end() ? std::nullopt : json::toInt64(*inner);
}

} // namespace

AiTabViewModel::AiTabViewModel(AppState &state) : state_(state), cfg_(state.settings().aiConfig())
{
    // Kept apart from cfg_, whose address and model save() overwrites.
    loadedUrl_ = cfg_.directUrl;
    loadedModel_ = cfg_.model;
    fireAndForget(readStatus(), QStringLiteral("yapay zekâ durumu"));
}

AiTabViewModel::~AiTabViewModel() = default;

QCoro::Task<> AiTabViewModel::readStatus()
{
    const AliveToken::Guard guard = alive_.guard();
    QCoro::Task<std::optional<Json>> asked = state_.services().agent().refreshStatus(true);
    const std::optional<Json> reply = co_await std::move(asked);
    // The guard is tested first. Without a reply the counts stay empty, and the row keeps saying
    // that it is checking unless the service is unavailable.
    if (!guard || !reply)
        co_return;
    today_ = numberAt(*reply, "used", "day");
    perDay_ = numberAt(*reply, "limits", "per_day");
    Q_EMIT changed();
}

QList<qint64> AiTabViewModel::candidateIds() const
{
    QList<qint64> ids;
    // An account without an id is passed over, as the settings name an account by its id.
    for (const Account &a : state_.accounts().accounts())
        if (a.kind == AccountKind::api && a.enabled && a.id)
            ids << *a.id;
    return ids;
}

AiTabSnapshot AiTabViewModel::snapshot() const
{
    AiTabSnapshot s;
    s.mode = cfg_.mode;
    const QList<Account> &accounts = state_.accounts().accounts();
    for (const Account &a : accounts)
        if (a.kind == AccountKind::api && a.enabled)
            s.candidates << a.email;
    s.choosable = s.candidates.size() > 1;
    // The account shown is the one completions go through with these settings.
    if (const std::optional<Account> used = AgentClient::serviceAccountAmong(accounts, cfg_))
        s.chosen = int(candidateIds().indexOf(used->id.value_or(0)));
    // Availability is asked anew for each snapshot, while the two counts are those of the single
    // status read.
    std::tie(s.status, s.statusText) = statusRow(state_.services().agent().serverUnavailable(), today_, perDay_);
    s.testing = testing_;
    s.canSave = !testing_;
    s.canTest = !testing_ && cfg_.mode != AiMode::off;
    s.result = result_;
    return s;
}

// Unavailable wins over any count. A missing limit drops just its part: 12 without a limit reads
// "bugün 12 istek".
std::pair<AiStatusLook, QString> AiTabViewModel::statusRow(bool unavailable, std::optional<qint64> today,
                                                           std::optional<qint64> perDay)
{
    if (unavailable)
        return {AiStatusLook::unavailable, QStringLiteral("Tolvi AI sunucuda henüz etkinleştirilmedi; şimdilik yalnızca kurallar çalışır.")};
    if (!today)
        return {AiStatusLook::checking, QStringLiteral("Durum denetleniyor…")};
    QString text = QStringLiteral("Tolvi AI hazır · bugün ") + QString::number(*today);
    if (perDay)
        text += QStringLiteral(" / ") + QString::number(*perDay);
    return {AiStatusLook::ready, text + QStringLiteral(" istek")};
}

void AiTabViewModel::chooseMode(AiMode mode)
{
    if (cfg_.mode == mode)
        return;
    cfg_.mode = mode;
    Q_EMIT changed();
}

void AiTabViewModel::chooseAccount(int index)
{
    const QList<qint64> ids = candidateIds();
    // An index outside the present accounts is ignored, which covers a list that shrank since it
    // was shown. The id is kept rather than the index, so reordering accounts does not change the
    // choice.
    if (index < 0 || index >= ids.size() || cfg_.accountId == ids[index])
        return;
    cfg_.accountId = ids[index];
    Q_EMIT changed();
}

QCoro::Task<> AiTabViewModel::save(QString url, QString model, QString key, bool test)
{
    // A call during a test is dropped whole; its fields are not taken over.
    if (testing_)
        co_return;
    const AliveToken::Guard guard = alive_.guard();
    cfg_.directUrl = url;
    cfg_.model = model;
    // A key of blanks only is no key: it would replace the stored one with nothing.
    const QString trimmedKey = key.trimmed();
    if (!trimmedKey.isEmpty()) {
        // The failure is only noted in the catch, since result_ may not be touched until the guard
        // has been tested.
        std::optional<QString> failure;
        try {
            QCoro::Task<> written = state_.services().secureStore().write(AiConfig::kDirectKeySecret, trimmedKey);
            co_await std::move(written);
        } catch (const std::exception &e) {
            failure = redactSecrets(failureText(e));
        }
        if (!guard)
            co_return;
        if (failure) {
            // Nothing else is stored: the settings would name a key that is not there.
            result_ = QStringLiteral("Anahtar kaydedilemedi: ") + *failure;
            Q_EMIT changed();
            co_return;
        }
    }
    // Stored before the test, so a failed test does not undo the save.
    state_.settings().saveAiConfig(cfg_);
    if (!test || cfg_.mode == AiMode::off) {
        result_ = kSaved;
        Q_EMIT changed();
        co_return;
    }
    // Set and announced before the request, so that both buttons are disabled and the old result
    // is gone while it runs.
    testing_ = true;
    result_.reset();
    Q_EMIT changed();
    CompleteOptions options;
    options.maxTokens = 20;
    std::optional<QString> answer;
    QString failure;
    try {
        const ChatMessages messages{ChatMessage{QStringLiteral("user"), kTestPrompt}};
        QCoro::Task<QString> completed = state_.services().agent().complete(messages, options);
        answer = co_await std::move(completed);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (!guard)
        co_return;
    // Reached after an answer and after a failure alike; otherwise the buttons would stay disabled
    // and later saves would be dropped.
    testing_ = false;
    // What an endpoint answers or fails with is outside text: no credential of it is shown.
    result_ = answer ? QStringLiteral("Tolvi AI çalışıyor ✓  Yanıt: ") + redactSecrets(*answer)
                     : QStringLiteral("Bağlantı başarısız: ") + redactSecrets(failure);
    Q_EMIT changed();
}
