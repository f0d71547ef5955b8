#pragma once
#include "core/export.h"
#include "ui/settings/ai_tab_view_model.h"
#include "ui/view_model.h"

#include <QWidget>

class AppState;
class BusySpinner;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The AI section of the settings dialog: the mode, the block of the chosen mode, the two save
// buttons and the result line. Its widgets are made once and follow the view model's snapshot.
class TOLVI_EXPORT AiTab : public QWidget {
    Q_OBJECT
public:
    AiTab(AppState &state, QWidget *parent);

    AiTabViewModel &viewModel() { return model_; }
    int snapshotsApplied() const { return shown_.applied(); }

private:
    void follow();
    void showSnapshot(const AiTabSnapshot &s);
    void paintStatus();
    void save(bool test);

    AiTabViewModel model_;
    Shown<AiTabSnapshot> shown_;
    QButtonGroup *modes_;
    QWidget *tolviBlock_;
    QLabel *noAccount_;
    QWidget *accountRow_;
    QComboBox *account_;
    QWidget *statusRow_;
    QLabel *statusIcon_;
    QLabel *statusText_;
    QWidget *directBlock_;
    QLineEdit *url_;
    QLineEdit *modelName_;
    QLineEdit *key_;
    QPushButton *save_;
    QPushButton *saveTest_;
    BusySpinner *spinner_;
    QLabel *result_;
};
static_assert(ViewModel<AiTabViewModel>);
