#pragma once

#include "ai/mail_task.h"
#include "core/export.h"
#include "model/mail_item.h"
#include "ui/reader/insight_view_model.h"
#include "ui/theme/theme.h"
#include "ui/view_model.h"

#include <QMap>
#include <QSet>
#include <QWidget>
#include <optional>

class AiChip;
class AiResultTile;
class AppState;
class CategoryChip;
class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;
class TagChip;
class TranslateChip;
class WindowServices;

// The insight card of the open mail: who classified it and how, its summary and reason, the
// correction menu, the sender-rule chips and, when AI or translation is available, the AI task
// chips, their results and the translate chip.
// Stateless: it shows what AppState holds for the mail it was last given; the reading pane
// gives it the open mail at every redraw, and the card touches its widgets only when what it
// shows changed.
class TOLVI_EXPORT InsightCard : public QWidget {
    Q_OBJECT

public:
    InsightCard(AppState &state, WindowServices &services, QWidget *parent = nullptr);
    ~InsightCard() override;

    void showMail(const MailItem &mail);

    InsightViewModel &viewModel() { return viewModel_; }
    // How often a changed snapshot reached the widgets.
    int snapshotsApplied() const { return shown_.applied(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void applyTheme();
    void applyIcons();
    void applySnapshot(const InsightView &view);
    void syncTiles(const QList<AiResultTileView> &tiles);
    void openFixMenu();

    AppState &state_;
    WindowServices &services_;
    InsightViewModel viewModel_;
    Shown<InsightView> shown_;
    std::optional<Brightness> styled_; // the brightness the style sheet was made for

    QFrame *frame_ = nullptr;
    QLabel *classifierIcon_ = nullptr;
    QLabel *classifier_ = nullptr;
    QWidget *headerChips_ = nullptr;
    QWidget *categorySlot_ = nullptr;
    CategoryChip *category_ = nullptr;
    std::optional<MailCategory> categoryShown_;
    TagChip *important_ = nullptr;
    TagChip *awaitingReply_ = nullptr;
    QToolButton *fix_ = nullptr;
    QLabel *summary_ = nullptr;
    QLabel *reason_ = nullptr;
    QWidget *senderRow_ = nullptr;
    QToolButton *customer_ = nullptr;
    QToolButton *vip_ = nullptr;
    QToolButton *mute_ = nullptr;
    QWidget *aiSection_ = nullptr;
    QLabel *aiIcon_ = nullptr;
    QLabel *aiLabel_ = nullptr;
    QMap<MailTask, AiChip *> taskChips_;
    TranslateChip *translate_ = nullptr;
    QVBoxLayout *tilesBox_ = nullptr;
    QMap<MailTask, AiResultTile *> tiles_;
};
static_assert(ViewModel<InsightViewModel>);
