#pragma once
#include "core/export.h"
#include "core/json_fwd.h"

#include <QProcessEnvironment>
#include <QString>
#include <optional>

// The demonstration switches of the environment, for showing the program: each counts only while
// TOLVI_DATA_DIR is present too (whatever its value).
struct TOLVI_EXPORT DemoSwitches {
    // TOLVI_DEMO_COMPOSE present: "window" opens a compose window, any other value the composer in
    // the main window.
    std::optional<QString> compose;
    // TOLVI_NOTIFY_DEMO exactly "1": count test notifications (TOLVI_NOTIFY_COUNT, 1 when missing or
    // not a decimal integer) gapMs apart (TOLVI_NOTIFY_GAP_MS, 600 likewise).
    bool notify = false;
    int notifyCount = 1;
    int notifyGapMs = 600;

    bool any() const { return compose || notify; }
    bool operator==(const DemoSwitches &) const = default;

    static DemoSwitches read(const QProcessEnvironment &environment);
    // The compose demonstration's empty draft in its JSON form: every text empty, the quote on,
    // no attachments, the optional fields null, the keys in the draft's order.
    static Json emptyDraft();
};
