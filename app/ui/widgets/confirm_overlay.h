#pragma once
#include "core/export.h"

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// The texts and keys of a question asked in its window.
struct ConfirmRequest {
    QString title;
    QString text;
    QString acceptText;
    QString cancelText = QStringLiteral("Vazgeç");
    // The objectNames: the panel key + "_dialog", its buttons key + "_accept" and key + "_cancel".
    QString key = QStringLiteral("confirm");
};

// Asks inside the window of context (a WindowOverlay) and waits for the answer: true only for the
// accept button; cancel, Esc, a click beside the panel or the window going away give false. The
// texts are shown as plain text.
TOLVI_EXPORT QCoro::Task<bool> confirmInWindow(QWidget *context, ConfirmRequest request);
