#pragma once
#include "core/export.h"

#include <QtGlobal>
#include <optional>

class AppDb;

// The server's size of a stored mail (RFC822.SIZE, 0 when it gave none); none when the mail is
// not stored.
TOLVI_EXPORT std::optional<qint64> storedMailSize(AppDb &db, qint64 mailId);
