#include "ui/mail_view/mail_html_engine.h"

#include "platform/free_heap.h"
#include "render/mail_html_normalizer.h"
#include "ui/mail_view/pool_task.h"
#include "ui/web/mail_web_host.h"

#include <QThread>

MailHtmlEngine::MailHtmlEngine()
{
    pool_.setMaxThreadCount(2);
    pool_.setObjectName(QStringLiteral("mail-html"));
    firstScreenPool_.setMaxThreadCount(1);
    firstScreenPool_.setObjectName(QStringLiteral("mail-html-first-screen"));
}

MailHtmlEngine::~MailHtmlEngine()
{
    web_.reset();
    firstScreenPool_.waitForDone();
    pool_.waitForDone();
}

MailWebHost &MailHtmlEngine::web()
{
    if (!web_)
        web_ = std::make_unique<MailWebHost>(&pool_);
    return *web_;
}

void MailHtmlEngine::warm()
{
    web().warm();
    // Two at once, as a large body's top and its whole are normalised side by side: each finds
    // the other's worker busy and starts its own.
    for (int i = 0; i < 2; ++i)
        pool_.start([] { normalizeMailHtml(QStringLiteral("<p style=\"color:#1f1f1f\">Merhaba</p>"), 1024); });
}

void MailHtmlEngine::releaseFreeHeap()
{
    pool_.start([] { free_heap::releaseUnused(); });
}

int MailHtmlEngine::widthClass(int viewWidth)
{
    // The widths mail templates break at, and the desktop reader's above them.
    for (const int bound : {320, 360, 400, 480, 540, 600, 640, 700, 800})
        if (viewWidth <= bound)
            return bound;
    return 1024;
}

QCoro::Task<QString> MailHtmlEngine::normalize(QString prepared, int viewWidth, RenderTicket ticket)
{
    const AliveToken::Guard guard = alive_.guard();
    const int width = widthClass(viewWidth);
    // The cache holds each body once per width class.
    QString key = QString::number(width) + QLatin1Char('\n') + prepared;
    if (std::optional<QString> cached = cache_.find(key))
        co_return std::move(*cached);
    ++normalisations_;
    if (prepared.size() <= kInlineLength) {
        QString out = normalizeMailHtml(prepared, width);
        cache_.insert(key, out);
        co_return out;
    }
    auto job = onPool<QString>(&pool_, [prepared, width, ticket] {
        if (!ticket.wanted())
            return QString();
        QString out = normalizeMailHtml(prepared, width);
        // The tree of a long body is megabytes the heap would otherwise keep.
        free_heap::releaseUnused();
        return out;
    });
    QString out = co_await std::move(job);
    if (!guard)
        co_return QString();
    // Not kept when its body was given up: the job may not have run.
    if (ticket.wanted())
        cache_.insert(key, out);
    co_return out;
}
