#include "redact.h"

QString redactSecrets(const QString &text)
{
    return text;
}
