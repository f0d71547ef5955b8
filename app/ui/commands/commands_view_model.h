#pragma once
#include "ai/mail_task.h"
#include "core/export.h"
#include "model/mail_folder.h"
#include "model/mail_item.h"
#include "state/state_aspects.h"

#include <QPointer>
#include <QString>
#include <optional>

class AppState;
class QWidget;
class WindowServices;

// What the window's commands show of the state: which can run, which are on, and the texts that
// follow the state. Compared, so an unchanged state touches no action.
struct CommandsSnapshot {
    bool mailOpen = false;
    bool anyChecked = false;
    bool flagged = false; // the open mail
    bool canArchive = false; // the open mail's account has an archive folder it is not in
    bool assistantOpen = false;
    bool sidebarHidden = false;
    bool compactList = false;
    bool aiEnabled = false;
    bool canTranslate = false;
    QString translateLanguage; // the default target's Turkish name

    bool operator==(const CommandsSnapshot &) const = default;
};

// The commands of the main window over its state: their state as a snapshot and each command as
// a method. Dialogs are asked of the window's services from context and not awaited; work on the
// state is started and not awaited. Commands that need an open mail do nothing without one.
class TOLVI_EXPORT CommandsViewModel {
public:
    static constexpr StateAspects kAspects = StateAspect::selection | StateAspect::checks | StateAspect::chat |
                                             StateAspect::settings | StateAspect::services | StateAspect::folders;

    CommandsViewModel(AppState &state, WindowServices &services, QWidget *context);

    CommandsSnapshot snapshot() const;

    void compose();
    void sync();
    void showPalette();
    void toggleAssistant();
    void toggleSidebar();
    void showShortcuts();
    // The checked mails when there are any, else the open mail.
    void trash();
    // The open mail only, whatever is checked.
    void trashOpen();
    void reply(bool all);
    void forward();
    // A reply drafted by the AI.
    void aiDraft();
    // Into the first archive folder of the open mail's account that it is not in.
    void archive();
    void moveTo(MailFolder folder);
    void toggleFlag();
    void markUnread();
    void toggleDensity();
    void showSettings();
    void showSignatures();
    void showContacts();
    void addAccount();
    void runMailTask(MailTask task);
    void translate();
    void clearChecks();

    // The first folder of role archive of the mail's account other than its own folder.
    static std::optional<MailFolder> archiveFolderOf(const AppState &state, const MailItem &mail);

private:
    // The state while it lives and is not disposed.
    AppState *live() const;

    QPointer<AppState> state_;
    WindowServices &services_;
    QPointer<QWidget> context_;
};
