#pragma once
#include "core/export.h"
#include "ui/import/outlook_import_view_model.h"
#include "ui/view_model.h"

#include <QFrame>
#include <QHash>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
namespace wizard_parts {
class Notice;
}

// The import dialog's panel: the title, the phase's view (rebuilt when the structure changes,
// its values set in place), the error box and the phase's buttons.
class TOLVI_EXPORT OutlookImportDialog : public QFrame {
    Q_OBJECT
public:
    OutlookImportDialog(AppState &state, WindowServices &services, ImportDialogEnvironment environment, QWidget *parent = nullptr);
    OutlookImportViewModel &model() { return model_; }
    int structuresBuilt() const { return structure_.applied(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void closeRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void build(const ImportStructure &s);
    void applyValues(const ImportValues &v);
    void refit();
    void buildSource(const ImportStructure &s, QVBoxLayout *layout);
    void buildFolders(const ImportStructure &s, QVBoxLayout *layout);
    void buildRunning(QVBoxLayout *layout);
    void buildFinished(QVBoxLayout *layout);
    QPushButton *button(const QString &key, const QString &text, const QString &variant, const QString &icon = {});

    OutlookImportViewModel model_;
    QWidget *content_ = nullptr;
    QWidget *buttons_ = nullptr;
    wizard_parts::Notice *errorBox_ = nullptr;
    Shown<ImportStructure> structure_;
    Shown<ImportValues> values_;
    ViewBinder binder_;
    // Controls of the current structure that values reach.
    QHash<QString, QCheckBox *> ticks_;
    QComboBox *owner_ = nullptr;
    QLabel *ownerNote_ = nullptr;
    QComboBox *days_ = nullptr;
    QLabel *chosenNote_ = nullptr;
    QPushButton *import_ = nullptr;
    QLabel *heading_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QLabel *line_ = nullptr;
    QLabel *note_ = nullptr;
    QPushButton *stop_ = nullptr;
    QWidget *finishedBox_ = nullptr;
};
static_assert(ViewModel<OutlookImportViewModel>);

// Shows the import dialog over the context's window; done when it closes. A click outside does
// not close it; closing it never stops a running import.
TOLVI_EXPORT QCoro::Task<> showOutlookImportDialog(QWidget *context, AppState &state, WindowServices &services,
                                                    ImportDialogEnvironment environment = {});
