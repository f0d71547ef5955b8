/*
 * Shows a file dialog on the context's window and suspends until askDialog has read the selection
 * and scheduled the dialog's deletion. A null context, a cancelled dialog and one destroyed early
 * all end in an empty list.
 */
#include "ui/widgets/file_pick.h"

#include "ui/widgets/awaited_dialog.h"

#include <QFileDialog>
#include <QPointer>

QCoro::Task<QStringList> pickFilesInWindow(QWidget *context, FileRequest request)
{
    if (!context)
        co_return QStringList();
    auto *dialog = new QFileDialog(context->window(), request.title);
    dialog->setObjectName(request.key + QStringLiteral("_dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.filters.isEmpty())
        dialog->setNameFilters(request.filters);
    // Runs while the dialog still lives; the downcast holds because the dialog handed over is the
    // QFileDialog made above.
    auto asking = askDialog(dialog, [](QDialog &d, int result) {
        return result == QDialog::Accepted ? static_cast<QFileDialog &>(d).selectedFiles() : QStringList();
    });
    const std::optional<QStringList> picked = co_await std::move(asking);
    QStringList files = picked.value_or(QStringList());
    if (!request.several && files.size() > 1)
        files = files.mid(0, 1);
    co_return files;
}
