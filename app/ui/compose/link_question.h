#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

// Asks inside the window of context for a link's address, current filled in. The address
// typed (an address without a scheme gets "https://"); an empty text when the link is removed;
// none when the question is closed. An address that may not be linked is refused in the
// question itself.
QCoro::Task<std::optional<QString>> askLinkAddress(QWidget *context, QString current);

// The address as it is linked: trimmed, "https://" before one without a scheme.
QString linkAddressFromInput(const QString &input);
