/*
 * Turns the exception in flight into text and prints it for work that nobody awaits.
 */
#include "core/async.h"

#include "core/failure.h"
#include "core/redact.h"

#include <QDebug>
#include <exception>

namespace detail {

void reportDetachedFailure(const QString &context, const QString &text)
{
    qWarning().noquote() << redactSecrets(context + QStringLiteral(": ") + text);
}

// Call it only inside a catch block: with no exception in flight the bare throw ends in
// std::terminate.
QString currentFailureText()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return failureText(e);
    } catch (...) {
        return QStringLiteral("bilinmeyen hata");
    }
}

} // namespace detail
