#pragma once
#include "core/export.h"
#include "model/account.h"
#include "model/signature_item.h"
#include "signature/signature_data.h"
#include "ui/signature/signature_images.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class AppState;
class QWidget;

// The document a stored signature opens the designer with: its designer JSON, or, when it has
// none but HTML, the free-form template over that HTML; the account's name and address in the
// classic template for a new one (or the free-form template when asked).
TOLVI_EXPORT SignatureData startingSignatureData(const Account &account, const std::optional<SignatureItem> &item, bool freeForm = false);

// Until the settings dialog's signatures section exists, the window's way to the designer: it
// opens the signature of the account used for new mail (the first account that is not a local
// archive), or a new one, and stores what the designer saves through the state. The text of a
// failure comes back (none on success, a cancel or without an account).
TOLVI_EXPORT QCoro::Task<std::optional<QString>> editAccountSignature(QWidget *context, AppState &state, SignatureEditorEnvironment environment = {});
