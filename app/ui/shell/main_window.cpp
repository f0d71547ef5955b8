#include "ui/shell/main_window.h"

#include "core/async.h"
#include "state/app_state.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/palette/command_palette.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/window_notice.h"
#include "ui/window_opener.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// The screens that come with later versions answer with this notice meanwhile.
const QString kNotReady = QStringLiteral("Bu bölüm henüz hazır değil.");

} // namespace

MainWindow::MainWindow(AppState &state, QWidget *parent)
    : QWidget(parent), state_(state), opener_(std::make_unique<WindowOpener>(this)),
      engine_(std::make_unique<MailHtmlEngine>())
{
    setWindowTitle(QStringLiteral("Tolvi Mail"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    shell_ = new HomeShell(state, *this, *engine_, this);
    layout->addWidget(shell_);
    notice_ = new WindowNotice(this);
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

void MainWindow::openCompose(ComposeRequest)
{
    showNotice(kNotReady);
}

void MainWindow::showContactEditor(std::optional<Contact>)
{
    showNotice(kNotReady);
}

void MainWindow::showSettingsDialog(int)
{
    showNotice(kNotReady);
}

void MainWindow::showNotice(QString text)
{
    notice_->showText(text);
}

void MainWindow::showAccountDialog()
{
    showNotice(kNotReady);
}

void MainWindow::showContactsPage()
{
    showNotice(kNotReady);
}

void MainWindow::showOutlookImportDialog()
{
    showNotice(kNotReady);
}

void MainWindow::showCommandPalette()
{
    if (paletteOpen_)
        return;
    paletteOpen_ = true;
    fireAndForget(runPalette(), QStringLiteral("palette"));
}

QCoro::Task<> MainWindow::runPalette()
{
    QPointer<MainWindow> self(this);
    auto palette = ::showCommandPalette(this, state_, *this);
    co_await std::move(palette);
    if (self)
        self->paletteOpen_ = false;
}
