#pragma once
#include "core/export.h"
#include "ui/settings/notify_settings_tab_view_model.h"
#include "ui/view_model.h"

#include <QList>
#include <QWidget>
#include <memory>

class WindowServices;
class MailNotifier;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class QVBoxLayout;
class ElidedLabel;

// The notifications section of the settings dialog over its view model: every control is made
// once and set from the model's view after each change, so focus stays where it was.
class TOLVI_EXPORT NotifySettingsTab : public QWidget {
    Q_OBJECT
public:
    // Without pickers in parts the window's own are used.
    NotifySettingsTab(AppState &state, WindowServices &services, NotifySettingsTabParts parts, QWidget *parent = nullptr);
    ~NotifySettingsTab() override;

    NotifySettingsTabViewModel &model() { return *model_; }
    void refresh();

private:
    void apply(const NotifySettingsView &view);
    void applyAccounts(const QList<NotifyAccountSwitch> &accounts);
    void run(QCoro::Task<> task);

    std::unique_ptr<NotifySettingsTabViewModel> model_;
    Shown<NotifySettingsView> shown_;
    QList<NotifyAccountSwitch> accountsShown_;

    QCheckBox *enabled_ = nullptr;
    QPushButton *test_ = nullptr;
    QList<QRadioButton *> styles_;
    QList<QLabel *> styleNotes_;
    QWidget *timing_ = nullptr;
    QWidget *positionBox_ = nullptr;
    QComboBox *position_ = nullptr;
    QComboBox *seconds_ = nullptr;
    QCheckBox *focused_ = nullptr;
    QLabel *focusedNote_ = nullptr;
    QComboBox *sound_ = nullptr;
    QToolButton *play_ = nullptr;
    QWidget *customRow_ = nullptr;
    ElidedLabel *customPath_ = nullptr;
    QPushButton *pickFile_ = nullptr;
    QLabel *soundError_ = nullptr;
    QComboBox *filter_ = nullptr;
    QComboBox *content_ = nullptr;
    QCheckBox *quiet_ = nullptr;
    QWidget *quietTimes_ = nullptr;
    QPushButton *quietStart_ = nullptr;
    QPushButton *quietEnd_ = nullptr;
    QWidget *accountsSection_ = nullptr;
    QVBoxLayout *accountRows_ = nullptr;
    QList<QCheckBox *> accountSwitches_;
    QList<QWidget *> whileOn_; // greyed while notifications are off
};
static_assert(ViewModel<NotifySettingsTabViewModel>);
