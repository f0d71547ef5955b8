/*
 * Stacks the shell, the alert layer and the update gate into one window and opens the dialogs,
 * compose windows and notices its screens ask for. Dialog coroutines await a free function, and
 * those that may open only once hold a flag until it ends. Pending sends tie several paths
 * together: the quiet probe asks about them, while closing and the installer's restart wait for
 * them to settle. The mail engine is owned here, lent to the shell and warmed after the first
 * paint.
 */
#include "ui/shell/main_window.h"

#include "core/async.h"
#include "state/app_state.h"
#include "state/outlook_import_job.h"
#include "state/sync_engine.h"
#include "ui/program/secondary_windows.h"
#include "ui/alerts/in_app_notifications.h"
#include "ui/compose/compose_windows.h"
#include "ui/compose/pending_sends.h"
#include "ui/contacts/contact_editor.h"
#include "ui/contacts/contacts_dialog.h"
#include "ui/mail_view/mail_html_engine.h"
#include "ui/palette/command_palette.h"
#include "ui/shell/home_shell.h"
#include "ui/commands/window_commands.h"
#include "ui/import/outlook_import_dialog.h"
#include "ui/screen_timings.h"
#include "ui/shell/window_notice.h"
#include "ui/settings/settings_dialog.h"
#include "ui/update/update_controller.h"
#include "ui/update/update_gate.h"
#include "ui/web/mail_web_host.h"
#include "ui/window_opener.h"
#include "ui/wizard/account_wizard_panel.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

MainWindow::MainWindow(AppState &state, QWidget *parent)
    : QWidget(parent), WindowDialogs(this, state), state_(state), opener_(std::make_unique<WindowOpener>(this)),
      engine_(std::make_unique<MailHtmlEngine>())
{
    setWindowTitle(QStringLiteral("Tolvi Mail"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    shell_ = new HomeShell(state, *this, *engine_);
    alerts_ = new InAppNotifications(shell_);
    alerts_->keepAbove(QStringLiteral("status-bar"));
    // The call to updates() makes the controller and starts its check during construction, before
    // the window is shown.
    layout->addWidget(new UpdateGate(updates(), alerts_, this));
    notice_ = new WindowNotice(this);
}

MainWindow::~MainWindow()
{
    // Child widgets are otherwise deleted in QWidget's destructor, which runs after this class's
    // members are gone, so the shell would outlive engine_.
    delete shell_; // its screens use the engine
    shell_ = nullptr;
    if (updates_)
        updates_->dispose();
}

bool MainWindow::event(QEvent *event)
{
    // The mail bodies' engine starts once the window's first frame is painted, so that neither
    // the first paint nor the first HTML mail waits for it.
    if (event->type() == QEvent::Paint && !engineWarmed_) {
        // Set before the timer is queued, so later paints add no second warm-up.
        engineWarmed_ = true;
        QTimer::singleShot(0, this, [this] { warmEngine(); });
    }
    return QWidget::event(event);
}

void MainWindow::warmEngine()
{
    if (!state_.disposed() && state_.list().firstPending()) {
        // The engine's start holds the window's thread for a while: the first rows, read on the
        // store's reader meanwhile, are painted first (on the turn they come, before the timer).
        warmWait_ = connect(&state_, &AppState::changed, this, [this] {
            // The signal may come while the rows are still pending; the connection is kept until
            // they are in, then cut so that the warm-up is queued once.
            if (state_.list().firstPending())
                return;
            disconnect(warmWait_);
            QTimer::singleShot(0, this, [this] { engine_->warm(); });
        });
        return;
    }
    engine_->warm();
}

UpdateController &MainWindow::updates()
{
    if (!updates_) {
        InstallerStart start = InstallerStart::platform();
        start.quit = [this] { quitForInstaller(); };
        updates_ = std::make_unique<UpdateController>(std::make_unique<Updater>(UpdateSource::fromBuild(), start));
        // Both are in place before start(), so the controller has them from its first check on.
        updates_->setQuietProbe(quietProbe());
        updates_->setRestartStep(restartStep());
        fireAndForget(updates_->start(), QStringLiteral("update check"));
    }
    return *updates_;
}

// The answers are worked out when the controller asks, not here. Two of the lambdas hold the
// window or the state by address, so the probe must not be used after either is gone.
QuietProbe MainWindow::quietProbe()
{
    QuietProbe probe;
    probe.windowVisible = [this] { return isVisible(); };
    probe.composeOpen = [] {
        for (const QString &arguments : SecondaryWindows::instance().openArguments()) {
            // A plain text match: {"type":"compose"} counts, the same JSON with a space after the
            // colon would not.
            if (arguments.contains(QLatin1String("\"type\":\"compose\"")))
                return true;
        }
        return false;
    };
    // A mail in its undo delay or on its way out, in any window of this process.
    probe.sendsPending = [] { return PendingSends::instance().any(); };
    probe.importRunning = [] { return OutlookImportJob::instance().running(); };
    probe.syncRunning = [state = &state_] { return !state->disposed() && state->sync().syncing(); };
    return probe;
}

RestartStep MainWindow::restartStep()
{
    return [] { return settleBeforeQuit(); };
}

QCoro::Task<bool> MainWindow::settleBeforeQuit()
{
    auto settled = PendingSends::instance().settle();
    co_await std::move(settled);
    co_return true;
}

// Settles no sends itself, so the restart step has to have run before; exit() ends the event loop
// without passing through closeEvent().
void MainWindow::quitForInstaller()
{
    state_.dispose(); // the store writer finishes its job and every connection closes
    QCoreApplication::exit(0);
}

Opener &MainWindow::opener()
{
    return *opener_;
}

// Closes in two passes while sends are pending: the first is ignored and starts the settling, then
// the coroutine calls close(), which comes back here. If a new mail is waiting by then, another
// round starts.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!PendingSends::instance().any()) {
        QWidget::closeEvent(event);
        return;
    }
    event->ignore();
    if (settlingSends_)
        return;
    settlingSends_ = true;
    // The window goes in as a parameter, which is copied into the coroutine's frame; a capture
    // would live in the temporary lambda, gone after this statement while the coroutine is still
    // suspended.
    fireAndForget([](QPointer<MainWindow> self) -> QCoro::Task<> {
        auto settled = settleBeforeQuit();
        co_await std::move(settled);
        if (self) {
            // Cleared before close(), or a mail queued meanwhile would have that call ignored with
            // nothing left to retry it.
            self->settlingSends_ = false;
            self->close();
        }
    }(QPointer<MainWindow>(this)), QStringLiteral("close"));
}

QCoro::Task<> MainWindow::openCompose(QWidget *context, ComposeRequest request)
{
    auto opened = openComposeFor(context ? context : this, state_, *this, std::move(request));
    co_await std::move(opened);
}

QCoro::Task<> MainWindow::openComposeWindow(ComposeDraft draft)
{
    return ComposeWindows::open(std::move(draft));
}

QCoro::Task<> MainWindow::showContactEditor(QWidget *context, std::optional<Contact> initial)
{
    auto editor = showContactEditorDialog(context ? context : this, state_, std::move(initial));
    co_await std::move(editor);
}

// While the dialog is open another call ends at once, whatever section it asks for. The leading ::
// picks the free function, which this method's name would hide.
QCoro::Task<> MainWindow::showSettingsDialog(QWidget *context, SettingsSection section)
{
    if (settingsOpen_)
        co_return;
    settingsOpen_ = true;
    QPointer<MainWindow> self(this);
    const SettingsWindowParts parts{&updates(), shell_ ? shell_->commands() : nullptr, alerts_ ? alerts_->notifier() : nullptr};
    auto dialog = ::showSettingsDialog(context ? context : this, state_, *this, int(section), parts);
    co_await std::move(dialog);
    // The window may be destroyed during the wait, so the flag is reached only through the guarded
    // pointer.
    if (self)
        self->settingsOpen_ = false;
}

void MainWindow::showNotice(QString text, NoticeLength length)
{
    const ScreenTimings &timings = ScreenTimings::current();
    notice_->showText(text, length == NoticeLength::confirmation ? timings.confirmationShown : timings.noticeShown);
}

QCoro::Task<> MainWindow::showAccountDialog(QWidget *context)
{
    if (wizardOpen_)
        co_return;
    wizardOpen_ = true;
    QPointer<MainWindow> self(this);
    auto wizard = showAccountWizard(context ? context : this, state_, *this, wizardEnvironment_);
    co_await std::move(wizard);
    if (self)
        self->wizardOpen_ = false;
}

QCoro::Task<> MainWindow::showContactsPage(QWidget *context)
{
    auto book = showContactsDialog(context ? context : this, state_, *this);
    co_await std::move(book);
}

QCoro::Task<> MainWindow::showOutlookImportDialog(QWidget *context)
{
    if (importOpen_)
        co_return;
    importOpen_ = true;
    QPointer<MainWindow> self(this);
    auto dialog = ::showOutlookImportDialog(context ? context : this, state_, *this, importEnvironment_);
    co_await std::move(dialog);
    if (self)
        self->importOpen_ = false;
}

QCoro::Task<> MainWindow::showCommandPalette(QWidget *context)
{
    WindowCommands *commands = shell_ ? shell_->commands() : nullptr;
    // Tested before the flag is set: without commands nothing opens, and a later call can still
    // try.
    if (paletteOpen_ || !commands)
        co_return;
    paletteOpen_ = true;
    QPointer<MainWindow> self(this);
    auto palette = ::showCommandPalette(context ? context : this, state_, *commands);
    co_await std::move(palette);
    if (self)
        self->paletteOpen_ = false;
}
