/*
 * Finds out step by step whether a secret service is usable: bus address, connection, an answering
 * service, a default keyring, and that keyring being unlocked. Each step builds on the one before,
 * so the order matters, and the first failure returns a text that ends with how to run the tests.
 * The keyring is only asked about, and no entry is written to it.
 */
#include "secret_service.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

// Limit for one call. Three calls can follow each other, so a slow service may hold the caller for
// about 3 × 5000 ms = 15 s.
constexpr int kAnswerTimeoutMs = 5000;

QString howToRun()
{
    return QStringLiteral(" Run the keychain tests through scripts/test, which starts a private session bus with "
                          "an unlocked keyring: TOLVI_BUILD_DIR=<build dir> bash scripts/test -R test_secure_store");
}

} // namespace

std::optional<QString> secretServiceProblem()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("DBUS_SESSION_BUS_ADDRESS is not set: there is no session bus.") + howToRun();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("the session bus does not answer (%1).").arg(bus.lastError().message()) + howToRun();
    // A ping starts a service the bus can activate, and fails when nobody provides one.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    // A timeout comes back as an error message too, so the one test below covers a missing service
    // and a silent one.
    const QDBusMessage reply = bus.call(ping, QDBus::Block, kAnswerTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return QStringLiteral("the secret service does not answer on the session bus (%1: %2).")
                   .arg(reply.errorName(), reply.errorMessage())
               + howToRun();
    // An activated service without an unlocked default keyring would fail every write, or ask
    // for a password nobody types.
    QDBusMessage alias = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    alias << QStringLiteral("default");
    const QDBusMessage collection = bus.call(alias, QDBus::Block, kAnswerTimeoutMs);
    // constFirst() needs at least one argument, so a reply without any becomes an empty path,
    // which counts as no keyring. The service answers "/" when the alias points at no collection.
    const QString path = collection.arguments().isEmpty()
                             ? QString()
                             : qvariant_cast<QDBusObjectPath>(collection.arguments().constFirst()).path();
    if (collection.type() == QDBusMessage::ErrorMessage || path.isEmpty() || path == QLatin1String("/"))
        return QStringLiteral("the secret service has no default keyring.") + howToRun();
    QDBusMessage locked = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path,
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("Get"));
    locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage state = bus.call(locked, QDBus::Block, kAnswerTimeoutMs);
    // Get wraps the property in a variant, hence the second unwrapping before toBool(). A state
    // that cannot be read counts as locked.
    if (state.type() == QDBusMessage::ErrorMessage || state.arguments().isEmpty()
        || qvariant_cast<QDBusVariant>(state.arguments().constFirst()).variant().toBool())
        return QStringLiteral("the default keyring of the secret service is locked.") + howToRun();
    return std::nullopt;
}
