#include "ui/shell/home_shell.h"

#include "state/app_state.h"
#include "ui/assistant/assistant_panel.h"
#include "ui/commands/window_commands.h"
#include "ui/list/mail_list_pane.h"
#include "ui/reader/reader_pane.h"
#include "ui/shell/error_bar.h"
#include "ui/shell/pane_row.h"
#include "ui/shell/status_bar.h"
#include "ui/shell/top_bar.h"
#include "ui/shell/welcome_screen.h"
#include "ui/sidebar/sidebar.h"
#include "ui/widgets/keyboard_focus.h"

#include <QAction>
#include <QStackedLayout>
#include <QVBoxLayout>

// The working screen. Its panes, readers and rows are made and remade while it is shown, each
// new widget joining the end of the focus chain: before each Tab the chain is laid in the order
// the screen shows (error bar, top bar, sidebar, list, reading pane, assistant, status bar).
class HomeShell::WorkingScreen : public QWidget {
public:
    explicit WorkingScreen(QWidget *parent) : QWidget(parent) {}

protected:
    bool focusNextPrevChild(bool next) override
    {
        applyLayoutTabOrder(this);
        return QWidget::focusNextPrevChild(next);
    }
};

HomeShell::HomeShell(AppState &state, WindowServices &services, MailHtmlEngine &engine, QWidget *parent)
    : QWidget(parent), state_(state), services_(services), engine_(engine), stack_(new QStackedLayout(this))
{
    connect(&state_, &AppState::changed, this, &HomeShell::onChanged);
    showScreen();
}

HomeShell::~HomeShell() = default;

AssistantPanel *HomeShell::assistantPanel() const
{
    return row_ ? qobject_cast<AssistantPanel *>(row_->assistant()) : nullptr;
}

void HomeShell::onChanged(StateAspects aspects)
{
    if (aspects & StateAspect::accounts)
        showScreen();
    if (!working_ || stack_->currentWidget() != working_)
        return;
    // The chat changes at every step of an answer; only its open flag matters here.
    if ((aspects & StateAspect::settings)
        || ((aspects & StateAspect::chat) && row_->assistantShown() != state_.assistant().assistantOpen()))
        row_->refresh();
}

void HomeShell::showScreen()
{
    const bool anyAccount = !state_.accounts().accounts().isEmpty();
    if (!anyAccount) {
        if (!welcome_) {
            welcome_ = new WelcomeScreen(services_, this);
            stack_->addWidget(welcome_);
        }
        if (working_)
            working_->setEnabled(false); // no shortcuts behind the welcome screen
        stack_->setCurrentWidget(welcome_);
        return;
    }
    const bool fresh = !working_;
    if (fresh)
        buildWorking();
    if (stack_->currentWidget() == working_ && !fresh)
        return;
    working_->setEnabled(true);
    stack_->setCurrentWidget(working_);
    row_->refresh();
    working_->setFocus(Qt::OtherFocusReason);
}

void HomeShell::buildWorking()
{
    working_ = new WorkingScreen(this);
    working_->setObjectName(QStringLiteral("working-screen"));
    // It takes the focus when it appears (its keys act inside it), but is no Tab stop itself.
    working_->setFocusPolicy(Qt::ClickFocus);
    auto *column = new QVBoxLayout(working_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    commands_ = new WindowCommands(state_, services_, working_);
    errorBar_ = new ErrorBar(state_, working_);
    topBar_ = new TopBar(state_, *commands_, working_);
    list_ = new MailListPane(state_);
    reader_ = new ReaderPane(state_, services_, *commands_, engine_);
    row_ = new PaneRow(
        state_, [this](QWidget *parent) { return new Sidebar(state_, *commands_, parent); }, list_, reader_,
        [this](QWidget *parent) { return new AssistantPanel(state_, services_, *commands_, parent); }, working_);
    statusBar_ = new StatusBar(state_, services_, nullptr, working_);

    column->addWidget(errorBar_);
    column->addWidget(topBar_);
    column->addWidget(row_, 1);
    column->addWidget(statusBar_);
    stack_->addWidget(working_);
    connect(commands_->action(QStringLiteral("search")), &QAction::triggered, topBar_, &TopBar::focusSearch);
}
