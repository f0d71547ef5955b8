/*
 * Finds the widget a question belongs to, the caller's context or else the window, and hands the
 * request to the function that shows it there, passing its task straight back; only pickRecipients
 * waits itself, to turn the picked recipients into address texts.
 */
#include "ui/window_dialogs.h"

#include "ui/compose/recipient_picker.h"
#include "ui/signature/signature_editor_dialog.h"
#include "ui/signature/signature_wysiwyg.h" // the dialog header holds its editor by QPointer
#include "ui/widgets/time_pick.h"

QCoro::Task<bool> WindowDialogs::confirm(QWidget *context, ConfirmRequest request)
{
    return confirmInWindow(where(context), std::move(request));
}

QCoro::Task<QStringList> WindowDialogs::pickFiles(QWidget *context, FileRequest request)
{
    return pickFilesInWindow(where(context), std::move(request));
}

QCoro::Task<std::optional<QTime>> WindowDialogs::pickTime(QWidget *context, QString title, QTime preset)
{
    return pickTimeInWindow(where(context), std::move(title), preset);
}

QCoro::Task<QStringList> WindowDialogs::pickRecipients(QWidget *context, QString title)
{
    QStringList texts;
    QWidget *at = where(context);
    // With no context and the window gone there is nothing to ask over, so the answer is the empty
    // list a cancel gives too.
    if (!at)
        co_return texts;
    auto picking = ::pickRecipients(at, state_, std::move(title));
    const std::optional<QList<Recipient>> picked = co_await std::move(picking);
    for (const Recipient &r : picked.value_or(QList<Recipient>{}))
        texts << r.address();
    co_return texts;
}

QCoro::Task<std::optional<SignatureEditResult>> WindowDialogs::editSignature(QWidget *context, SignatureData data, QString name)
{
    return showSignatureEditor(where(context), *this, std::move(data), std::move(name));
}
