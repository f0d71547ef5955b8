#pragma once
#include "core/export.h"
#include "ui/import/outlook_import_view_model.h"
#include "ui/window_dialogs.h"
#include "ui/wizard/account_wizard.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class AppState;
class HomeShell;
class InAppNotifications;
class MailHtmlEngine;
class UpdateController;
struct QuietProbe;
using RestartStep = std::function<QCoro::Task<bool>()>;
class WindowNotice;
class WindowOpener;

// The main window: the shell over the window's state, inside the in-app alert layer inside the
// update gate, and what its screens reach beyond the state (the opener that asks inside the
// window, the palette, brief notices, the dialogs, the update controller).
class TOLVI_EXPORT MainWindow : public QWidget, public WindowDialogs {
    Q_OBJECT
public:
    explicit MainWindow(AppState &state, QWidget *parent = nullptr);
    ~MainWindow() override;

    HomeShell *shell() const { return shell_; }
    InAppNotifications *alerts() const { return alerts_; }
    // Made on first use, which starts its checks; disposed with the window.
    UpdateController &updates();
    // What the update controller asks before it installs by itself: this window shown, a compose
    // window open, a mail in its undo delay, an Outlook import or a sync running.
    QuietProbe quietProbe();
    // What runs before the program ends for the installer, on every restart path: what a quit
    // settles first (the mails in their undo delay go out).
    RestartStep restartStep();
    // The end of the program for the installer: the database is closed, then the event loop ends
    // with exit code 0.
    void quitForInstaller();
    // What the add-account wizard reaches out to (tests point it at local peers).
    void setAccountWizardEnvironment(WizardEnvironment environment) { wizardEnvironment_ = std::move(environment); }
    void setImportDialogEnvironment(ImportDialogEnvironment environment) { importEnvironment_ = std::move(environment); }

    Opener &opener() override;
    QCoro::Task<> openCompose(QWidget *context, ComposeRequest request) override;
    QCoro::Task<> openComposeWindow(ComposeDraft draft) override;
    QCoro::Task<> showContactEditor(QWidget *context, std::optional<Contact> initial) override;
    QCoro::Task<> showSettingsDialog(QWidget *context, SettingsSection section) override;
    void showNotice(QString text, NoticeLength length = NoticeLength::usual) override;
    QCoro::Task<> showAccountDialog(QWidget *context) override;
    QCoro::Task<> showContactsPage(QWidget *context) override;
    QCoro::Task<> showOutlookImportDialog(QWidget *context) override;
    // Ends when the palette closes; while one is open, another call ends at once.
    QCoro::Task<> showCommandPalette(QWidget *context) override;

protected:
    // Closing the window (and with it the program, where no tray keeps it) while a mail is in
    // its undo delay or on its way: the mails go out first, then the window closes.
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    // What a quit settles first, for the window's close and the installer's restart alike: every
    // mail in its undo delay is sent now; ends when no send runs. True: the program may end.
    static QCoro::Task<bool> settleBeforeQuit();
    // Starts the mail engine's warm-up, once the window's first rows are in.
    void warmEngine();

    AppState &state_;
    std::unique_ptr<WindowOpener> opener_;
    std::unique_ptr<MailHtmlEngine> engine_;
    std::unique_ptr<UpdateController> updates_;
    HomeShell *shell_ = nullptr;
    InAppNotifications *alerts_ = nullptr;
    WindowNotice *notice_ = nullptr;
    bool paletteOpen_ = false;
    bool wizardOpen_ = false;
    bool settingsOpen_ = false;
    bool settlingSends_ = false;
    bool engineWarmed_ = false;
    QMetaObject::Connection warmWait_;
    WizardEnvironment wizardEnvironment_;
    ImportDialogEnvironment importEnvironment_;
    bool importOpen_ = false;
};
