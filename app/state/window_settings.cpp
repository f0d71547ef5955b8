#include "state/window_settings.h"

#include "ai/agent_client.h"
#include "ai/ai_config.h"
#include "ai/classifier.h"
#include "core/async.h"
#include "state/state_context.h"
#include "state/sync_engine.h"
#include "store/app_db.h"
#include "store/store_reader.h"
#include "store/store_writer.h"

#include <cmath>
#include <limits>

namespace {

const QString kDensityKey = QStringLiteral("ui.density");
const QString kSidebarKey = QStringLiteral("ui.sidebar_hidden");
const QString kTargetKey = QStringLiteral("translate.target");
const QString kAltKey = QStringLiteral("translate.alt");

QString paneKey(const QString &name)
{
    return QStringLiteral("ui.w_") + name;
}

} // namespace

void WindowSettings::store(const QString &key, std::optional<QString> value)
{
    ctx_.storeSetting(key, std::move(value));
    ctx_.mark(StateAspect::settings);
    ctx_.notify();
}

// ---- The window

bool WindowSettings::compactList()
{
    return ctx_.db().setting(kDensityKey) == QLatin1String("compact");
}

void WindowSettings::setCompactList(bool on)
{
    store(kDensityKey, on ? std::optional<QString>(QStringLiteral("compact")) : std::nullopt);
}

bool WindowSettings::sidebarHidden()
{
    return ctx_.db().setting(kSidebarKey) == QLatin1String("1");
}

void WindowSettings::toggleSidebar()
{
    store(kSidebarKey, sidebarHidden() ? QStringLiteral("0") : QStringLiteral("1"));
}

int WindowSettings::paneWidth(const QString &name, int fallback)
{
    const std::optional<QString> stored = ctx_.db().setting(paneKey(name));
    if (!stored)
        return fallback;
    // A decimal number ("250", "250.6", as another build may have written it), rounded as
    // setPaneWidth rounds; anything else, or a number no width can be, gives the fallback.
    bool ok = false;
    const double width = stored->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(width) || std::fabs(width) >= double(std::numeric_limits<int>::max()))
        return fallback;
    return int(std::lround(width));
}

void WindowSettings::setPaneWidth(const QString &name, double width)
{
    // The shell shows the new width already; nothing to notify.
    ctx_.storeSetting(paneKey(name), QString::number(std::lround(width)));
}

std::optional<QString> WindowSettings::value(const QString &key)
{
    return ctx_.db().setting(key);
}

void WindowSettings::setValue(const QString &key, std::optional<QString> value)
{
    ctx_.storeSetting(key, std::move(value));
}

QCoro::Task<> WindowSettings::eraseSecretSetting(QString key)
{
    const AliveToken::Guard guard = ctx_.guard();
    ctx_.db().settingQueued(key, std::nullopt);
    std::exception_ptr failure;
    try {
        QCoro::Task<> erase = ctx_.writer().runFirst([key](AppDb &db) {
            db.db().exec(QStringLiteral("PRAGMA secure_delete = ON;"));
            try {
                db.setSetting(key, std::nullopt);
            } catch (...) {
                db.db().exec(QStringLiteral("PRAGMA secure_delete = OFF;"));
                throw;
            }
            db.db().exec(QStringLiteral("PRAGMA secure_delete = OFF;"));
        });
        co_await std::move(erase);
        // The writer runs each job in a transaction, where no checkpoint runs: the reader's
        // connection (outside any transaction between its jobs) copies the log and empties it.
        QCoro::Task<> checkpoint = ctx_.reader().runFirst([](AppDb &db) { db.db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);")); });
        co_await std::move(checkpoint);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard)
        co_return;
    ctx_.db().settingWritten(key);
    if (failure)
        std::rethrow_exception(failure);
}

// ---- Translation languages

QString WindowSettings::translateDefault()
{
    const std::optional<QString> stored = ctx_.db().setting(kTargetKey);
    return stored && !stored->isEmpty() ? *stored : QStringLiteral("tr");
}

QString WindowSettings::translateAlt()
{
    const std::optional<QString> stored = ctx_.db().setting(kAltKey);
    return stored && !stored->isEmpty() ? *stored : QStringLiteral("en");
}

void WindowSettings::setTranslateDefaults(std::optional<QString> target, std::optional<QString> alt)
{
    const QString to = target ? *target : translateDefault();
    QString other = alt ? *alt : translateAlt();
    if (to == other)
        other = to == QLatin1String("en") ? QStringLiteral("tr") : QStringLiteral("en");
    ctx_.storeSetting(kTargetKey, to);
    ctx_.storeSetting(kAltKey, other);
    ctx_.mark(StateAspect::settings);
    ctx_.notify();
}

// ---- The AI

AiConfig WindowSettings::aiConfig()
{
    return AiConfig::load(ctx_.db());
}

void WindowSettings::saveAiConfig(const AiConfig &config)
{
    AgentClient &agent = ctx_.services().agent();
    const bool wasDisabled = !agent.enabled();
    // On the writer's window lane; the window's reads of the four keys see them at once.
    ctx_.storeSettings(config.settings());
    agent.resetSession();
    ctx_.mark(StateAspect::settings | StateAspect::services);
    ctx_.notify(); // at once; the refresh below may end before it returns
    fireAndForget(
        [](WindowSettings *self, AliveToken::Guard guard, bool disabledBefore) -> QCoro::Task<> {
            co_await self->ctx_.services().agent().refreshStatus(true);
            if (!self->live(guard))
                co_return;
            if (disabledBefore && self->ctx_.services().agent().enabled()) {
                // What the word lists guessed while the AI was off is asked of the AI now.
                QCoro::Task<> requeued = self->ctx_.services().classifier().requeueHeuristic();
                co_await std::move(requeued);
                if (!self->live(guard))
                    co_return;
                SyncAllOptions pass;
                pass.quiet = true;
                self->sync_.syncInBackground(pass);
            }
            self->ctx_.notify(StateAspect::services);
        }(this, ctx_.guard(), wasDisabled),
        QStringLiteral("yapay zekâ durumu"));
}
