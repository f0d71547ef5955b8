#pragma once
#include "core/export.h"
#include "core/json_fwd.h"
#include "model/row.h"

#include <QString>
#include <optional>

// One address-book entry of an account, a row of table `contacts`.
struct TOLVI_EXPORT Contact {
    std::optional<qint64> id; // none until stored
    qint64 accountId = 0;
    std::optional<qint64> remoteId; // the entry's id on our mail service
    QString name = QStringLiteral("");
    QString email = QStringLiteral("");
    QString phone = QStringLiteral("");
    QString mobile = QStringLiteral("");
    QString company = QStringLiteral("");
    QString title = QStringLiteral("");
    QString notes = QStringLiteral("");
    bool favorite = false;

    static Contact fromRow(const Row &row);
    // An entry as the service sends it; missing keys give '' and a non-number id no remote id.
    static Contact fromApi(qint64 accountId, const Json &object);
    // The object the service takes: name, email, phone, mobile, company, title, notes, favorite.
    Json toApi() const;

    QString label() const { return name.isEmpty() ? email : name; }
    bool operator==(const Contact &) const = default;
};
