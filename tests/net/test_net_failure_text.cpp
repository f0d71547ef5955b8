// The platform's network failures as the error bar shows them: the frequent ones in Turkish,
// what the other side said kept after ours, the rare ones in the platform's own words.
#include "net/net_failure_text.h"

#include <QTest>

class TestNetFailureText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void socketFailures_data()
    {
        // The codes travel as int, which QVariant knows without a declaration, and the test casts
        // them back to the enum.
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("text");
        // The plain literals in the text columns are read as UTF-8 and stored as QString, so the
        // Turkish letters compare correctly.
        QTest::newRow("refused") << int(QAbstractSocket::ConnectionRefusedError) << "Connection refused" << "bağlantı reddedildi";
        QTest::newRow("closed") << int(QAbstractSocket::RemoteHostClosedError) << "The remote host closed the connection"
                                << "sunucu bağlantıyı kapattı";
        QTest::newRow("no such host") << int(QAbstractSocket::HostNotFoundError) << "Host not found" << "sunucu adı bulunamadı";
        QTest::newRow("timed out") << int(QAbstractSocket::SocketTimeoutError) << "Socket operation timed out"
                                   << "bağlantı zaman aşımına uğradı";
        QTest::newRow("network down") << int(QAbstractSocket::NetworkError) << "Network unreachable" << "ağ bağlantısı kesildi";
        // For a handshake failure our sentence comes first, then a colon and the platform's reason
        // unchanged.
        QTest::newRow("handshake keeps the reason")
            << int(QAbstractSocket::SslHandshakeFailedError) << "error:0A000410:SSL routines::sslv3 alert handshake failure"
            << "güvenli bağlantı (TLS) kurulamadı: error:0A000410:SSL routines::sslv3 alert handshake failure";
        // With no reason to add, the colon is left out as well, so the sentence does not end in ":
        // ".
        QTest::newRow("handshake without a reason") << int(QAbstractSocket::SslHandshakeFailedError) << ""
                                                    << "güvenli bağlantı (TLS) kurulamadı";
        // A code with no sentence of its own returns the platform's text untouched, without any
        // prefix.
        QTest::newRow("rare: the platform's text") << int(QAbstractSocket::ProxyAuthenticationRequiredError)
                                                   << "Proxy requires authentication" << "Proxy requires authentication";
    }
    void socketFailures()
    {
        QFETCH(int, error);
        QFETCH(QString, platform);
        // QTEST fetches the "text" column itself and compares the result with it, which is why
        // that column has no QFETCH here.
        QTEST(net::socketFailureText(QAbstractSocket::SocketError(error), platform), "text");
    }

    void certificateFailures_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrong name") << int(QSslError::HostNameMismatch) << "sertifika bu sunucu adına verilmemiş";
        // Both self-signed codes, for the certificate itself and for one further up its chain, are
        // expected to give the same sentence.
        QTest::newRow("self-signed") << int(QSslError::SelfSignedCertificate) << "sertifikayı sunucu kendisi imzalamış";
        QTest::newRow("self-signed chain") << int(QSslError::SelfSignedCertificateInChain) << "sertifikayı sunucu kendisi imzalamış";
        QTest::newRow("unknown issuer") << int(QSslError::UnableToGetLocalIssuerCertificate)
                                        << "sertifikayı güvenilen bir makam imzalamamış";
        QTest::newRow("expired") << int(QSslError::CertificateExpired) << "sertifikanın süresi dolmuş";
        QTest::newRow("not yet valid") << int(QSslError::CertificateNotYetValid) << "sertifika henüz geçerli değil";
        QTest::newRow("revoked") << int(QSslError::CertificateRevoked) << "sertifika iptal edilmiş";
        // The expected text is taken from Qt instead of being written out, so the row holds
        // whatever wording the installed Qt uses.
        QTest::newRow("rare: the platform's text") << int(QSslError::PathLengthExceeded)
                                                   << QSslError(QSslError::PathLengthExceeded).errorString();
    }
    void certificateFailures()
    {
        QFETCH(int, error);
        // An error built from its code alone, without a certificate, is enough: errorString()
        // derives the platform's text from that code.
        const QSslError e{QSslError::SslError(error)};
        QTEST(net::certificateFailureText(e.error(), e.errorString()), "text");
    }

    // QNetworkReply numbers its errors differently from QAbstractSocket: a refused connection is 1
    // here and 0 there. The sentences are the same, but the codes cannot be passed from one
    // function to the other.
    void transportFailures_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << "bağlantı reddedildi";
        QTest::newRow("closed") << int(QNetworkReply::RemoteHostClosedError) << "sunucu bağlantıyı kapattı";
        QTest::newRow("no such host") << int(QNetworkReply::HostNotFoundError) << "sunucu adı bulunamadı";
        QTest::newRow("timed out") << int(QNetworkReply::TimeoutError) << "bağlantı zaman aşımına uğradı";
        QTest::newRow("network down") << int(QNetworkReply::TemporaryNetworkFailureError) << "ağ bağlantısı kesildi";
        QTest::newRow("rare: the platform's text") << int(QNetworkReply::ProxyNotFoundError) << "Proxy not found";
    }
    void transportFailures()
    {
        QFETCH(int, error);
        // Each row is given the same platform text. The frequent codes must replace it with their
        // own sentence, and the last row must hand it back as it is.
        QTEST(net::transportFailureText(QNetworkReply::NetworkError(error), QStringLiteral("Proxy not found")), "text");
    }

    // Stands apart from the table above because it needs a platform text of its own, to show that
    // the reason after the colon comes from the caller.
    void transportHandshakeKeepsTheReason()
    {
        // The sentence before the colon is the one the socket handshake gives, so the same failure
        // reads alike for sockets and for network replies.
        QCOMPARE(net::transportFailureText(QNetworkReply::SslHandshakeFailedError, QStringLiteral("SSL handshake failed: no shared cipher")),
                 QStringLiteral("güvenli bağlantı (TLS) kurulamadı: SSL handshake failed: no shared cipher"));
    }
};

QTEST_GUILESS_MAIN(TestNetFailureText)
#include "test_net_failure_text.moc"
