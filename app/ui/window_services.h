#pragma once

#include "model/contact.h"
#include "model/mail_item.h"
#include "ui/compose/compose_draft.h"
#include "ui/signature/signature_edit_result.h"
#include "ui/widgets/confirm_overlay.h"
#include "ui/widgets/file_pick.h"

#include <QString>
#include <QStringList>
#include <QTime>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;
class Opener;

// What the composer is opened with: a new mail (nothing set), a reply to replyTo (to all of its
// recipients with replyAll; drafted by the AI with aiDraft), a forward of forward, or a new mail
// to `to` (and `cc`, `bcc`: address lists joined by ", ") with `subject` and the text `body`.
struct ComposeRequest {
    std::optional<MailItem> replyTo;
    std::optional<MailItem> forward;
    bool replyAll = false;
    bool aiDraft = false;
    QString to;
    QString cc;
    QString bcc;
    QString subject;
    QString body;
    // A composer restored whole (a send an earlier run left), with a note in its error bar: it
    // opens in the window, whatever "compose_mode" says.
    std::optional<ComposeDraft> draft;
    QString notice;
};

// How long a brief notice stays: the usual time, or the short one of a confirmation such as
// "Kopyalandı" (ScreenTimings: noticeShown, confirmationShown).
enum class NoticeLength { usual, confirmation };

// The sections of the settings dialog, in the order its navigation lists them.
enum class SettingsSection { accounts, signatures, ai, notifications, senderRules, general, shortcuts };

// What a screen reaches beyond AppState, the one way it asks the user: the window's dialogs and
// questions, its brief notices and the desktop. The main window and each compose window provide
// it; tests answer through a recording double. A dialog is an awaited call: it takes the caller's
// context (the widget asking, whose window shows the dialog; the window itself when null) and
// ends when the dialog closes; callers that need not wait start it with fireAndForget. None of
// them throws unless it says so: a dialog reports through AppState. Nothing may touch the context
// after the call without checking that it still lives.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // Links and files handed to the desktop (a link opens with opener().openUrl); it asks inside
    // the window before a risky file opens, and asks where a file is saved.
    virtual Opener &opener() = 0;
    // A question in the window with its two buttons: true only for the accept button.
    virtual QCoro::Task<bool> confirm(QWidget *context, ConfirmRequest request) = 0;
    // Files picked in the system's file dialog: empty when cancelled.
    virtual QCoro::Task<QStringList> pickFiles(QWidget *context, FileRequest request) = 0;
    // A time of day in the window, preset; none when cancelled.
    virtual QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QString title, QTime preset) = 0;
    // The address picker titled as given: the address forms ticked, empty when cancelled.
    virtual QCoro::Task<QStringList> pickRecipients(QWidget *context, QString title) = 0;
    // The signature designer started at data with name: what "Kaydet" gave, none when cancelled.
    virtual QCoro::Task<std::optional<SignatureEditResult>> editSignature(QWidget *context, SignatureData data, QString name) = 0;
    virtual QCoro::Task<> openCompose(QWidget *context, ComposeRequest request) = 0;
    // A compose window of its own for a popped-out composer's draft; a failure to make it throws.
    virtual QCoro::Task<> openComposeWindow(ComposeDraft draft) = 0;
    // The contact editor, filled from initial (an empty form without it).
    virtual QCoro::Task<> showContactEditor(QWidget *context, std::optional<Contact> initial) = 0;
    // The settings dialog at a section.
    virtual QCoro::Task<> showSettingsDialog(QWidget *context, SettingsSection section) = 0;
    // A brief notice at the bottom of the window.
    virtual void showNotice(QString text, NoticeLength length = NoticeLength::usual) = 0;
    // The add-account wizard.
    virtual QCoro::Task<> showAccountDialog(QWidget *context) = 0;
    // The address book.
    virtual QCoro::Task<> showContactsPage(QWidget *context) = 0;
    // The Outlook import dialog, where a finished or failed import is read and dismissed.
    virtual QCoro::Task<> showOutlookImportDialog(QWidget *context) = 0;
    // The command palette over the window.
    virtual QCoro::Task<> showCommandPalette(QWidget *context) = 0;
};
