#pragma once
#include <chrono>

// The timers and delays of the application state, in one place so tests can scale them down.
struct StateTimings {
    std::chrono::milliseconds tick{60'000};           // the background sync tick
    int fullSyncEvery = 5;                            // every n-th tick is a full sync
    std::chrono::milliseconds searchPause{500};       // typing pause before the server search
    std::chrono::milliseconds typingPause{100};       // typing pause before the palette's mail search
    std::chrono::milliseconds syncAfterSend{3'000};   // quick sync after a message was sent
    std::chrono::milliseconds firstSyncLimit{60'000}; // wait for a new account's first sync
    std::chrono::minutes maxRetryDelay{15};           // back-off ceiling: 1, 2, 4, 8, 15, 15 … min
    std::chrono::milliseconds passReload{250};        // during a pass the lists are read again at most this often
    std::chrono::milliseconds settingsRetry{2'000};   // a settings write refused by a lock is tried again
};
