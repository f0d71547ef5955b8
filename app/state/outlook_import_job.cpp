#include "state/outlook_import_job.h"

#include <algorithm>
#include <cmath>

std::optional<double> ImportProgress::fraction() const
{
    if (total < 1)
        return std::nullopt;
    return std::clamp(double(done) / double(total), 0.0, 1.0);
}

OutlookImportJob &OutlookImportJob::instance()
{
    static OutlookImportJob *job = new OutlookImportJob; // lives until the process ends
    return *job;
}

QString OutlookImportJob::shortLabel() const
{
    if (running_) {
        if (cancelling_)
            return QStringLiteral("Outlook aktarımı durduruluyor…");
        QString text = QStringLiteral("Outlook aktarımı");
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
    if (!running_)
        return;
    progress_ = std::move(progress);
    Q_EMIT changed();
}

void OutlookImportJob::requestStop()
{
    if (!running_ || cancelling_)
        return;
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
