#pragma once
// The answered mark of a mail a reply went out to, stored on the writer's window lane.
#include "core/export.h"

#include <QtGlobal>
#include <qcoro/qcorotask.h>

class StoreWriter;

// Stores mail `id` as answered through `writer`'s window lane and returns once it committed. A
// refused write throws SentButNotMarkedException with the store's text: the reply is out by
// then, so its caller must not read it as a failed send.
TOLVI_EXPORT QCoro::Task<> storeAnswered(StoreWriter &writer, qint64 id);
