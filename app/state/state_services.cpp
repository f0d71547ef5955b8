/*
 * Builds a window's services in the order they need each other: the secure store, the mail
 * backends, the agent, and then the AI services that use it. The members are declared in the same
 * order, so they are destroyed in reverse and a service goes before the ones it was built on.
 */
#include "state/state_services.h"

#include "ai/assistant.h"
#include "ai/classifier.h"
#include "ai/mail_ai.h"
#include "ai/translator.h"
#include "api/api_backend.h"
#include "mail/local_backend.h"
#include "platform/keychain_store.h"
#include "state/state_options.h"
#include "store/app_db.h"

StateServices::StateServices(AppDb &db, StoreWriter &writer, StoreReader &reader, const AppStateOptions &options)
{
    if (options.secureStore) {
        secureStore_ = options.secureStore;
    } else {
        ownStore_ = std::make_unique<KeychainStore>();
        secureStore_ = ownStore_.get();
    }
    AppDb *store = &db;
    MailServiceOptions mailOptions = options.mail;
    // The clock keeps a pointer to the database, so the database must outlive the mail service.
    mailOptions.clock = [store] { return store->now(); };

    imap_ = std::make_unique<MailService>(db, writer, *secureStore_, mailOptions);
    apiBackend_ = std::make_unique<ApiBackend>(db, writer, *secureStore_, options.api);
    local_ = std::make_unique<LocalBackend>(db, writer);
    agent_ = std::make_unique<AgentClient>(db, *apiBackend_, *secureStore_, options.agent);
    classifier_ = std::make_unique<Classifier>(reader, writer, *agent_);
    assistant_ = std::make_unique<Assistant>(db, *agent_);
    translator_ = std::make_unique<Translator>(db, *apiBackend_, options.translatorStatusInterval);
    mailAi_ = std::make_unique<MailAi>(agent_->completeFunction(), translator_->callFunction());
}

// Defaulted here because unique_ptr needs the complete types to delete them, and the header only
// declares them.
StateServices::~StateServices() = default;

OAuthService &StateServices::oauth()
{
    return imap_->oauth();
}
