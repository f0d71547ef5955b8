#pragma once
#include "core/export.h"
#include "ui/compose/compose_view_model.h"
#include "ui/compose/recipient_field.h"
#include "ui/view_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class FlowLayout;
class RichBody;

// The composer's screen over its view model: the title row with the pop-out and close controls,
// the undo bar of a countdown, the error bar, the sender, the address fields and the subject,
// the AI field of a reply, the formatting toolbar and the body, the attachment cards, and the
// send row with the attachment counter. The whole view takes dropped files as attachments.
// Ctrl+Enter sends (or sends now during a countdown).
class TOLVI_EXPORT ComposeView : public QWidget {
    Q_OBJECT
public:
    // Takes the model over (it becomes the view's child).
    ComposeView(ComposeViewModel *model, QWidget *parent = nullptr);

    ComposeViewModel *model() const { return model_; }
    RichBody *body() const { return body_; }
    RecipientField *toField() const { return to_; }
    QLineEdit *subjectField() const { return subject_; }
    QLineEdit *aiField() const { return aiField_; }
    int snapshotsApplied() const { return shown_.applied(); }

Q_SIGNALS:
    // The close control (or Esc when the composer may close).
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(const ComposeSnapshot &s);
    void rebuildCards(const ComposeSnapshot &s);
    QCoro::Task<> chooseFiles();

    ComposeViewModel *model_;
    Shown<ComposeSnapshot> shown_;
    bool started_ = false;
    QLabel *title_;
    QToolButton *popOut_;
    QToolButton *close_;
    QWidget *undoBar_;
    QLabel *undoText_;
    QProgressBar *undoProgress_;
    QLabel *error_;
    QWidget *form_;
    QWidget *blocker_;
    QComboBox *sender_;
    RecipientField *to_;
    RecipientField *cc_;
    RecipientField *bcc_;
    QLineEdit *subject_;
    QWidget *ccRow_;
    QWidget *bccRow_;
    QToolButton *showCc_;
    QToolButton *showBcc_;
    QWidget *aiRow_;
    QLineEdit *aiField_;
    QPushButton *aiButton_;
    RichBody *body_;
    QWidget *attachRow_;
    FlowLayout *cards_;
    QCheckBox *quote_;
    QPushButton *send_;
    QPushButton *attach_;
    QLabel *summary_;
    QLabel *dropArea_;
};
