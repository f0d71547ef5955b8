#pragma once

#include "support/recording_window_services.h"
#include "ui/window_dialogs.h"

// The window's own dialogs over window, as the program asks them (the question, the file dialog,
// the time, the address picker, the signature designer); the rest is recorded as
// RecordingWindowServices does.
class RealDialogServices : public WindowDialogs {
public:
    RealDialogServices(QWidget *window, AppState &state) : WindowDialogs(window, state) {}

    RecordingWindowServices recorded;

    Opener &opener() override { return recorded.opener(); }
    void showNotice(QString text, NoticeLength length = NoticeLength::usual) override { recorded.showNotice(std::move(text), length); }
    QCoro::Task<> openComposeWindow(ComposeDraft draft) override { return recorded.openComposeWindow(std::move(draft)); }
    QCoro::Task<> openCompose(QWidget *context, ComposeRequest request) override { return recorded.openCompose(context, std::move(request)); }
    QCoro::Task<> showContactEditor(QWidget *context, std::optional<Contact> initial) override
    {
        return recorded.showContactEditor(context, std::move(initial));
    }
    QCoro::Task<> showSettingsDialog(QWidget *context, SettingsSection section) override { return recorded.showSettingsDialog(context, section); }
    QCoro::Task<> showAccountDialog(QWidget *context) override { return recorded.showAccountDialog(context); }
    QCoro::Task<> showContactsPage(QWidget *context) override { return recorded.showContactsPage(context); }
    QCoro::Task<> showOutlookImportDialog(QWidget *context) override { return recorded.showOutlookImportDialog(context); }
    QCoro::Task<> showCommandPalette(QWidget *context) override { return recorded.showCommandPalette(context); }
};
