#include "ui/shell/main_window.h"

#include "state/app_state.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/palette/command_palette.h"
#include "ui/shell/home_shell.h"
#include "ui/window_opener.h"

#include <QVBoxLayout>

MainWindow::MainWindow(AppState &state, QWidget *parent)
    : QWidget(parent), state_(state), opener_(std::make_unique<WindowOpener>(this)),
      engine_(std::make_unique<MailHtmlEngine>())
{
    setWindowTitle(QStringLiteral("Tolvi Mail"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    shell_ = new HomeShell(state, *this, *engine_, this);
    layout->addWidget(shell_);
}

MainWindow::~MainWindow()
{
    delete shell_; // its screens use the engine
    shell_ = nullptr;
}

Opener &MainWindow::opener()
{
    return *opener_;
}

void MainWindow::openCompose(ComposeRequest request) {}
void MainWindow::showContactEditor(std::optional<Contact> initial) {}
void MainWindow::showSettingsDialog(int tab) {}
void MainWindow::showNotice(QString text) {}
void MainWindow::showAccountDialog() {}
void MainWindow::showContactsPage() {}
void MainWindow::showOutlookImportDialog() {}
void MainWindow::showCommandPalette() {}
