#pragma once
#include "core/export.h"
#include "ui/settings/general_tab_view_model.h"
#include "ui/view_model.h"

#include <QWidget>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

// The general section's widgets over its view model, built once and given each new snapshot.
class TOLVI_EXPORT GeneralTab : public QWidget {
    Q_OBJECT
public:
    // autoStart: the system's start entry; the view owns it.
    GeneralTab(AppState &state, std::unique_ptr<AutoStart> autoStart, QWidget *parent = nullptr);
    ~GeneralTab() override;

    GeneralTabViewModel &model() { return *model_; }

private:
    void apply(const GeneralTabValues &v);
    QComboBox *combo(const QString &key, const QString &label, QVBoxLayout *layout);

    std::unique_ptr<AutoStart> autoStart_;
    std::unique_ptr<GeneralTabViewModel> model_;
    QCheckBox *tray_ = nullptr;
    QCheckBox *autoStartBox_ = nullptr;
    QLabel *autoStartNote_ = nullptr;
    QComboBox *undo_ = nullptr;
    QComboBox *target_ = nullptr;
    QLabel *altLabel_ = nullptr;
    QComboBox *alt_ = nullptr;
    QButtonGroup *modes_ = nullptr;
    QLabel *windowNote_ = nullptr;
    Shown<GeneralTabValues> shown_;
    ViewBinder binder_;
};
static_assert(ViewModel<GeneralTabViewModel>);
