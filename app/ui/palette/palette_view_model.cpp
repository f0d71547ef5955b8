/*
 * Builds the palette's entries, each with its texts and a function that runs it later. results
 * joins the filtered commands, the mails found in the store and a question to the assistant. The
 * mail search answers later: searchMails starts it and returns what is already known, the answer
 * is stored under its query, and the next call of results for that text finds it there. Since an
 * entry can run long after it was built, its function holds copies and guarded pointers and checks
 * the pointers when called.
 */
#include "ui/palette/palette_view_model.h"

#include "core/async.h"
#include "core/neutral_name.h"
#include "model/enums.h"
#include "state/app_state.h"
#include "state/list_source.h"
#include "ui/commands/window_commands.h"
#include "ui/theme/dates.h"

#include <QAction>

namespace {

const QString kOpenMail = QStringLiteral("Açık mail");
const QString kCommands = QStringLiteral("Komutlar");
const QString kGo = QStringLiteral("Git");

// An action on the state, skipped when the state has gone in the meantime.
std::function<void()> onState(QPointer<AppState> state, std::function<void(AppState &)> work)
{
    // The pointer turns null when the state is destroyed; disposed() covers a state that still
    // exists but is already disposed of.
    return [state, work = std::move(work)] {
        if (state && !state->disposed())
            work(*state);
    };
}

} // namespace

PaletteViewModel::PaletteViewModel(AppState &state, WindowCommands &commands)
    : state_(&state), commands_(&commands), mailSearch_(state.timings().typingPause)
{
}

QList<PaletteItem> PaletteViewModel::commands() const
{
    QList<PaletteItem> out;
    if (!state_ || !commands_)
        return out;
    commands_->refresh(); // what can run now, also before the state's notification arrives
    if (const auto &mail = state_->list().selected())
        out += mailCommands(*mail);
    out += windowCommands();
    out += places();
    return out;
}

std::optional<PaletteItem> PaletteViewModel::commandEntry(const char *id, const QString &detail, const QString &group) const
{
    QPointer<QAction> action = commands_->action(QString::fromLatin1(id));
    if (!action || !action->isVisible() || !action->isEnabled())
        return std::nullopt;
    return PaletteItem{action->text(), detail, WindowCommands::keysText(action), group, action->property("glyph").toString(),
                       [action] {
                           // Checked again because the action may have been disabled or destroyed
                           // since the entry was listed.
                           if (action && action->isEnabled())
                               action->trigger();
                       }};
}

QList<PaletteItem> PaletteViewModel::mailCommands(const MailItem &mail) const
{
    QList<PaletteItem> out;
    const auto add = [&](const char *id) {
        if (std::optional<PaletteItem> entry = commandEntry(id, mail.subject, kOpenMail))
            out.append(std::move(*entry));
    };
    for (const char *id : {"reply", "reply-all", "forward", "flag", "unread"})
        add(id);
    // commandEntry still decides whether the entry is listed; only what it runs is replaced. The
    // function holds its own copy of the mail, so a later change of the selection does not change
    // which mail goes.
    if (std::optional<PaletteItem> trash = commandEntry("trash", mail.subject, kOpenMail)) {
        // The entry names the open mail: it goes, not the checked ones the Delete key would take.
        trash->action = onState(state_, [mail](AppState &s) { fireAndForget(s.actions().trash(mail), QStringLiteral("Sil")); });
        out.append(std::move(*trash));
    }
    for (const char *id : {"ai-summarize", "ai-todo", "translate"})
        add(id);
    return out;
}

QList<PaletteItem> PaletteViewModel::windowCommands() const
{
    QList<PaletteItem> out;
    for (const char *id : {"compose", "sync", "assistant", "sidebar", "density", "settings", "signatures", "shortcuts", "contacts", "add-account"}) {
        if (std::optional<PaletteItem> entry = commandEntry(id, {}, kCommands))
            out.append(std::move(*entry));
    }
    return out;
}

QList<PaletteItem> PaletteViewModel::places() const
{
    QList<PaletteItem> out;
    for (const SmartView view : kSmartViews) {
        out.append({smartViewTitle(view), QStringLiteral("Akıllı kutu"), {}, kGo, smartViewIcon(view),
                    onState(state_, [view](AppState &s) { fireAndForget(s.list().selectSource(ListSource::ofView(view)), QStringLiteral("liste")); })});
    }
    const auto &folders = state_->list().foldersByAccount();
    for (const Account &account : state_->accounts().accounts()) {
        if (!account.id)
            continue;
        // The account's title tells apart folders of the same name in different accounts.
        const QString owner = account.title();
        for (const MailFolder &folder : folders.value(*account.id)) {
            out.append({folder.label(), owner, {}, kGo, QStringLiteral("folder"),
                        onState(state_, [folder](AppState &s) {
                            fireAndForget(s.list().selectSource(ListSource::ofFolder(folder)), QStringLiteral("liste"));
                        })});
        }
    }
    return out;
}

QList<PaletteItem> PaletteViewModel::results(const QString &text)
{
    const QString query = text.trimmed();
    QList<PaletteItem> found = filterPalette(commands(), query);
    // Counted after trimming, so " a " is one character and gets commands only. Clearing answered_
    // keeps the mails of an earlier text from showing up when a second character is typed again.
    if (query.size() < 2) {
        forgetMailSearch();
        answered_.clear();
        return found.mid(0, kMaxShort);
    }
    // Cut before the mails are added, so many matching commands cannot push them out.
    found = found.mid(0, kMaxCommands);
    for (const MailItem &mail : searchMails(query))
        found.append(mailEntry(mail));
    if (state_ && state_->services().agent().enabled())
        found.append(questionEntry(query));
    return found;
}

QList<MailItem> PaletteViewModel::searchMails(const QString &query)
{
    if (const auto hit = searched_.constFind(query); hit != searched_.constEnd()) {
        forgetMailSearch(); // the answer for another text is no longer wanted
        answered_ = query;
        return *hit;
    }
    // A rebuild for the same text comes here again while its answer is awaited; asked_ keeps it
    // from starting the request over.
    if (query != asked_ && state_ && !state_->disposed()) {
        asked_ = query;
        // The search starts from this view model's own timer, so the state it names outlives it.
        MailLookups *lookups = &state_->lookups();
        mailSearch_.request<QList<MailItem>>(
            [lookups, query](LatestRead::Ticket ticket) { return lookups->searchMails(query, kMaxMails, ticket); },
            [this, query](QList<MailItem> mails) {
                searched_.insert(query, std::move(mails));
                answered_ = query;
            });
    }
    // With "fat" answered and "fatu" just asked, this gives the mails of "fat" until the new
    // answer comes. While answered_ is cleared nothing is stored under it and the list is empty.
    return searched_.value(answered_);
}

void PaletteViewModel::forgetMailSearch()
{
    // Both go together: if asked_ kept the cancelled text, typing that text again would look like
    // a request still on its way and no search would start.
    mailSearch_.cancel();
    asked_.clear();
}

PaletteItem PaletteViewModel::mailEntry(const MailItem &mail) const
{
    const qint64 id = mail.id;
    return {mail.subject.isEmpty() ? QStringLiteral("(konusuz)") : mail.subject,
            neutralName(mail.senderLabel()) + QStringLiteral(" · ") + shortDate(mail.dateTime()),
            {},
            QStringLiteral("Mailler"),
            QStringLiteral("mail"),
            onState(state_, [id](AppState &s) { fireAndForget(s.actions().openById(id), QStringLiteral("Mail açma")); })};
}

PaletteItem PaletteViewModel::questionEntry(const QString &query) const
{
    return {QStringLiteral("Tolvi AI'a sor: \"") + query + QLatin1Char('"'), {}, {}, QStringLiteral("Tolvi AI"), QStringLiteral("sparkle"),
            onState(state_, [query](AppState &s) {
                // This is a toggle, so calling it with the assistant open would close it.
                if (!s.assistant().assistantOpen())
                    s.assistant().toggleAssistant();
                fireAndForget(s.assistant().ask(query), QStringLiteral("Tolvi AI"));
            })};
}
