#pragma once
#include "core/export.h"
#include "ui/settings/settings_dialog_view_model.h"
#include "ui/settings/settings_sections.h"
#include "ui/view_model.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <qcoro/qcorotask.h>

class AppState;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class WindowServices;

// The settings dialog's panel: the header (title, version and update check, close), the
// navigation pane with its search and one entry per matching section, and the content pane with
// the section shown, made afresh by its factory each time it is selected.
class TOLVI_EXPORT SettingsDialog : public QFrame {
    Q_OBJECT
public:
    // parent: the overlay that shows it, so that the sections are made inside the window.
    SettingsDialog(AppState &state, WindowServices &services, int tab, SettingsWindowParts window, QWidget *parent = nullptr);

    SettingsDialogViewModel &model() { return model_; }
    // The section's widget now shown.
    QWidget *section() const { return section_; }

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildNavigation();
    void showMatches();
    void showSection(int index);
    void fitNavigation();

    AppState &state_;
    WindowServices &services_;
    SettingsWindowParts window_;
    SettingsDialogViewModel model_;
    QWidget *navigation_ = nullptr;
    QLineEdit *search_ = nullptr;
    QList<QAbstractButton *> entries_;
    QLabel *noMatch_ = nullptr;
    QScrollArea *content_ = nullptr;
    QPointer<QWidget> section_;
};
static_assert(ViewModel<SettingsDialogViewModel>);

// Shows the settings dialog over the context's window at the tab (clamped to the seven sections);
// done when it closes, by its close button, Esc or a click beside it.
TOLVI_EXPORT QCoro::Task<> showSettingsDialog(QWidget *context, AppState &state, WindowServices &services, int tab,
                                              SettingsWindowParts window = {});
