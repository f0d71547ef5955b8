/*
 * Picks the host of the mail bodies: the engine's, made through the function its library hands
 * over, or this plain one, whose warm-up ends at once. Both make and loadEngine ask available()
 * first, so neither loads the library where the engine cannot start.
 */
#include "ui/web/mail_web_host.h"

#include "ui/web/mail_web_view.h"
#include "ui/web/web_engine_library.h"

#include <unistd.h>

std::unique_ptr<MailWebHost> MailWebHost::make(QThreadPool *pool)
{
    if (available())
        if (const WebEngineParts *parts = webEngineParts())
            return parts->makeHost(pool);
    return std::make_unique<MailWebHost>(pool);
}

void MailWebHost::loadEngine()
{
    if (available())
        webEngineParts();
}

MailWebHost::MailWebHost(QThreadPool *pool, QObject *parent) : QObject(parent), pool_(pool) {}

MailWebHost::~MailWebHost() = default;

bool MailWebHost::available()
{
    if (geteuid() != 0)
        return true;
    return qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1
           || qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
}

MailWebView *MailWebHost::makeView(QWidget *parent)
{
    return new MailWebView(parent);
}

MailWebProfile &MailWebHost::profile()
{
    qFatal("MailWebHost::profile: no web engine here");
}

void MailWebHost::warm()
{
    if (warmed_)
        return;
    // Set before the signal, so that a slot which asks isWarm() or calls warm() again finds it
    // done.
    warmed_ = true;
    Q_EMIT warmed();
}
