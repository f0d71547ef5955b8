#pragma once
#include "core/export.h"
#include "model/account.h"

#include <QString>
#include <optional>

// One progress report of an Outlook import: the phase, items done of total (0 while the total
// is open) and an extra text (the folder being read, the upload counts; empty for none).
struct TOLVI_EXPORT ImportProgress {
    QString label;
    int done = 0;
    int total = 0;
    QString detail;

    // None while the total is below 1, else done / total within 0 to 1.
    std::optional<double> fraction() const;
};

// The outcome of a finished import (failures are exceptions).
struct ImportResult {
    int imported = 0;     // accepted by the server
    int skipped = 0;      // failed or refused
    int alreadyThere = 0; // not sent: already on the server (or earlier in the same import)
    bool stopped = false; // stopped before it was complete
    Account account;      // the target account
};
