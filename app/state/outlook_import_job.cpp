/*
 * Tracks one Outlook import from start to end and puts its state into the status bar's words.
 * start() leads the job through begin(), the importer's report() calls and then finish() or
 * fail(), and runs the completion last. running_ gates these steps: a report or an ending that
 * comes when nothing runs is dropped, so a run has one outcome.
 */
#include "state/outlook_import_job.h"

#include "core/async.h"
#include "import/outlook_importer.h"
#include "import/server_sink.h"
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

OutlookImportJob &OutlookImportJob::instance()
{
    static OutlookImportJob *job = [] {
        auto *j = new OutlookImportJob; // lives until the process ends
        // The quit hook is connected on the first call only, so the application object must exist
        // by then.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, j, [j] { j->abandon(); });
        return j;
    }();
    return *job;
}

QString OutlookImportJob::shortLabel() const
{
    if (running_) {
        if (cancelling_)
            return QStringLiteral("Outlook aktarımı durduruluyor…");
        QString text = QStringLiteral("Outlook aktarımı");
        // A fraction of 0.426 is shown as " %43"; without a fraction the label follows the title
        // directly.
        if (const auto f = progress_.fraction())
            text += QStringLiteral(" %") + QString::number(std::lround(*f * 100));
        return text + QStringLiteral(" · ") + progress_.label;
    }
    if (error_)
        return QStringLiteral("Outlook aktarımı tamamlanamadı");
    if (result_) {
        const QString head = result_->stopped ? QStringLiteral("Outlook aktarımı durduruldu · ")
                                              : QStringLiteral("Outlook aktarımı bitti · ");
        return head + QString::number(result_->imported) + QStringLiteral(" mail");
    }
    return {};
}

bool OutlookImportJob::begin()
{
    if (running_)
        return false;
    running_ = true;
    cancelling_ = false;
    result_.reset();
    error_.reset();
    progress_ = ImportProgress{QStringLiteral("Hazırlanıyor…"), 0, 0, {}};
    Q_EMIT changed();
    return true;
}

void OutlookImportJob::report(ImportProgress progress)
{
    // Progress that arrives after the end must not replace what the job holds.
    if (!running_)
        return;
    progress_ = std::move(progress);
    Q_EMIT changed();
}

void OutlookImportJob::requestStop()
{
    if (!running_ || cancelling_)
        return;
    // running_ stays true: a stop is only a request, and the import still ends through finish() or
    // fail().
    cancelling_ = true;
    Q_EMIT changed();
}

void OutlookImportJob::finish(ImportResult result)
{
    if (!running_)
        return;
    result_ = result;
    running_ = false;
    cancelling_ = false;
    Q_EMIT changed();
}

void OutlookImportJob::fail(QString text)
{
    if (!running_)
        return;
    error_ = std::move(text);
    running_ = false;
    cancelling_ = false;
    Q_EMIT changed();
}

void OutlookImportJob::dismiss()
{
    if (running_ || (!result_ && !error_))
        return;
    result_.reset();
    error_.reset();
    Q_EMIT changed();
}

QCoro::Task<> OutlookImportJob::start(Account account, QList<OutlookFolder> folders, std::shared_ptr<OutlookImporter> importer,
                                      Completion completion, std::optional<QString> pst, int days,
                                      std::shared_ptr<ServerSink> sink, OutlookStore store)
{
    if (running_ || !importer)
        co_return;
    begin();
    importer_ = importer;
    // begin() notified before importer_ was set; this second signal lets listeners see the
    // importer.
    Q_EMIT changed();
    // The coroutine may resume after the job is gone, so the code after the wait uses self and not
    // this.
    QPointer<OutlookImportJob> self(this);
    try {
        auto importing = importer->importToServer(
            account, folders, [self](const ImportProgress &p) { if (self) self->report(p); }, pst, days, sink, store);
        ImportResult result = co_await std::move(importing);
        if (self) {
            // Released before finish() emits changed(), so listeners never see an ended import
            // that still has an importer.
            self->importer_.reset();
            self->finish(result);
        }
    } catch (const std::exception &e) {
        if (self) {
            self->importer_.reset();
            self->fail(failureText(e));
        }
    } catch (...) {
        if (self) {
            self->importer_.reset();
            self->fail(QStringLiteral("Outlook aktarımı tamamlanamadı"));
        }
    }
    // Runs after success, stop and failure alike. The job no longer counts as running here, so
    // another import can start meanwhile.
    if (completion) {
        try {
            auto completing = completion();
            co_await std::move(completing);
        } catch (...) {
        }
    }
}

void OutlookImportJob::cancel()
{
    if (!running_ || cancelling_)
        return;
    // Sets cancelling_ before the importer is asked, which makes a second cancel() return early.
    requestStop();
    if (importer_)
        fireAndForget(importer_->cancel(), QStringLiteral("Outlook aktarımı"));
}

void OutlookImportJob::abandon()
{
    if (running_ && importer_)
        importer_->abandon();
}
