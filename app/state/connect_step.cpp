/*
 * Gives each connection step its Turkish label; the switch has no default, so a value outside the
 * enum ends in the empty string below it.
 */
#include "state/connect_step.h"

QString connectStepLabel(ConnectStep step)
{
    switch (step) {
    case ConnectStep::verify:
        return QStringLiteral("Hesap doğrulanıyor");
    case ConnectStep::connect:
        return QStringLiteral("Posta sunucusuna bağlanılıyor");
    case ConnectStep::folders:
        return QStringLiteral("Klasörler yükleniyor");
    case ConnectStep::mails:
        return QStringLiteral("E-postalar senkronize ediliyor");
    case ConnectStep::ready:
        return QStringLiteral("Hesap hazır");
    }
    return {};
}
