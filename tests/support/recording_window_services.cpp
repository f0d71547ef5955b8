/*
 * Records the arguments of each request and then gives the answer the test has set, without
 * opening a dialog unless a question is directed to a real window. Recording comes before the
 * answer or failure, so requests that are declined or throw are still seen. Answers are handed out
 * as copies and stay in force for later calls until the test changes them.
 */
#include "support/recording_window_services.h"

#include "core/failure.h"

bool RecordingOpener::openUrl(QUrl url)
{
    urls.append(std::move(url));
    return openAnswer;
}

QCoro::Task<std::optional<QString>> RecordingOpener::chooseSavePath(QString suggestedName)
{
    // The name is recorded even when savePath is unset, which answers as a cancelled dialog.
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
    // Shared end of the dialog calls that have no answer to give; the caller has recorded its own
    // argument before coming here.
    contexts.append(context);
    co_return;
}

QCoro::Task<bool> RecordingWindowServices::confirm(QWidget *context, ConfirmRequest request)
{
    contexts.append(context);
    // Copied, not moved, since the request may still be needed for the real question below.
    questions.append(request);
    // The pointer turns null when its window is destroyed, and questions then fall back to
    // confirmAnswer.
    if (questionsIn) {
        auto asking = confirmInWindow(questionsIn, std::move(request));
        co_return co_await std::move(asking);
    }
    co_return bool(confirmAnswer);
}

QCoro::Task<QStringList> RecordingWindowServices::pickFiles(QWidget *context, FileRequest request)
{
    contexts.append(context);
    fileRequests.append(std::move(request));
    co_return QStringList(filesAnswer);
}

QCoro::Task<std::optional<QTime>> RecordingWindowServices::pickTime(QWidget *context, QString title, QTime preset)
{
    contexts.append(context);
    timeRequests.append({std::move(title), preset});
    co_return std::optional<QTime>(timeAnswer);
}

QCoro::Task<QStringList> RecordingWindowServices::pickRecipients(QWidget *context, QString title)
{
    contexts.append(context);
    recipientTitles.append(std::move(title));
    co_return QStringList(recipientsAnswer);
}

QCoro::Task<std::optional<SignatureEditResult>> RecordingWindowServices::editSignature(QWidget *context, SignatureData data, QString name)
{
    contexts.append(context);
    designs.append({std::move(data), std::move(name)});
    co_return std::optional<SignatureEditResult>(designAnswer);
}

QCoro::Task<> RecordingWindowServices::openComposeWindow(ComposeDraft draft)
{
    // No context is recorded, as this call has none. The draft is kept before the failure is
    // thrown, so a failed attempt still counts, and the failure repeats on each call while it is
    // set.
    composeWindows.append(std::move(draft));
    if (composeWindowFailure)
        throw Failure(*composeWindowFailure);
    co_return;
}
