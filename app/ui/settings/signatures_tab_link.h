#pragma once
#include "ui/settings/signatures_tab_view_model.h"

#include <QColor>
#include <QIcon>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

// A small round dot in an account's colour, shown before its address.
QIcon accountDotIcon(const QColor &color);

// The link dialog inside the window of context: the accounts to copy the signature to (none
// ticked at first), "Tümü" and "Hiçbiri", and whether the copies are the defaults there. The
// choice of "Bağla", which is enabled only while an account is ticked; none otherwise.
QCoro::Task<std::optional<SignatureLinkChoice>> askSignatureLink(QWidget *context, SignatureLinkRequest request);
