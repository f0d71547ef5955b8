/*
 * Keeps a failure's message both as QString and as UTF-8, so what() can return a pointer that
 * lives as long as the exception.
 */
#include "core/failure.h"

// utf8_ is built from message_, so message_ must stay declared before it.
Failure::Failure(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

QString failureText(const std::exception &e)
{
    if (const auto *f = dynamic_cast<const Failure *>(&e))
        return f->message();
    return QString::fromUtf8(e.what());
}
