/*
 * Adjusts the engine through the environment, going by the effective user id.
 */
#include "web_engine_env.h"

#include <QByteArray>
#include <QtGlobal>
#include <unistd.h>

void allowWebEngineForTests()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArrayLiteral("1"));
}
