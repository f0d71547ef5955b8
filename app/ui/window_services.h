#pragma once

#include "model/contact.h"
#include "model/mail_item.h"

#include <QString>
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
};

// How long a brief notice stays: the usual time, or the short one of a confirmation such as
// "Kopyalandı" (ScreenTimings: noticeShown, confirmationShown).
enum class NoticeLength { usual, confirmation };

// The sections of the settings dialog, in the order its navigation lists them.
enum class SettingsSection { accounts, signatures, ai, notifications, senderRules, general, shortcuts };

// What a screen reaches beyond AppState: the window's dialogs, its brief notices and the
// desktop. The main window provides it; tests record the calls. A dialog is an awaited call: it
// takes the caller's context (the widget asking, whose window shows the dialog) and ends when the
// dialog closes; callers that need not wait start it with fireAndForget. None of them throws: a
// dialog reports through AppState. Nothing may touch the context after the call without checking
// that it still lives.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // Links and files handed to the desktop; it asks inside the window before a risky file opens.
    virtual Opener &opener() = 0;
    virtual QCoro::Task<> openCompose(QWidget *context, ComposeRequest request) = 0;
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
