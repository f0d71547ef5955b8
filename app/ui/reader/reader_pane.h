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
    // Whether the reader for the first mail is built ahead (or a mail was opened before).
    bool isPrepared() const { return prepare_ == Prepare::done; }

Q_SIGNALS:
    // The open mail's body shows its first screen (for timing the opening of a mail).
    void bodyShown(qint64 mailId);
    // The reader for the first mail is built and drawn once, out of sight.
    void prepared();

private:
    enum class Prepare { idle, build, fill, draw, present, done };

    void onChanged(StateAspects aspects);
    void follow();
    // Once the engine is warm, the first mail's reader is built ahead while the window is idle,
    // a step per turn of the loop: made, its empty body set, then, once that is measured, laid
    // out and drawn out of sight (its widgets polished, sized and painted once), then the window
    // painted once, so the first open only fills it.
    void prepareStep();
    void endPrepare();

    AppState &state_;
    WindowServices &services_;
    WindowCommands &commands_;
    MailHtmlEngine &engine_;
    QStackedWidget *stack_;
    QWidget *placeholder_;
    MailReader *reader_ = nullptr;
    MailReader *spare_ = nullptr; // built ahead for the first mail, not shown yet
    Prepare prepare_ = Prepare::idle;
};
