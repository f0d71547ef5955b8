#include "ui/mail_view/mail_html_engine.h"

#include "ui/mail_html/mail_html_normalizer.h"
#include "ui/mail_view/pool_task.h"

namespace {

struct Rendered {
    QString normalized;
    QString fitted;
};

Rendered renderNow(const QString &prepared, const std::optional<QString> &normalized, const FitOptions &fit)
{
    Rendered out;
    out.normalized = normalized ? *normalized : normalizeMailHtml(prepared);
    out.fitted = fitForTextDocument(out.normalized, fit);
    return out;
}

} // namespace

MailHtmlEngine::MailHtmlEngine()
{
    pool_.setMaxThreadCount(2);
    pool_.setObjectName(QStringLiteral("mail-html"));
}

MailHtmlEngine::~MailHtmlEngine()
{
    pool_.waitForDone();
}

QCoro::Task<QString> MailHtmlEngine::render(QString prepared, FitOptions fit)
{
    const AliveToken::Guard guard = alive_.guard();
    const std::optional<QString> cached = cache_.find(prepared);
    if (!cached)
        ++normalisations_;
    if (prepared.size() <= kInlineLength) {
        const Rendered now = renderNow(prepared, cached, fit);
        if (!cached)
            cache_.insert(prepared, now.normalized);
        co_return now.fitted;
    }

    auto job = onPool<Rendered>(&pool_, [prepared, cached, fit] { return renderNow(prepared, cached, fit); });
    const Rendered done = co_await std::move(job);
    if (!guard)
        co_return QString();
    if (!cached && !done.normalized.isEmpty())
        cache_.insert(prepared, done.normalized);
    co_return done.fitted;
}
