/*
 * Stores the redacted texts and marks their aspects. Only setError also notifies; after setStatus
 * or setErrorText the caller must call notify for the change to be sent.
 */
#include "state/status_bars.h"

#include "core/redact.h"
#include "state/state_notifier.h"

void StatusBars::setError()
{
    setErrorText(std::nullopt);
    notifier_.notify();
}

void StatusBars::setStatus(QString text)
{
    status_ = redactSecrets(text);
    notifier_.mark(StateAspect::status);
}

void StatusBars::setErrorText(std::optional<QString> text)
{
    error_ = text ? std::optional<QString>(redactSecrets(*text)) : std::nullopt;
    notifier_.mark(StateAspect::error);
}
