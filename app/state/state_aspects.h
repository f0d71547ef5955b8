#pragma once
#include <QFlags>

// What one notification of the application state says has changed, so screens update only what
// they show of it. Each part of the state marks the aspects of what it holds.
enum class StateAspect : unsigned {
    none = 0,
    accounts = 1u << 0,  // accounts, reloginNeeded, failCounts, retryAfter, default sender
    folders = 1u << 1,   // foldersByAccount
    counts = 1u << 2,    // viewCounts
    list = 1u << 3,      // source, mails
    selection = 1u << 4, // selected, loadingBody
    status = 1u << 5,    // status, syncing
    error = 1u << 6,     // error, syncError
    search = 1u << 7,    // search, serverSearching, serverHits
    checks = 1u << 8,    // checked
    chat = 1u << 9,      // chat, asking, askStatus, assistantOpen
    mailAi = 1u << 10,   // taskResults, translations
    settings = 1u << 11, // window settings, translation languages, AI settings
    services = 1u << 12, // what the AI and translation services said about themselves
    people = 1u << 13,   // contacts, signatures, sender rules
};
Q_DECLARE_FLAGS(StateAspects, StateAspect)
Q_DECLARE_OPERATORS_FOR_FLAGS(StateAspects)
