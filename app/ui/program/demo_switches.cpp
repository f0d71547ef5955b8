#include "ui/program/demo_switches.h"

namespace {

int decimalOr(const QProcessEnvironment &environment, const QString &name, int fallback)
{
    bool ok = false;
    const int value = environment.value(name).toInt(&ok, 10);
    return ok ? value : fallback;
}

} // namespace

DemoSwitches DemoSwitches::read(const QProcessEnvironment &environment)
{
    DemoSwitches out;
    if (!environment.contains(QStringLiteral("TOLVI_DATA_DIR")))
        return out;
    if (environment.contains(QStringLiteral("TOLVI_DEMO_COMPOSE")))
        out.compose = environment.value(QStringLiteral("TOLVI_DEMO_COMPOSE"));
    out.notify = environment.value(QStringLiteral("TOLVI_NOTIFY_DEMO")) == QLatin1String("1");
    if (out.notify) {
        out.notifyCount = decimalOr(environment, QStringLiteral("TOLVI_NOTIFY_COUNT"), 1);
        out.notifyGapMs = decimalOr(environment, QStringLiteral("TOLVI_NOTIFY_GAP_MS"), 600);
    }
    return out;
}
