#pragma once
#include "core/export.h"
#include "state/state_aspects.h"
#include "ui/assistant/assistant_view_model.h"
#include "ui/view_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class AppState;
class AssistantInput;
class BusySpinner;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class WindowCommands;
class WindowServices;

// The assistant's side panel: a header with the usage, the body (AI off, sample questions or
// the conversation as bubbles with a status row while asking) and the question field with its
// send or stop button. The window docks or floats it.
class TOLVI_EXPORT AssistantPanel : public QWidget {
    Q_OBJECT
public:
    AssistantPanel(AppState &state, WindowServices &services, WindowCommands &commands, QWidget *parent = nullptr);
    ~AssistantPanel() override;

    const AssistantViewModel &viewModel() const { return viewModel_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    // A shown turn, to tell appended turns from a changed conversation.
    struct ShownTurn {
        bool isUser = false;
        QString content;
        QStringList tools;
        QList<AssistantViewModel::MailChip> chips; // empty until the cited mails were read
        bool operator==(const ShownTurn &) const = default;
    };
    ShownTurn shownTurn(qsizetype index) const;

    void onChanged(StateAspects aspects);
    void updateHeader();
    void updateBody();
    void updateTurns();
    void updateStatus();
    void updateInput();
    void restyle();
    void send(const QString &text);
    // Scrolls the conversation to its end once the layout has taken the new rows.
    void scrollToEnd();
    QWidget *makeRow(qsizetype index);

    AppState &state_;
    WindowServices &services_;
    AssistantViewModel viewModel_;

    QLabel *sparkle_;
    QLabel *title_;
    QLabel *usage_;
    QToolButton *clear_;
    QToolButton *close_;
    QStackedWidget *body_;
    QWidget *offPage_;
    QLabel *offText_;
    QPushButton *settings_;
    QWidget *emptyPage_;
    QLabel *intro_;
    QList<QPushButton *> samples_;
    QScrollArea *chatPage_;
    QWidget *turnsHost_;
    QVBoxLayout *turnsLayout_;
    QWidget *statusRow_;
    BusySpinner *spinner_;
    QLabel *status_;
    AssistantInput *input_;
    QToolButton *send_;
    QToolButton *stop_;
    QPropertyAnimation *scroll_;

    QList<ShownTurn> shown_;
    QList<QWidget *> rows_;
};
static_assert(ViewModel<AssistantViewModel>);
