#pragma once
#include "core/export.h"

#include <QByteArray>
#include <QString>

// The pages the browser shows at the end of a sign-in (UTF-8 HTML).
namespace oauth {

TOLVI_EXPORT QByteArray successPage();
// message comes from the provider or the request: it is HTML-escaped.
TOLVI_EXPORT QByteArray failPage(const QString &message);

} // namespace oauth
