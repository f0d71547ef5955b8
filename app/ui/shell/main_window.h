#pragma once
#include "core/export.h"
#include "ui/window_services.h"
#include "ui/wizard/account_wizard.h"

#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class AppState;
class HomeShell;
class InAppNotifications;
class MailHtmlEngine;
class UpdateController;
class WindowNotice;
class WindowOpener;

// The main window: the shell over the window's state, inside the in-app alert layer inside the
// update gate, and what its screens reach beyond the state (the opener that asks inside the
// window, the palette, brief notices, the dialogs, the update controller).
class TOLVI_EXPORT MainWindow : public QWidget, public WindowServices {
    Q_OBJECT
public:
    explicit MainWindow(AppState &state, QWidget *parent = nullptr);
    ~MainWindow() override;

    HomeShell *shell() const { return shell_; }
    InAppNotifications *alerts() const { return alerts_; }
    // Made on first use, which starts its checks; disposed with the window.
    UpdateController &updates();
    // What the add-account wizard reaches out to (tests point it at local peers).
    void setAccountWizardEnvironment(WizardEnvironment environment) { wizardEnvironment_ = std::move(environment); }

    Opener &opener() override;
    QCoro::Task<> openCompose(QWidget *context, ComposeRequest request) override;
    QCoro::Task<> showContactEditor(QWidget *context, std::optional<Contact> initial) override;
    QCoro::Task<> showSettingsDialog(QWidget *context, SettingsSection section) override;
    void showNotice(QString text, NoticeLength length = NoticeLength::usual) override;
    QCoro::Task<> showAccountDialog(QWidget *context) override;
    QCoro::Task<> showContactsPage(QWidget *context) override;
    QCoro::Task<> showOutlookImportDialog(QWidget *context) override;
    // Ends when the palette closes; while one is open, another call ends at once.
    QCoro::Task<> showCommandPalette(QWidget *context) override;

protected:
    bool event(QEvent *event) override;

private:
    // The screens that come with later versions answer with a notice meanwhile and end at once.
    void notReady();

    AppState &state_;
    std::unique_ptr<WindowOpener> opener_;
    std::unique_ptr<MailHtmlEngine> engine_;
    std::unique_ptr<UpdateController> updates_;
    HomeShell *shell_ = nullptr;
    InAppNotifications *alerts_ = nullptr;
    WindowNotice *notice_ = nullptr;
    bool paletteOpen_ = false;
    bool wizardOpen_ = false;
    bool engineWarmed_ = false;
    WizardEnvironment wizardEnvironment_;
};
