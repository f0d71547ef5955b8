#pragma once
#include "core/export.h"

#include <memory>

class AgentClient;
class ApiBackend;
class AppDb;
class Assistant;
class Classifier;
class LocalBackend;
class MailAi;
class MailService;
class OAuthService;
class SecureStore;
class StoreReader;
class StoreWriter;
class Translator;
struct AppStateOptions;

// The services of one window's state, built on its store connection and its store writer: the
// secure store (the one given, else the platform keychain), the three mail backends and the AI
// services.
class TOLVI_EXPORT StateServices {
public:
    StateServices(AppDb &db, StoreWriter &writer, StoreReader &reader, const AppStateOptions &options);
    ~StateServices();
    StateServices(const StateServices &) = delete;
    StateServices &operator=(const StateServices &) = delete;

    SecureStore &secureStore() { return *secureStore_; }
    MailService &imap() { return *imap_; }
    ApiBackend &apiBackend() { return *apiBackend_; }
    LocalBackend &local() { return *local_; }
    AgentClient &agent() { return *agent_; }
    const AgentClient &agent() const { return *agent_; }
    Classifier &classifier() { return *classifier_; }
    Assistant &assistant() { return *assistant_; }
    Translator &translator() { return *translator_; }
    const Translator &translator() const { return *translator_; }
    MailAi &mailAi() { return *mailAi_; }
    OAuthService &oauth();

private:
    std::unique_ptr<SecureStore> ownStore_;
    SecureStore *secureStore_ = nullptr;
    std::unique_ptr<MailService> imap_;
    std::unique_ptr<ApiBackend> apiBackend_;
    std::unique_ptr<LocalBackend> local_;
    std::unique_ptr<AgentClient> agent_;
    std::unique_ptr<Classifier> classifier_;
    std::unique_ptr<Assistant> assistant_;
    std::unique_ptr<Translator> translator_;
    std::unique_ptr<MailAi> mailAi_;
};
