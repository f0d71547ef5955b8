#pragma once
#include "core/export.h"

#include <QPointer>
#include <QWidget>

class BusySpinner;
class QLabel;
class QPushButton;
class UpdateController;
class WindowServices;

// The version and update-check control of the settings dialog's header: "Tolvi Mail " and the
// running version, then, while updates are on, "Güncellemeleri denetle". A check disables the
// button and shows a small spinner in place of its icon; its sentence becomes a notice.
class TOLVI_EXPORT SettingsUpdateCheck : public QWidget {
    Q_OBJECT
public:
    SettingsUpdateCheck(UpdateController *updates, WindowServices &services, QWidget *parent = nullptr);

    bool busy() const { return busy_; }

private:
    void check();
    void setBusy(bool busy);

    QPointer<UpdateController> updates_;
    WindowServices &services_;
    QPushButton *button_ = nullptr;
    BusySpinner *spinner_ = nullptr;
    bool busy_ = false;
};
