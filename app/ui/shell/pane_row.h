#pragma once
#include "core/export.h"
#include "ui/shell/pane_fit.h"

#include <QWidget>
#include <functional>
#include <optional>

class AppState;
class PaneSplitter;

// The row of panes of the working screen: sidebar, message list, reading pane and, while it is
// open, the assistant (docked as a pane or floating over the row's right end), with a splitter
// between neighbours. Widths come from the settings, or from a drag since the program started;
// the row is fitted into its width at every layout. The sidebar is made anew each time it is
// shown again (its expanded accounts go with it), the assistant each time it opens (a question
// half typed goes when it closes; the conversation stays in the state).
class TOLVI_EXPORT PaneRow : public QWidget {
    Q_OBJECT
public:
    using PaneFactory = std::function<QWidget *(QWidget *parent)>;

    PaneRow(AppState &state, PaneFactory sidebar, QWidget *list, QWidget *reader, PaneFactory assistant,
            QWidget *parent = nullptr);
    ~PaneRow() override;

    // Reads the sidebar and assistant flags and the stored widths again and lays the row out.
    void refresh();
    const PaneRowFit &fit() const { return fit_; }
    bool assistantShown() const { return assistantOpen_; }
    QWidget *sidebar() const { return sidebar_; }
    // Null while the assistant is closed.
    QWidget *assistant() const { return assistant_; }
    PaneSplitter *splitter(const QString &key) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Pane {
        const PaneLimits &limits;
        std::optional<double> override;
        int stored = 0;
        double wanted() const;
    };

    PaneSplitter *makeSplitter(const QString &key, Pane &pane, double sign, std::function<double()> current);
    void relayout();
    void store(Pane &pane);

    AppState &state_;
    PaneFactory makeSidebar_;
    PaneFactory makeAssistant_;
    QWidget *sidebar_ = nullptr;
    QWidget *list_;
    QWidget *reader_;
    QWidget *assistant_ = nullptr;
    QWidget *assistantHost_;
    QWidget *floatShadow_;
    Pane sidebarPane_{kSidebarPane, {}, kSidebarPane.preferred};
    Pane listPane_{kListPane, {}, kListPane.preferred};
    Pane assistantPane_{kAssistantPane, {}, kAssistantPane.preferred};
    PaneSplitter *sidebarSplitter_;
    PaneSplitter *listSplitter_;
    PaneSplitter *assistantSplitter_;
    bool sidebarShown_ = true;
    bool assistantOpen_ = false;
    PaneRowFit fit_;
};
