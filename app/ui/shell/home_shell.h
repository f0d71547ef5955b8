#pragma once
#include "core/export.h"
#include "state/state_aspects.h"

#include <QWidget>

class AppState;
class AssistantPanel;
class ErrorBar;
class MailHtmlEngine;
class MailListPane;
class PaneRow;
class QStackedLayout;
class ReaderPane;
class StatusBar;
class TopBar;
class WindowCommands;
class WelcomeScreen;
class WindowServices;

// The content of the main window: the welcome screen without any account, else the working
// screen (the error bar while there is an error, the top bar, the pane row, the status bar) and
// the window's commands, whose keys act while the focus is anywhere inside it. The working screen
// is built when the first account appears.
class TOLVI_EXPORT HomeShell : public QWidget {
    Q_OBJECT
public:
    HomeShell(AppState &state, WindowServices &services, MailHtmlEngine &engine, QWidget *parent = nullptr);
    ~HomeShell() override;

    // Null until built.
    WelcomeScreen *welcome() const { return welcome_; }
    QWidget *working() const { return working_; }
    ErrorBar *errorBar() const { return errorBar_; }
    TopBar *topBar() const { return topBar_; }
    PaneRow *paneRow() const { return row_; }
    MailListPane *listPane() const { return list_; }
    ReaderPane *readerPane() const { return reader_; }
    // Null while the assistant is closed.
    AssistantPanel *assistantPanel() const;
    StatusBar *statusBar() const { return statusBar_; }
    WindowCommands *commands() const { return commands_; }

private:
    class WorkingScreen;
    void onChanged(StateAspects aspects);
    void showScreen();
    void buildWorking();

    AppState &state_;
    WindowServices &services_;
    MailHtmlEngine &engine_;
    QStackedLayout *stack_;
    WelcomeScreen *welcome_ = nullptr;
    QWidget *working_ = nullptr;
    ErrorBar *errorBar_ = nullptr;
    TopBar *topBar_ = nullptr;
    PaneRow *row_ = nullptr;
    MailListPane *list_ = nullptr;
    ReaderPane *reader_ = nullptr;
    StatusBar *statusBar_ = nullptr;
    WindowCommands *commands_ = nullptr;
};
