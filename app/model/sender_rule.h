#pragma once
#include "core/export.h"
#include "model/enums.h"
#include "model/row.h"

#include <QString>

// One sender rule, a row of table `rules`.
struct TOLVI_EXPORT SenderRule {
    qint64 id = 0;
    QString pattern = QStringLiteral(""); // an address, or "@" followed by a domain
    RuleKind kind = RuleKind::customer;

    static SenderRule fromRow(const Row &row);
};
