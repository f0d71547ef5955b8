#pragma once
#include "core/export.h"

#include <QString>
#include <array>

// The steps of the account wizard's connection progress, in order. The wizard shows verify and
// connect itself; the application state reports folders (the account is stored), mails (the
// first sync has begun) and ready.
enum class ConnectStep { verify, connect, folders, mails, ready };

inline constexpr std::array<ConnectStep, 5> kConnectSteps{ConnectStep::verify, ConnectStep::connect,
                                                          ConnectStep::folders, ConnectStep::mails,
                                                          ConnectStep::ready};

// "Hesap doğrulanıyor", "Posta sunucusuna bağlanılıyor", "Klasörler yükleniyor",
// "E-postalar senkronize ediliyor", "Hesap hazır".
TOLVI_EXPORT QString connectStepLabel(ConnectStep step);
