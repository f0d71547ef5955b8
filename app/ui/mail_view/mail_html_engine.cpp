#include "ui/mail_view/mail_html_engine.h"

#include "render/mail_html_normalizer.h"
#include "ui/mail_view/mail_text_document.h"
#include "ui/mail_view/pool_task.h"
#include "ui/web/mail_web_host.h"

#include <QThread>

namespace {

struct Rendered {
    QString normalized;
    // Shared only to pass through QFuture, which copies its results.
    std::shared_ptr<MailDocumentPtr> document;
};

// Each step only while the render is still wanted; a normalised body is kept even when the
// later steps are not needed any more (the cache takes it).
Rendered renderNow(const QString &prepared, const std::optional<QString> &normalized, const FitOptions &fit,
                   const MailDocumentSetup &setup, QThread *owner, const RenderTicket &ticket)
{
    Rendered out;
    if (!ticket.wanted())
        return out;
    out.normalized = normalized ? *normalized : normalizeMailHtml(prepared);
    if (!ticket.wanted())
        return out;
    FittedHtml fitted = fitForTextDocument(out.normalized, fit);
    if (!ticket.wanted())
        return out;
    out.document = std::make_shared<MailDocumentPtr>(buildMailDocument(fitted, setup, owner));
    return out;
}

} // namespace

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

QCoro::Task<MailDocumentPtr> MailHtmlEngine::render(QString prepared, FitOptions fit, MailDocumentSetup setup, RenderTicket ticket)
{
    const AliveToken::Guard guard = alive_.guard();
    QThread *const owner = QThread::currentThread();
    const std::optional<QString> cached = cache_.find(prepared);
    if (!cached)
        ++normalisations_;
    if (prepared.size() <= kInlineLength) {
        Rendered now = renderNow(prepared, cached, fit, setup, owner, {});
        if (!cached)
            cache_.insert(prepared, now.normalized);
        co_return std::move(*now.document);
    }

    auto job = onPool<Rendered>(&pool_, [prepared, cached, fit, setup, owner, ticket] {
        return renderNow(prepared, cached, fit, setup, owner, ticket);
    });
    Rendered done = co_await std::move(job);
    if (!guard)
        co_return MailDocumentPtr();
    if (!cached && !done.normalized.isEmpty())
        cache_.insert(prepared, done.normalized);
    if (!done.document)
        co_return MailDocumentPtr();
    co_return std::move(*done.document);
}

QCoro::Task<MailDocumentPtr> MailHtmlEngine::renderPreview(QString top, FitOptions fit, MailDocumentSetup setup, RenderTicket ticket)
{
    const AliveToken::Guard guard = alive_.guard();
    QThread *const owner = QThread::currentThread();
    auto job = onPool<Rendered>(&firstScreenPool_, [top, fit, setup, owner, ticket] {
        return renderNow(top, std::nullopt, fit, setup, owner, ticket);
    });
    Rendered done = co_await std::move(job);
    if (!guard || !done.document)
        co_return MailDocumentPtr();
    co_return std::move(*done.document);
}

MailWebHost &MailHtmlEngine::web()
{
    if (!web_)
        web_ = std::make_unique<MailWebHost>(&pool_);
    return *web_;
}

int MailHtmlEngine::widthClass(int viewWidth)
{
    // The widths mail templates break at, and the desktop reader's above them.
    for (const int bound : {320, 360, 400, 480, 540, 600, 640, 700, 800})
        if (viewWidth <= bound)
            return bound;
    return 1024;
}

QCoro::Task<QString> MailHtmlEngine::normalize(QString prepared, int viewWidth)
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
    auto job = onPool<QString>(&pool_, [prepared, width] { return normalizeMailHtml(prepared, width); });
    QString out = co_await std::move(job);
    if (!guard)
        co_return QString();
    cache_.insert(key, out);
    co_return out;
}
