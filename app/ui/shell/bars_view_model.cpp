/*
 * Computes what the top, status and error bars show, and carries out their few actions. The
 * snapshots are built fresh from the application state on each call and hold finished texts, so
 * the widgets need no rules of their own. The error bar's texts are functions of a snapshot and an
 * expanded flag passed in by the caller.
 */
#include "ui/shell/bars_view_model.h"

#include "ai/agent_client.h"
#include "core/async.h"
#include "state/app_state.h"
#include "state/sync_engine.h"
#include "state/sync_health.h"
#include "ui/window_services.h"

#include <QWidget>
#include <algorithm>

TopBarSnapshot TopBarViewModel::snapshot() const
{
    return {state_.settings().sidebarHidden(), state_.sync().syncing(), state_.list().search().isEmpty()};
}

void TopBarViewModel::search(const QString &text)
{
    state_.list().setSearch(text);
}

void TopBarViewModel::clearSearch()
{
    state_.list().setSearch(QString());
}

StatusBarSnapshot StatusBarViewModel::snapshot() const
{
    StatusBarSnapshot s;
    s.syncing = state_.sync().syncing();
    // "Güncel" and its check only when it is: the sync engine's one rule decides.
    s.health = syncHealth(state_.sync(), state_.accounts().accounts());
    // A status text set in the state goes before the sync health, so "Güncel" appears only without
    // one and when syncing has neither failed nor is being retried.
    const QString &status = state_.bars().status();
    if (!status.isEmpty())
        s.status = status;
    else if (s.health == SyncHealth::failed)
        s.status = QStringLiteral("Senkronize edilemedi");
    else if (s.health == SyncHealth::retrying)
        s.status = syncRetryText();
    else
        s.status = QStringLiteral("Güncel");
    if (const qsizetype waiting = state_.accounts().reloginNeeded().size(); waiting > 0)
        s.login = QString::number(waiting) + QStringLiteral(" hesapta yeniden giriş gerekli");
    const QList<MailItem> &mails = state_.list().mails();
    // Counts over the mails in the current list, so both numbers follow what that list holds, not
    // the whole mailbox.
    const auto unread = std::count_if(mails.begin(), mails.end(), [](const MailItem &mail) { return !mail.seen; });
    s.listSize = QString::number(mails.size()) + QStringLiteral(" mail · ") + QString::number(unread) + QStringLiteral(" okunmamış");
    const AgentClient &agent = state_.services().agent();
    s.aiOn = agent.enabled();
    if (!s.aiOn) {
        s.ai = agent.serverUnavailable() ? QStringLiteral("Tolvi AI etkin değil") : QStringLiteral("Tolvi AI kapalı");
    } else {
        s.ai = QStringLiteral("Tolvi AI hazır");
        if (const std::optional<QString> usage = agent.usageLabel())
            s.ai += QStringLiteral(" · ") + *usage;
    }
    return s;
}

void StatusBarViewModel::openAccounts()
{
    fireAndForget(services_.showSettingsDialog(context_, SettingsSection::accounts), QStringLiteral("Ayarlar"));
}

void StatusBarViewModel::openAiSettings()
{
    fireAndForget(services_.showSettingsDialog(context_, SettingsSection::ai), QStringLiteral("Ayarlar"));
}

ErrorBarSnapshot ErrorBarViewModel::snapshot() const
{
    ErrorBarSnapshot s;
    s.error = state_.bars().error();
    if (s.error)
        s.lines = keptLines(*s.error);
    return s;
}

// Drops blank lines but leaves the others untrimmed: "A", an empty line and "  B" give two lines,
// the second still indented.
QStringList ErrorBarViewModel::keptLines(const QString &text)
{
    QStringList kept;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            kept << line;
    return kept;
}

QString ErrorBarViewModel::shownText(const ErrorBarSnapshot &s, bool expanded)
{
    if (s.lines.isEmpty())
        return s.error.value_or(QString()); // nothing but blanks: shown as it stands
    if (expanded && s.lines.size() >= 2)
        return s.lines.join(QLatin1Char('\n'));
    // Collapsed, or with a single line, only the first line shows; the check for an empty list
    // above is what makes first() valid.
    return s.lines.first();
}

QString ErrorBarViewModel::toggleText(const ErrorBarSnapshot &s, bool expanded)
{
    // With one line or none there is nothing to unfold, so the text is empty. Three lines give "+2
    // ayrıntı", as the first is already visible.
    if (s.lines.size() < 2)
        return {};
    return expanded ? QStringLiteral("Gizle") : QStringLiteral("+%1 ayrıntı").arg(s.lines.size() - 1);
}

void ErrorBarViewModel::retry()
{
    // Cleared before the sync starts, so an error that the new run reports is not wiped.
    state_.bars().setError();
    fireAndForget(state_.sync().syncAll(), QStringLiteral("eşitleme"));
}

void ErrorBarViewModel::dismiss()
{
    state_.bars().setError();
}
