#pragma once
#include <chrono>

namespace net {

// Limits of one protocol connection; tests scale them down.
struct Timeouts {
    std::chrono::milliseconds connect{20'000}; // TCP connect and TLS handshake together
    std::chrono::milliseconds idle{90'000};    // longest wait for the next bytes of an answer
};

} // namespace net
