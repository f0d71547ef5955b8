#pragma once
#include <QSslConfiguration>
#include <QString>

// The test certificate authority of tests/support/certs. Tests trust it by adding it to
// the process's default TLS configuration; the product code has no switch for this.
namespace testtls {

QString certsDir();
// Adds the test CA to QSslConfiguration::defaultConfiguration() (idempotent).
void trustTestCa();
// Server-side configuration with the loopback certificate (localhost, 127.0.0.1, ::1).
QSslConfiguration serverConfiguration();
// Paths of the PEM files, for peers started as separate processes (Dovecot, SMTP).
QString caPemPath();
QString serverCertPath();
QString serverKeyPath();

} // namespace testtls
