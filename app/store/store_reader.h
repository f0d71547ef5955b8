#pragma once
#include "store/store_thread.h"

// The store's reader of one window: the reads a screen waits for while the user types or
// redraws (the open mail's conversation, the assistant's cited mails, the palette's mail search)
// run here instead of on the window's connection. Each job sees what was committed when it
// starts; it is not meant to write.
class TOLVI_EXPORT StoreReader : public StoreThread {
public:
    explicit StoreReader(QString path, Clock clock = systemClock());
};
