#pragma once
#include "core/export.h"
#include "model/account.h"
#include "model/signature_item.h"
#include "signature/signature_data.h"

#include <QString>
#include <optional>

// The document a stored signature opens the designer with: its designer JSON, or, when it has
// none but HTML, the free-form template over that HTML; the account's name and address in the
// classic template for a new one (or the free-form template when asked).
TOLVI_EXPORT SignatureData startingSignatureData(const Account &account, const std::optional<SignatureItem> &item, bool freeForm = false);
