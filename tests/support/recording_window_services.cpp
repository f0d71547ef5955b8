#include "support/recording_window_services.h"

bool RecordingOpener::openUrl(QUrl url)
{
    urls.append(std::move(url));
    return openAnswer;
}

QCoro::Task<std::optional<QString>> RecordingOpener::chooseSavePath(QString suggestedName)
{
    suggestedNames.append(suggestedName);
    co_return std::optional<QString>(savePath); // a plain member would be moved out by co_return
}

QCoro::Task<bool> RecordingOpener::confirmRiskyOpen(QString file)
{
    confirmations.append(file);
    co_return confirmAnswer;
}

bool RecordingOpener::openLocalFile(QString path)
{
    files.append(std::move(path));
    return openAnswer;
}

QCoro::Task<> RecordingWindowServices::ended(QWidget *context)
{
    contexts.append(context);
    co_return;
}
