/*
 * Loads the PEM files of the test certificates into Qt's TLS configuration. The client side
 * changes the default of the whole process, while the server side gets a configuration of its own
 * to return. A file that cannot be opened throws, naming its path.
 */
#include "test_tls.h"
#include "support/test_paths.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <stdexcept>

namespace testtls {

namespace {
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}
} // namespace

QString certsDir() { return testpaths::certsDir(); }
QString caPemPath() { return certsDir() + QStringLiteral("/ca.pem"); }
QString serverCertPath() { return certsDir() + QStringLiteral("/server.pem"); }
QString serverKeyPath() { return certsDir() + QStringLiteral("/server.key"); }

void trustTestCa()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // defaultConfiguration() returns a copy, so the added CA counts only once the copy is set as
    // the default again.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromData(readAll(caPemPath()), QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(config);
}

QSslConfiguration serverConfiguration()
{
    // Starts from the current default, so it also carries the test CA when trustTestCa() ran
    // before.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(readAll(serverCertPath()), QSsl::Pem));
    config.setPrivateKey(QSslKey(readAll(serverKeyPath()), QSsl::Rsa, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone); // servers do not ask clients for certificates
    return config;
}

} // namespace testtls
