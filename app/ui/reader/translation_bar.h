#pragma once

#include "core/export.h"
#include "model/mail_item.h"
#include "ui/reader/insight_view_model.h"
#include "ui/theme/theme.h"
#include "ui/view_model.h"

#include <QWidget>
#include <optional>

class AppState;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class WindowServices;

// The state of a translation of the open mail above the insight card: running with its progress,
// failed, same language, shown or hidden, with its buttons. Hidden while the mail has no
// translation entry.
// Stateless: it shows what AppState holds for the mail it was last given; the reading pane
// gives it the open mail at every redraw, and it touches its widgets only when that changed.
class TOLVI_EXPORT TranslationBar : public QWidget {
    Q_OBJECT

public:
    TranslationBar(AppState &state, WindowServices &services, QWidget *parent = nullptr);
    ~TranslationBar() override;

    void showMail(const MailItem &mail);
    int snapshotsApplied() const { return shown_.applied(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTheme();
    void applySnapshot(const std::optional<TranslationBarView> &view);

    AppState &state_;
    WindowServices &services_;
    InsightViewModel viewModel_;
    Shown<std::optional<TranslationBarView>> shown_;
    std::optional<Brightness> styled_;

    QFrame *frame_ = nullptr;
    QLabel *icon_ = nullptr;
    QLabel *message_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *retry_ = nullptr;
    QPushButton *otherLanguage_ = nullptr;
    QPushButton *toggle_ = nullptr;
    QPushButton *close_ = nullptr;
};
static_assert(ViewModel<InsightViewModel>);
