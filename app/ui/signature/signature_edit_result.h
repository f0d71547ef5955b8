#pragma once
#include "core/export.h"
#include "signature/signature_data.h"

#include <QString>

// What the designer hands back on "Kaydet".
struct TOLVI_EXPORT SignatureEditResult {
    QString name; // trimmed, never empty
    QString html;
    QString plain;
    SignatureData data;
};
