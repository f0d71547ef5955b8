#include "ui/mail_view/mail_html_engine.h"

#include "core/free_heap.h"
#include "render/mail_html_normalizer.h"
#include "ui/mail_view/pool_task.h"
#include "ui/web/mail_web_host.h"

#include <QThread>
#include <utility>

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
    if (!web_) {
        web_ = MailWebHost::make(&pool_);
        // Made while the warm-up's load ran (a reader came first): its view waits for the
        // warm-up's, as it would have once the warm-up began.
        for (auto &[context, then] : std::exchange(warmWaiters_, {}))
            if (context)
                QObject::connect(web_.get(), &MailWebHost::warmed, context, std::move(then), Qt::SingleShotConnection);
        if (warming_)
            web_->warm();
    }
    return *web_;
}

bool MailHtmlEngine::webWarm() const
{
    return web_ && web_->isWarm();
}

void MailHtmlEngine::whenWebWarm(QObject *context, std::function<void()> then)
{
    if (web_)
        QObject::connect(web_.get(), &MailWebHost::warmed, context, std::move(then), Qt::SingleShotConnection);
    else
        warmWaiters_.emplace_back(context, std::move(then));
}

void MailHtmlEngine::warm()
{
    if (std::exchange(warming_, true))
        return;
    fireAndForget(warmWeb(), QStringLiteral("web engine warm-up"));
    // Two at once, as a large body's top and its whole are normalised side by side: each finds
    // the other's worker busy and starts its own.
    for (int i = 0; i < 2; ++i)
        pool_.start([] { normalizeMailHtml(QStringLiteral("<p style=\"color:#1f1f1f\">Merhaba</p>"), 1024); });
}

QCoro::Task<> MailHtmlEngine::warmWeb()
{
    const AliveToken::Guard guard = alive_.guard();
    if (!web_) {
        // The engine's libraries loaded on the pool (about 100 ms of a core): a reader that
        // comes meanwhile makes the host and waits for the same load.
        auto loading = onPool<bool>(&pool_, [] {
            MailWebHost::loadEngine();
            return true;
        });
        co_await std::move(loading);
        if (!guard)
            co_return;
    }
    web().warm();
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
    if (prepared.size() <= kInlineLength) {
        if (std::optional<QString> cached = cache_.find(width, prepared))
            co_return std::move(*cached);
        ++normalisations_;
        QString out = normalizeMailHtml(prepared, width);
        cache_.insert(width, prepared, out);
        co_return out;
    }
    // Looked up on the pool as well: hashing the key reads the whole body. The engine outlives
    // its pool's jobs (its destructor waits for them).
    auto job = onPool<QString>(&pool_, [this, prepared, width, ticket] {
        if (!ticket.wanted())
            return QString();
        if (std::optional<QString> cached = cache_.find(width, prepared))
            return std::move(*cached);
        ++normalisations_;
        // Given up as soon as no one waits for it: a started whole would otherwise hold a thread
        // of the pool that the next mail's jobs wait for.
        std::optional<QString> out = normalizeMailHtml(prepared, width, [&ticket] { return !ticket.wanted(); });
        // The tree of a long body is megabytes the heap would otherwise keep.
        free_heap::releaseUnused();
        if (!out)
            return QString();
        cache_.insert(width, prepared, *out);
        return std::move(*out);
    });
    QString out = co_await std::move(job);
    if (!guard)
        co_return QString();
    co_return out;
}
