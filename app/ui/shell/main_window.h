#pragma once
#include "core/export.h"
#include "ui/window_services.h"

#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

class AppState;
class HomeShell;
class MailHtmlEngine;
class WindowNotice;
class WindowOpener;

// The main window: the shell over the window's state, and what its screens reach beyond the
// state (the opener that asks inside the window, the palette, brief notices, the dialogs).
class TOLVI_EXPORT MainWindow : public QWidget, public WindowServices {
    Q_OBJECT
public:
    explicit MainWindow(AppState &state, QWidget *parent = nullptr);
    ~MainWindow() override;

    HomeShell *shell() const { return shell_; }

    Opener &opener() override;
    void openCompose(ComposeRequest request) override;
    void showContactEditor(std::optional<Contact> initial) override;
    void showSettingsDialog(int tab) override;
    void showNotice(QString text) override;
    void showAccountDialog() override;
    void showContactsPage() override;
    void showOutlookImportDialog() override;
    void showCommandPalette() override;

private:
    QCoro::Task<> runPalette();

    AppState &state_;
    std::unique_ptr<WindowOpener> opener_;
    std::unique_ptr<MailHtmlEngine> engine_;
    HomeShell *shell_ = nullptr;
    WindowNotice *notice_ = nullptr;
    bool paletteOpen_ = false;
};
