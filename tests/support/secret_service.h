#pragma once
#include <QString>
#include <optional>

// Why the keychain tests cannot reach a secret service on the session bus, or nothing when
// one answers. The text says how to run them (scripts/test starts a private session bus with an
// unlocked keyring).
std::optional<QString> secretServiceProblem();
