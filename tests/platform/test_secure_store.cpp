#include "platform/keychain_store.h"
#include "support/memory_secure_store.h"
#include "support/secret_service.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QTest>
#include <QUuid>
#include <exception>
#include <functional>

namespace {

// The message of the SecureStoreException the call throws, or a null text when it does not throw.
QString failureOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const SecureStoreException &e) {
        return e.message();
    }
    return QString();
}

// Write, read back, overwrite, remove, read missing and remove missing: the contract every store
// keeps. Another key written first stays as it was throughout.
void roundTrip(SecureStore &store, const QString &key)
{
    const QString other = key + QStringLiteral(":other");
    wait(store.write(other, QStringLiteral("başka")));

    QCOMPARE(wait(store.read(key)), std::nullopt);
    wait(store.write(key, QStringLiteral("ilk şifre")));
    QCOMPARE(wait(store.read(key)), std::optional<QString>(QStringLiteral("ilk şifre")));

    wait(store.write(key, QStringLiteral("ikinci şifre 🔑")));
    QCOMPARE(wait(store.read(key)), std::optional<QString>(QStringLiteral("ikinci şifre 🔑")));

    wait(store.remove(key));
    QCOMPARE(wait(store.read(key)), std::nullopt);
    wait(store.remove(key)); // removing a missing key is no error

    QCOMPARE(wait(store.read(other)), std::optional<QString>(QStringLiteral("başka")));
    wait(store.remove(other));
    QCOMPARE(wait(store.read(other)), std::nullopt);
}

// Runs checks that must not throw; a store failure fails the test with the store's message.
void withoutStoreFailure(const std::function<void()> &checks)
{
    try {
        checks();
    } catch (const SecureStoreException &e) {
        QFAIL(qPrintable(e.message()));
    }
}

} // namespace

class TestSecureStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void memoryStoreKeepsTheContract()
    {
        MemorySecureStore store;
        withoutStoreFailure([&] { roundTrip(store, QStringLiteral("account:1:password")); });
    }

    void memoryStoreFailsOnlyTheNextCall_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("read") << 0 << QStringLiteral("Güvenli depo okunamadı: kilitli");
        QTest::newRow("write") << 1 << QStringLiteral("Güvenli depoya yazılamadı: kilitli");
        QTest::newRow("remove") << 2 << QStringLiteral("Güvenli depodan silinemedi: kilitli");
    }

    void memoryStoreFailsOnlyTheNextCall()
    {
        QFETCH(int, operation);
        QFETCH(QString, message);
        MemorySecureStore store;
        wait(store.write(QStringLiteral("k"), QStringLiteral("v")));
        const auto call = [&] {
            if (operation == 0)
                wait(store.read(QStringLiteral("k")));
            else if (operation == 1)
                wait(store.write(QStringLiteral("k"), QStringLiteral("yeni")));
            else
                wait(store.remove(QStringLiteral("k")));
        };

        store.failNextCall(QStringLiteral("kilitli"));
        QCOMPARE(failureOf(call), message);
        QCOMPARE(wait(store.read(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
        QVERIFY(failureOf(call).isNull());
    }

    // The real keychain: a private session bus with an unlocked keyring (scripts/test). Without
    // one these fail, so that a run which cannot check the keychain is never green.
    void keychainStoreKeepsTheContract()
    {
        if (const std::optional<QString> problem = secretServiceProblem())
            QFAIL(qPrintable(*problem));
        // A service of its own per run, so nothing of the product's entries is touched.
        const QString service = QStringLiteral("Tolvi Mail test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        KeychainStore store(service);
        withoutStoreFailure([&] { roundTrip(store, QStringLiteral("account:7:password")); });
    }

    void keychainStoresKeepServicesApart()
    {
        if (const std::optional<QString> problem = secretServiceProblem())
            QFAIL(qPrintable(*problem));
        const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces);
        KeychainStore first(QStringLiteral("Tolvi Mail test A ") + suffix);
        KeychainStore second(QStringLiteral("Tolvi Mail test B ") + suffix);
        const QString key = QStringLiteral("shared-key");

        withoutStoreFailure([&] {
            wait(first.write(key, QStringLiteral("birinci")));
            QCOMPARE(wait(second.read(key)), std::nullopt);
            wait(second.remove(key));
            QCOMPARE(wait(first.read(key)), std::optional<QString>(QStringLiteral("birinci")));
            wait(first.remove(key));
        });
    }
};

QTEST_GUILESS_MAIN(TestSecureStore)
#include "test_secure_store.moc"
