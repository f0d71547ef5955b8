#pragma once
#include "ai/agent_client.h"
#include "api/tolvi_api_options.h"
#include "mail/mail_service.h"
#include "state/state_timings.h"

#include <chrono>
#include <functional>

class ExtractWorker;
class MailBackend;
class SecureStore;
struct Account;

// What an AppState may be given instead of its defaults (tests point the peers at loopback
// fakes and scale the timers down).
struct AppStateOptions {
    bool autoSync = true; // off in compose windows: no tick, no start-up task
    // The program's main window: its first folders, counts and list are read on the store's
    // reader while the window is built and painted (MailListState::readFirst); otherwise they
    // are read at once, before the constructor returns.
    bool firstListOnReader = false;
    StateTimings timings;
    SecureStore *secureStore = nullptr; // not owned; none: the platform keychain
    MailServiceOptions mail;            // its clock is replaced by the store's
    TolviApiOptions api;
    AgentClientOptions agent;
    std::chrono::milliseconds translatorStatusInterval{600'000};
    ExtractWorker *extractWorker = nullptr; // not owned; none: the process-wide worker
    // The backend of an account in place of the built-in one of its kind; nullptr keeps that one.
    std::function<MailBackend *(const Account &)> backendOverride;
};
