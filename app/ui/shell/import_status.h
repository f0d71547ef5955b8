#pragma once
#include "core/export.h"
#include "ui/widgets/content_button.h"

#include <QColor>

class BusySpinner;
class OutlookImportJob;
class QLabel;
class WindowServices;

// The status bar's item of the Outlook import: hidden unless the job is active; while it runs
// a ring filled to the progress (turning while the total is open), else an icon (an error or
// the result); then the job's short text. The error colour when a failure is held, else the
// primary colour. A button: a click, Space or Enter opens the import dialog.
class TOLVI_EXPORT ImportStatus : public ContentButton {
    Q_OBJECT
public:
    ImportStatus(OutlookImportJob &job, WindowServices &services, QWidget *parent = nullptr);

    // The colour of the icon and the text now.
    const QColor &tone() const { return tone_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    OutlookImportJob &job_;
    WindowServices &services_;
    BusySpinner *ring_;
    QLabel *icon_;
    QLabel *text_;
    QColor tone_;
};
