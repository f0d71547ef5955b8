#pragma once
#include "core/export.h"
#include "state/state_aspects.h"

#include <QWidget>

class AppState;
class MailHtmlEngine;
class MailReader;
class QStackedWidget;
class WindowCommands;
class WindowServices;

// The column right of the message list: a placeholder while no mail is open, else the reader
// of the open mail. A newer copy of the same mail only updates the reader; another mail goes
// into the same reader afresh (MailReader::showAnother). The reader goes with the selection.
class TOLVI_EXPORT ReaderPane : public QWidget {
    Q_OBJECT
public:
    // commands: the window's; the pane runs "browser" for the open mail.
    ReaderPane(AppState &state, WindowServices &services, WindowCommands &commands, MailHtmlEngine &engine,
               QWidget *parent = nullptr);
    ~ReaderPane() override;

    // The reader of the open mail; null while the placeholder shows.
    MailReader *reader() const { return reader_; }

Q_SIGNALS:
    // The open mail's body shows its first screen (for timing the opening of a mail).
    void bodyShown(qint64 mailId);

private:
    void onChanged(StateAspects aspects);
    void follow();

    AppState &state_;
    WindowServices &services_;
    WindowCommands &commands_;
    MailHtmlEngine &engine_;
    QStackedWidget *stack_;
    QWidget *placeholder_;
    MailReader *reader_ = nullptr;
};
