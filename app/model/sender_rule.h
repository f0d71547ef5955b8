#pragma once
#include "core/export.h"
#include "model/enums.h"
#include "model/row.h"

#include <QString>
#include <optional>

// One sender rule, a row of table `rules`.
struct TOLVI_EXPORT SenderRule {
    qint64 id = 0;
    QString pattern = QStringLiteral(""); // an address, or "@" followed by a domain
    RuleKind kind = RuleKind::customer;

    static SenderRule fromRow(const Row &row);
    // The pattern a typed text stands for, trimmed and lower-cased: an address whose domain is
    // a host name, or "@" and a host name (at least two labels of letters, digits and inner
    // hyphens). None for any other text, so no blank, wildcard or second "@" reaches a rule.
    static std::optional<QString> patternOf(const QString &typed);

    bool operator==(const SenderRule &) const = default;
};
