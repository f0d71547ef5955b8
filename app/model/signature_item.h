#pragma once
#include "core/export.h"
#include "core/json_fwd.h"
#include "model/row.h"

#include <QString>
#include <optional>

// One stored signature of an account, a row of table `signatures`.
struct TOLVI_EXPORT SignatureItem {
    std::optional<qint64> id; // none until stored
    qint64 accountId = 0;
    std::optional<qint64> remoteId; // the signature's id on our mail service
    QString name = QStringLiteral("");
    QString html = QStringLiteral("");
    QString plain = QStringLiteral("");
    // The signature designer's document as JSON text; opaque here.
    QString dataJson = QStringLiteral("{}");
    bool defaultNew = false;
    bool defaultReply = false;

    static SignatureItem fromRow(const Row &row);
    // A signature as the service sends it; missing keys take their defaults.
    static SignatureItem fromApi(qint64 accountId, const Json &object);
    // The object the service takes: name, html, plain, data, default_new, default_reply.
    Json toApi() const;
};
