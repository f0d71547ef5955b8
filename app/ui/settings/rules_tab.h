#pragma once
#include "core/export.h"
#include "ui/settings/rules_tab_view_model.h"
#include "ui/view_model.h"

#include <QHash>
#include <QWidget>

class AppState;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The sender rules section: the pattern field with its kind and "Ekle", and the rules, each with
// its delete button. Rows are kept by rule id across notifications, so the focus stays put.
class TOLVI_EXPORT RulesTab : public QWidget {
    Q_OBJECT
public:
    RulesTab(AppState &state, QWidget *parent);

    RulesTabViewModel &viewModel() { return model_; }
    int snapshotsApplied() const { return shown_.applied(); }

private:
    void follow();
    void showSnapshot(const RulesTabSnapshot &s);
    QWidget *makeRow(const RuleRow &row);
    void add();

    RulesTabViewModel model_;
    Shown<RulesTabSnapshot> shown_;
    QLineEdit *pattern_;
    QComboBox *kind_;
    QPushButton *add_;
    QLabel *empty_;
    QWidget *list_;
    QVBoxLayout *rows_;
    QHash<qint64, QWidget *> rowById_;
};
static_assert(ViewModel<RulesTabViewModel>);
