#pragma once
#include "core/export.h"
#include "ui/update/update_view_model.h"
#include "ui/view_model.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QHBoxLayout;
class UpdateController;

// The mandatory-update page (key "update-screen"): heading, text, release notes, progress,
// status and the bottom row with the current version and the buttons of the phase.
class TOLVI_EXPORT UpdateScreen : public QWidget {
    Q_OBJECT
public:
    explicit UpdateScreen(UpdateViewModel &model, QWidget *parent = nullptr);
    void showSnapshot(const UpdatePageSnapshot &snapshot);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();
    // The notes box as high as its text, at most kNotesHeight; it scrolls beyond.
    void fitNotes();

    UpdateViewModel &model_;
    QLabel *icon_;
    QLabel *text_;
    QPlainTextEdit *notes_;
    QProgressBar *bar_;
    QLabel *status_;
    QLabel *current_;
    QHBoxLayout *buttons_;
};

// The strip above the window's content (key "update-banner"): an icon, the text and at most one
// button.
class TOLVI_EXPORT UpdateBanner : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBanner(UpdateViewModel &model, QWidget *parent = nullptr);
    void showSnapshot(const UpdateBannerSnapshot &snapshot);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    UpdateViewModel &model_;
    QLabel *icon_;
    QLabel *text_;
    QPushButton *button_;
    std::optional<UpdateCommand> command_;
};

// The root of the main window's content: the child alone, the mandatory-update page alone, or
// the banner above the child, as the update controller's state asks. Rebuilt on every change.
class TOLVI_EXPORT UpdateGate : public QWidget {
    Q_OBJECT
public:
    UpdateGate(UpdateController &controller, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return child_; }
    UpdateGateFace face() const { return face_; }
    UpdateScreen *screen() const { return screen_; }
    UpdateBanner *banner() const { return banner_; }
    UpdateViewModel &viewModel() { return model_; }
    int snapshotsApplied() const { return page_.applied() + strip_.applied(); }

private:

    UpdateViewModel model_;
    QWidget *child_;
    UpdateScreen *screen_;
    UpdateBanner *banner_;
    UpdateGateFace face_ = UpdateGateFace::content;
    Shown<UpdateGateFace> faceShown_;
    Shown<std::optional<UpdatePageSnapshot>> page_;
    Shown<std::optional<UpdateBannerSnapshot>> strip_;
    ViewBinder binder_;
};
static_assert(ViewModel<UpdateViewModel>);
