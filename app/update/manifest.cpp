/*
 * Turns the downloaded manifest body into a checked UpdateInfo. The payload is a JSON document
 * carried as a string inside the outer object, so the signature covers its exact bytes and nothing
 * has to be serialized again. The order matters: the payload's own fields are parsed only after
 * one of the trusted keys has verified it.
 */
#include "update/manifest.h"

#include "core/json.h"
#include "update/update_exception.h"
#include "update/update_source.h"

#include <sodium.h>

namespace {

std::optional<QByteArray> strictBase64(const QString &text)
{
    // By default Qt skips invalid characters; this option makes them an error. Empty text would
    // decode without one, so it is refused separately.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.isEmpty())
        return std::nullopt;
    return *decoded;
}

} // namespace

bool ed25519Verifies(const QByteArray &message, const QString &signatureBase64, const QString &keyBase64)
{
    // sodium_init returns 1 when the library was already initialised and -1 on failure, hence the
    // comparison. The static runs it once.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        return false;
    const auto signature = strictBase64(signatureBase64);
    const auto key = strictBase64(keyBase64);
    // The verify call takes bare pointers for signature and key and reads fixed lengths from them,
    // so both sizes must be checked first.
    if (!signature || !key || signature->size() != crypto_sign_BYTES || key->size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature->constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char *>(key->constData())) == 0;
}

UpdateInfo verifyManifest(const QString &body, const UpdateSource &source)
{
    const std::optional<Json> manifest = json::parse(body);
    if (!manifest || !manifest->is_object())
        throw UpdateException(QStringLiteral("Sürüm bilgisi okunamadı"));
    const auto payload = manifest->find("payload");
    const auto signature = manifest->find("signature");
    if (payload == manifest->end() || signature == manifest->end() || !payload->is_string() || !signature->is_string())
        throw UpdateException(QStringLiteral("Sürüm bilgisi imzasız"));

    const QByteArray message = QByteArray::fromStdString(payload->get<std::string>());
    const QString signatureText = QString::fromStdString(signature->get<std::string>());
    bool verified = false;
    // One matching key is enough. With an empty key list the loop does not run and the manifest is
    // refused.
    for (const QString &key : source.trustedKeys) {
        if (ed25519Verifies(message, signatureText, key)) {
            verified = true;
            break;
        }
    }
    if (!verified)
        throw UpdateException(QStringLiteral("Sürüm bilgisinin imzası doğrulanamadı"));

    const std::optional<Json> fields = json::parse(message);
    if (!fields || !fields->is_object())
        throw Failure(QStringLiteral("sürüm bilgisinin içeriği JSON nesnesi değil"));
    return UpdateInfo::fromPayload(*fields, source);
}
