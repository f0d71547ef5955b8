#pragma once
#include "core/export.h"
#include "state/accounts_state.h"
#include "state/assistant_chat.h"
#include "state/attachment_indexer.h"
#include "state/mail_actions.h"
#include "state/mail_ai_tasks.h"
#include "state/mail_list_state.h"
#include "state/mail_lookups.h"
#include "state/people_state.h"
#include "state/state_aspects.h"
#include "state/state_context.h"
#include "state/state_exception.h"
#include "state/state_options.h"
#include "state/sync_engine.h"
#include "state/window_settings.h"

#include <QObject>
#include <memory>

class AppDb;

// The one state object of a window: what the main window shows and every operation the screens
// call, in focused parts that screens reach through it:
//
//   sync()      the sync engine: tick, start-up, passes, back-off, one account now
//   list()      folders, counts, the message list, the open mail, bulk checks, search
//   lookups()   the reads screens show beside the state (conversation, cited mails, the
//               palette's mails), on the store's reader
//   actions()   mail actions on one mail or the checked ones, attachments, sending
//   indexer()   attachment indexing
//   aiTasks()   the AI's tasks and translations of single mails
//   assistant() the assistant chat
//   accounts()  the accounts, adding, removing, signing in again, the default sender
//   people()    contacts, signatures, suggestions, sender rules, corrections by hand
//   settings()  window settings, translation languages, AI settings
//   bars()      the status line and the error bar
//
// It owns its store connection and the services (services()). After every change it emits
// changed() with the aspects that changed, whichever part changed them, so screens update only
// what they show.
//
// Everything runs on the window's event loop; coroutines check that the state is still alive
// (and not disposed) after every wait before they touch it again.
class TOLVI_EXPORT AppState : public QObject {
    Q_OBJECT
public:
    using Aspect = StateAspect;
    using Aspects = StateAspects;

    // Takes over the connection; builds the services, loads the lists and, with autoSync,
    // starts the tick and schedules the start-up task for the first turn of the event loop.
    explicit AppState(std::unique_ptr<AppDb> db, AppStateOptions options = {});
    ~AppState() override;
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    AppDb &db() { return context_.db(); }
    // Gives the window's connection's page cache back to the system (after a long mail shown),
    // in steps of a few milliseconds a turn; ends once it is given back.
    QCoro::Task<> releaseStoreMemory();
    StateServices &services() { return context_.services(); }
    const StateTimings &timings() const { return context_.timings(); }

    SyncEngine &sync() { return sync_; }
    const SyncEngine &sync() const { return sync_; }
    MailListState &list() { return list_; }
    const MailListState &list() const { return list_; }
    MailActions &actions() { return actions_; }
    MailLookups &lookups() { return lookups_; }
    AttachmentIndexer &indexer() { return indexer_; }
    const AttachmentIndexer &indexer() const { return indexer_; }
    MailAiTasks &aiTasks() { return aiTasks_; }
    const MailAiTasks &aiTasks() const { return aiTasks_; }
    AssistantChat &assistant() { return assistant_; }
    const AssistantChat &assistant() const { return assistant_; }
    AccountsState &accounts() { return accounts_; }
    const AccountsState &accounts() const { return accounts_; }
    PeopleState &people() { return people_; }
    WindowSettings &settings() { return settings_; }
    StatusBars &bars() { return context_.bars(); }
    const StatusBars &bars() const { return context_.bars(); }

    // Stops the tick, closes the store and drops the listeners; running work ends quietly.
    void dispose();
    bool disposed() const { return context_.disposed(); }

Q_SIGNALS:
    void changed(AppState::Aspects aspects);

private:
    QCoro::Task<> readFirstList();

    // The context first: every part is built on it, and it goes last.
    StateContext context_;
    MailListState list_;
    AttachmentIndexer indexer_;
    SyncEngine sync_;
    MailActions actions_;
    AccountsState accounts_;
    PeopleState people_;
    WindowSettings settings_;
    MailAiTasks aiTasks_;
    AssistantChat assistant_;
    MailLookups lookups_;
};
