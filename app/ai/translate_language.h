#pragma once
#include "core/export.h"

#include <QList>
#include <QString>
#include <optional>

// One row of the fixed table of translation languages.
struct TranslateLanguage {
    QString code;
    QString name;     // "Almanca"
    QString toForm;   // "Almancaya"
    QString fromForm; // "Almancadan"
};

// The 14 languages in their fixed order: tr, en, de, fr, es, it, ru, ar, nl, pl, pt, zh, ja, ko.
TOLVI_EXPORT const QList<TranslateLanguage> &translateLanguages();
TOLVI_EXPORT std::optional<TranslateLanguage> translateLanguage(const QString &code);
// The row's name, dative or ablative form; the code itself when the table has no such row.
TOLVI_EXPORT QString langName(const QString &code);
TOLVI_EXPORT QString langTo(const QString &code);
TOLVI_EXPORT QString langFrom(const QString &code);
