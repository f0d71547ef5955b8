#pragma once
#include "support/fake_http_server.h"
#include "update/update_source.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// An Ed25519 key pair made for one test (libsodium's crypto_sign_keypair); nothing is stored.
struct TestSigningKey {
    QByteArray publicKey;
    QByteArray secretKey;

    static TestSigningKey generate();
    QString publicBase64() const { return QString::fromLatin1(publicKey.toBase64()); }
    // The detached signature of message, in Base64.
    QString sign(const QByteArray &message) const;
    // {"payload": payload, "signature": its signature}.
    QByteArray manifest(const QByteArray &payload) const;
};

// A download portal on a local HTTPS server (the test CA trusted): the manifest at its place,
// installers under /indir/tolvi-mail/, a key pair and a private download folder of its own.
class UpdatePortal {
public:
    UpdatePortal();

    FakeHttpServer &server() { return server_; }
    const TestSigningKey &key() const { return key_; }
    // A source on this portal trusting its key, with the given current version.
    UpdateSource source(const QString &currentVersion = QStringLiteral("1.3.13+21")) const;
    QString downloadFolder() const { return folder_.filePath(QStringLiteral("tolvi-mail-guncelleme")); }

    // The payload of an installer served at "/indir/tolvi-mail/<name>" (its size and digest);
    // extra fields are merged in ("version", "mandatory", …) as raw JSON members.
    QByteArray payloadFor(const QByteArray &installer, const QString &version, const QByteArray &extra = {}) const;
    // Serves body at "/indir/tolvi-mail/<name>".
    void serveInstaller(const QString &name, const QByteArray &body);
    // Serves the signed manifest of payload.
    void serveManifest(const QByteArray &payload);
    QString installerUrl(const QString &name) const;

private:
    FakeHttpServer server_;
    TestSigningKey key_;
    QTemporaryDir folder_;
};
