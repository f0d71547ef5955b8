/*
 * Signs update manifests with a throwaway key and offers them, with the installers they describe,
 * on a local server. A test builds a payload from the installer's bytes, then registers both as
 * routes; source() hands the client the matching address, public key and download folder.
 */
#include "support/update_portal.h"

#include "support/test_tls.h"

#include <QCryptographicHash>
#include <sodium.h>

TestSigningKey TestSigningKey::generate()
{
    // sodium_init() returns 1 when the library was already started, so only a negative result is a
    // failure.
    if (sodium_init() < 0)
        qFatal("libsodium could not start");
    TestSigningKey key;
    key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(key.publicKey.data()),
                        reinterpret_cast<unsigned char *>(key.secretKey.data()));
    return key;
}

QString TestSigningKey::sign(const QByteArray &message) const
{
    // A detached signature has a fixed length, so the buffer is sized beforehand and no length is
    // asked back.
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return QString::fromLatin1(signature.toBase64());
}

namespace {

// Escapes only quotes and backslashes, so {"app" becomes {\"app\". The input must hold no control
// characters such as a raw line break, which JSON forbids inside a string.
QByteArray jsonString(const QByteArray &utf8)
{
    QByteArray out = "\"";
    for (const char c : utf8) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

QByteArray TestSigningKey::manifest(const QByteArray &payload) const
{
    // The signature covers the payload as it was before escaping, so a reader has to decode the
    // JSON string first and verify those bytes.
    return "{\"payload\":" + jsonString(payload) + ",\"signature\":\"" + sign(payload).toLatin1() + "\"}";
}

UpdatePortal::UpdatePortal() : key_(TestSigningKey::generate())
{
    testtls::trustTestCa();
}

UpdateSource UpdatePortal::source(const QString &currentVersion) const
{
    UpdateSource source;
    source.portal = server_.baseUrl();
    source.trustedKeys = {key_.publicBase64()};
    source.currentVersion = currentVersion;
    source.downloadFolder = downloadFolder();
    return source;
}

QString UpdatePortal::installerUrl(const QString &name) const
{
    return server_.baseUrl().toString() + QStringLiteral("/indir/tolvi-mail/") + name;
}

QByteArray UpdatePortal::payloadFor(const QByteArray &installer, const QString &version, const QByteArray &extra) const
{
    const QByteArray digest = QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex();
    // The address is derived from the version: "1.4.0" gives setup-1.4.0.exe. The installer must
    // be served under exactly that name for the address to lead to it.
    QByteArray payload = "{\"app\":\"tolvi-mail-windows\",\"version\":\"" + version.toUtf8() + "\",\"url\":\"" +
                         installerUrl(QStringLiteral("setup-") + version + QStringLiteral(".exe")).toUtf8() +
                         "\",\"sha256\":\"" + digest + "\",\"size\":" + QByteArray::number(installer.size());
    if (!extra.isEmpty())
        payload += "," + extra;
    return payload + "}";
}

void UpdatePortal::serveInstaller(const QString &name, const QByteArray &body)
{
    // The handler keeps its own copy of body, since it runs on later requests, after this call has
    // returned.
    server_.route("GET", QStringLiteral("/indir/tolvi-mail/") + name, [body](const FakeRequest &) {
        return FakeResponse::text(body, 200, "application/octet-stream");
    });
}

void UpdatePortal::serveManifest(const QByteArray &payload)
{
    const QByteArray manifest = key_.manifest(payload);
    server_.route("GET", QStringLiteral("/indir/tolvi-mail/surum.json"),
                  [manifest](const FakeRequest &) { return FakeResponse::json(manifest); });
}
