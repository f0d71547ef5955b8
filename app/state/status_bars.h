#pragma once
#include "core/export.h"

#include <QString>
#include <optional>

class StateNotifier;

// The window's status line and error bar. Both texts are redacted when set; a change marks the
// status or the error aspect.
class TOLVI_EXPORT StatusBars {
public:
    explicit StatusBars(StateNotifier &notifier) : notifier_(notifier) {}

    const QString &status() const { return status_; }
    const std::optional<QString> &error() const { return error_; }

    // Clears the error bar.
    void setError();

    void setStatus(QString text);
    // None clears.
    void setErrorText(std::optional<QString> text);

private:
    StateNotifier &notifier_;
    QString status_;
    std::optional<QString> error_;
};
