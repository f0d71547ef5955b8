/*
 * Carries out the window's commands and reports, as a snapshot, which of them apply at the moment.
 * Commands that need the state fetch it through live() each time and do nothing once it is gone;
 * those that only open a window or dialog go straight to the services. Mail commands act on the
 * mail selected in the list when they run, and the work itself is started with fireAndForget, so a
 * method returns before its command has finished.
 */
#include "ui/commands/commands_view_model.h"

#include "ai/translate_language.h"
#include "core/async.h"
#include "state/app_state.h"
#include "ui/window_services.h"

#include <QWidget>

// The context widget is passed along with every request to the services that opens something.
CommandsViewModel::CommandsViewModel(AppState &state, WindowServices &services, QWidget *context)
    : state_(&state), services_(services), context_(context)
{
}

// Null when the state no longer exists or has been disposed while the object is still there.
// Callers test the result and use it within the same call instead of keeping it.
AppState *CommandsViewModel::live() const
{
    return state_ && !state_->disposed() ? state_.data() : nullptr;
}

// Without a live state the default snapshot is returned. Otherwise the values are read together in
// one call, and a later change in the state needs a new snapshot.
CommandsSnapshot CommandsViewModel::snapshot() const
{
    CommandsSnapshot s;
    AppState *state = live();
    if (!state)
        return s;
    const std::optional<MailItem> &open = state->list().selected();
    s.mailOpen = open.has_value();
    s.flagged = open && open->flagged;
    // Uses the same search as archive(), so the command is offered exactly when that method would
    // find a folder.
    s.canArchive = open && archiveFolderOf(*state, *open).has_value();
    s.anyChecked = !state->list().checked().isEmpty();
    s.assistantOpen = state->assistant().assistantOpen();
    s.sidebarHidden = state->settings().sidebarHidden();
    s.compactList = state->settings().compactList();
    s.aiEnabled = state->services().agent().enabled();
    s.canTranslate = state->aiTasks().canTranslate();
    // The language is filled in only when translation is possible; otherwise the field keeps its
    // default.
    if (s.canTranslate)
        s.translateLanguage = langName(state->settings().translateDefault());
    return s;
}

void CommandsViewModel::compose()
{
    fireAndForget(services_.openCompose(context_, {}), QStringLiteral("Yeni mail"));
}

void CommandsViewModel::sync()
{
    if (AppState *state = live())
        fireAndForget(state->sync().syncAll(), QStringLiteral("Senkronizasyon"));
}

void CommandsViewModel::showPalette()
{
    fireAndForget(services_.showCommandPalette(context_), QStringLiteral("Komut paleti"));
}

void CommandsViewModel::toggleAssistant()
{
    if (AppState *state = live())
        state->assistant().toggleAssistant();
}

void CommandsViewModel::toggleSidebar()
{
    if (AppState *state = live())
        state->settings().toggleSidebar();
}

void CommandsViewModel::showShortcuts()
{
    fireAndForget(services_.showSettingsDialog(context_, SettingsSection::shortcuts), QStringLiteral("Ayarlar"));
}

// Checked mails come before the open one. With three mails checked and a fourth open, only
// bulkTrash runs and the open mail is not passed to it.
void CommandsViewModel::trash()
{
    AppState *state = live();
    if (!state)
        return;
    if (!state->list().checked().isEmpty())
        fireAndForget(state->actions().bulkTrash(), QStringLiteral("Sil"));
    else
        trashOpen();
}

// Ignores the checks and acts on the open mail alone.
void CommandsViewModel::trashOpen()
{
    AppState *state = live();
    if (state && state->list().selected())
        fireAndForget(state->actions().trash(*state->list().selected()), QStringLiteral("Sil"));
}

void CommandsViewModel::reply(bool all)
{
    AppState *state = live();
    if (!state || !state->list().selected())
        return;
    ComposeRequest request;
    request.replyTo = *state->list().selected();
    request.replyAll = all;
    fireAndForget(services_.openCompose(context_, std::move(request)), QStringLiteral("Yanıtla"));
}

void CommandsViewModel::forward()
{
    AppState *state = live();
    if (!state || !state->list().selected())
        return;
    ComposeRequest request;
    request.forward = *state->list().selected();
    fireAndForget(services_.openCompose(context_, std::move(request)), QStringLiteral("İlet"));
}

// A reply request with the draft flag set. Whether AI is enabled is not tested here, unlike in
// runMailTask.
void CommandsViewModel::aiDraft()
{
    AppState *state = live();
    if (!state || !state->list().selected())
        return;
    ComposeRequest request;
    request.replyTo = *state->list().selected();
    request.aiDraft = true;
    fireAndForget(services_.openCompose(context_, std::move(request)), QStringLiteral("Tolvi AI taslak"));
}

// Looks only in the mail's own account and skips the folder the mail is already in. If folders 5
// and 9 are both archives, a mail in 5 gets 9; if 5 is the only one, the result is empty. An
// account without an entry yields an empty list and so no folder either.
std::optional<MailFolder> CommandsViewModel::archiveFolderOf(const AppState &state, const MailItem &mail)
{
    for (const MailFolder &folder : state.list().foldersByAccount().value(mail.accountId))
        if (folder.role == FolderRole::archive && folder.id != mail.folderId)
            return folder;
    return std::nullopt;
}

// Does nothing when no other archive folder exists.
void CommandsViewModel::archive()
{
    AppState *state = live();
    if (!state || !state->list().selected())
        return;
    if (const std::optional<MailFolder> folder = archiveFolderOf(*state, *state->list().selected()))
        moveTo(*folder);
}

// Looks the selection up again instead of taking a mail from the caller, so it is the mail open at
// this moment that moves.
void CommandsViewModel::moveTo(MailFolder folder)
{
    AppState *state = live();
    if (state && state->list().selected())
        fireAndForget(state->actions().moveTo(*state->list().selected(), folder), QStringLiteral("Taşıma"));
}

void CommandsViewModel::toggleFlag()
{
    AppState *state = live();
    if (state && state->list().selected())
        fireAndForget(state->actions().toggleFlag(*state->list().selected()), QStringLiteral("Bayrak"));
}

void CommandsViewModel::markUnread()
{
    AppState *state = live();
    if (state && state->list().selected())
        fireAndForget(state->actions().markUnread(*state->list().selected()), QStringLiteral("Okunmadı yap"));
}

// Reads the stored setting and writes its opposite, so calling it twice restores the first state.
void CommandsViewModel::toggleDensity()
{
    if (AppState *state = live())
        state->settings().setCompactList(!state->settings().compactList());
}

void CommandsViewModel::showSettings()
{
    fireAndForget(services_.showSettingsDialog(context_, SettingsSection::accounts), QStringLiteral("Ayarlar"));
}

void CommandsViewModel::showSignatures()
{
    fireAndForget(services_.showSettingsDialog(context_, SettingsSection::signatures), QStringLiteral("İmzalar"));
}

void CommandsViewModel::showContacts()
{
    fireAndForget(services_.showContactsPage(context_), QStringLiteral("Rehber"));
}

void CommandsViewModel::addAccount()
{
    fireAndForget(services_.showAccountDialog(context_), QStringLiteral("Hesap ekle"));
}

// Needs both an open mail and enabled AI. The check is repeated here because a snapshot taken
// earlier may no longer hold.
void CommandsViewModel::runMailTask(MailTask task)
{
    AppState *state = live();
    if (state && state->list().selected() && state->services().agent().enabled())
        fireAndForget(state->aiTasks().runMailTask(*state->list().selected(), task), mailTaskLabel(task));
}

// Depends on canTranslate, the same test the snapshot reports, and not directly on the agent being
// enabled.
void CommandsViewModel::translate()
{
    AppState *state = live();
    if (state && state->list().selected() && state->aiTasks().canTranslate())
        fireAndForget(state->aiTasks().translateMail(*state->list().selected()), QStringLiteral("Çevir"));
}

void CommandsViewModel::clearChecks()
{
    if (AppState *state = live())
        state->list().clearChecks();
}
