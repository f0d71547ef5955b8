/*
 * Reads the demo settings from the environment and builds a blank draft as JSON. Without
 * TOLVI_DATA_DIR read returns the defaults and looks at no other variable.
 */
#include "ui/program/demo_switches.h"

#include "core/json.h"

namespace {

int decimalOr(const QProcessEnvironment &environment, const QString &name, int fallback)
{
    bool ok = false;
    // An unset variable reads as an empty string, which toInt rejects, so it gives the fallback
    // just as "abc" does; "-5" is a number and is taken as it stands.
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

Json DemoSwitches::emptyDraft()
{
    Json draft = Json::object();
    draft["fromId"] = nullptr;
    // Text fields start as empty strings, while the ids and the delta start as null.
    for (const char *key : {"to", "body", "cc", "bcc", "subject"})
        draft[key] = "";
    draft["delta"] = nullptr;
    draft["signatureId"] = nullptr;
    draft["noSignature"] = false;
    draft["includeQuote"] = true;
    draft["replyToId"] = nullptr;
    draft["forwardId"] = nullptr;
    draft["replyAll"] = false;
    draft["aiDraft"] = false;
    draft["attachments"] = Json::array();
    draft["edited"] = false;
    return draft;
}
