#pragma once

#include "model/contact.h"
#include "model/mail_item.h"

#include <QString>
#include <optional>

class Opener;

// What the composer is opened with: a new mail (nothing set), a reply to replyTo (to all of its
// recipients with replyAll; drafted by the AI with aiDraft), a forward of forward, or a new mail
// to `to` with the text `body`.
struct ComposeRequest {
    std::optional<MailItem> replyTo;
    std::optional<MailItem> forward;
    bool replyAll = false;
    bool aiDraft = false;
    QString to;
    QString body;
};

// What a screen reaches beyond AppState: the window's dialogs, its brief notices and the
// desktop. The main window provides it; tests record the calls. Every call returns at once and
// never throws: a dialog it opens reports through AppState.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // Links and files handed to the desktop; it asks inside the window before a risky file opens.
    virtual Opener &opener() = 0;
    virtual void openCompose(ComposeRequest request) = 0;
    // The contact editor, filled from initial (an empty form without it).
    virtual void showContactEditor(std::optional<Contact> initial) = 0;
    // The settings dialog at a section: 0 accounts, 1 signatures, 2 AI, 3 notifications,
    // 4 sender rules, 5 general, 6 keyboard shortcuts (clamped into that range).
    virtual void showSettingsDialog(int tab) = 0;
    // A brief notice at the bottom of the window.
    virtual void showNotice(QString text) = 0;
    // The add-account wizard.
    virtual void showAccountDialog() = 0;
    // The address book.
    virtual void showContactsPage() = 0;
    // The Outlook import dialog, where a finished or failed import is read and dismissed.
    virtual void showOutlookImportDialog() = 0;
    // The command palette over the window.
    virtual void showCommandPalette() = 0;
};
