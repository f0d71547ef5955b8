#pragma once
#include "core/async.h"
#include "core/export.h"
#include "ui/mail_view/mail_html_cache.h"

#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

// Whether a render is still wanted: the view's current generation, read on the pool between the
// steps of a job, so that a job for a body the view no longer shows (a newer mail, a newer width,
// the view gone) stops instead of holding the pool. Always wanted without a view behind it.
struct RenderTicket {
    std::shared_ptr<const std::atomic<int>> current;
    int generation = 0;
    bool wanted() const { return !current || current->load(std::memory_order_relaxed) == generation; }
};

class MailWebHost;

// What the mail views of one window share: the cache of normalised bodies, the window's web
// engine for HTML bodies and thread pools of their own. A body above kInlineLength is normalised
// on the pool, a short one at once.
class TOLVI_EXPORT MailHtmlEngine {
public:
    static constexpr qsizetype kInlineLength = 20'000;

    MailHtmlEngine();
    // Waits for the jobs still running.
    ~MailHtmlEngine();
    MailHtmlEngine(const MailHtmlEngine &) = delete;
    MailHtmlEngine &operator=(const MailHtmlEngine &) = delete;

    // The prepared HTML normalised for a view of that width (through the cache, by the width's
    // class: normalizeMailHtml is asked again only when the class changes); on the pool above
    // kInlineLength. Empty when the engine went away meanwhile, or when the ticket's body was no
    // longer wanted before the job ended (a mail left while the bodies before it were still
    // being normalised: the pool would otherwise work through all of them); a body given up is
    // not cached.
    QCoro::Task<QString> normalize(QString prepared, int viewWidth, RenderTicket ticket = {});
    // The class of a view width the @media conditions of mail are read for: the width
    // normalisation uses, the same for every width of one class.
    static int widthClass(int viewWidth);
    // The window's web engine for mail bodies, made on first use (the engine's library loaded
    // then, if the warm-up has not loaded it yet).
    MailWebHost &web();
    // Whether the engine is made and its warm-up ended; then, once it has, in context.
    bool webWarm() const;
    void whenWebWarm(QObject *context, std::function<void()> then);
    // After the window's first frame: the web engine's view started on its empty page, and
    // the HTML workers and the normaliser's first use paid on the pool, so that the first HTML
    // mail waits for none of them (a short body is normalised on the window's thread).
    void warm();

    MailHtmlCache &cache() { return cache_; }
    // For the other image and text work of the mail views.
    QThreadPool *pool() { return &pool_; }
    // For the work a body's first screen waits for (preparing the HTML, the top of a large
    // body): never queued behind the whole of a large body, still running for an earlier mail.
    QThreadPool *firstScreenPool() { return &firstScreenPool_; }
    // Gives the C heap's free pages back, on the pool (a long body's strings and trees freed).
    void releaseFreeHeap();
    // Normalisations run, cached results not counted (for tests).
    int normalisations() const { return normalisations_.load(); }

private:
    QCoro::Task<> warmWeb();

    MailHtmlCache cache_;
    std::unique_ptr<MailWebHost> web_;
    QThreadPool pool_;
    QThreadPool firstScreenPool_;
    AliveToken alive_;
    std::atomic<int> normalisations_ = 0;
    bool warming_ = false;
    // Waiting for the warm-up's end of an engine not made yet.
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> warmWaiters_;
};
