#pragma once
#include "core/export.h"
#include "update/update_info.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct UpdateSource;

// Whether signature is an Ed25519 signature of message by the key (32 bytes in Base64). Bad
// Base64 and wrong lengths are a failed verification, never an error.
TOLVI_EXPORT bool ed25519Verifies(const QByteArray &message, const QString &signatureBase64, const QString &keyBase64);

// The manifest's body: a JSON object whose text "payload" carries the Ed25519 "signature" of one
// of the source's trusted keys; the payload's fields checked (UpdateInfo::fromPayload).
TOLVI_EXPORT UpdateInfo verifyManifest(const QString &body, const UpdateSource &source);
