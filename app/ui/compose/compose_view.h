#pragma once
#include "core/export.h"
#include "ui/compose/compose_view_model.h"
#include "ui/compose/recipient_field.h"
#include "ui/view_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class BusySpinner;
class ElidedLabel;
class FlowLayout;
class RichBody;
class SignaturePreviewView;

// The composer's screen over its view model, top to bottom: the undo bar of a countdown, the
// title bar (not in a compose window), the ribbon (attach, signature menu, quote switch) over the
// formatting toolbar, the address block with the Send button beside the rows (sender, the
// address rows with their address-book buttons, subject, the AI instruction of a reply, the
// attachments), the page with the body and the previews of signature and quote, the error bar
// and the status bar. The whole view takes dropped files as attachments. Ctrl+Enter sends (or
// sends now during a countdown).
class TOLVI_EXPORT ComposeView : public QWidget {
    Q_OBJECT
public:
    // Takes the model over (it becomes the view's child).
    ComposeView(ComposeViewModel *model, QWidget *parent = nullptr);
    ~ComposeView() override;

    ComposeViewModel *model() const { return model_; }
    RichBody *body() const { return body_; }
    RecipientField *toField() const { return to_; }
    QLineEdit *subjectField() const { return subject_; }
    QLineEdit *aiField() const { return aiField_; }
    QMenu *signatureMenu() const { return signatureMenu_; }
    // How often a region touched its widgets, all regions together.
    int snapshotsApplied() const;
    const Shown<ComposeTitleBar> &titleBarShown() const { return titleShown_; }
    const Shown<ComposeUndoBar> &undoBarShown() const { return undoShown_; }

    // The body takes the focus with the caret at the end of the document.
    void focusEditorEnd();
    // The focus where writing starts: the body in a reply, else the To field. Done when the view
    // is first shown; a frame that takes the focus as it opens (the dialog's overlay) calls it
    // again after.
    void focusStart();
    // Whether the composer may go: true at once without typed text, else the answer of the
    // question asked in its window.
    QCoro::Task<bool> confirmClose();

Q_SIGNALS:
    // The close control, once closing was confirmed.
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    using AddressRow = ComposeViewModel::AddressRow;
    QWidget *buildTitleBar();
    QWidget *buildRibbon();
    QWidget *buildAddressBlock();
    QWidget *buildPage();
    QWidget *buildErrorBar();
    QWidget *buildStatusBar();
    QWidget *buildUndoBar();
    void buildDropOverlay();
    QFrame *fieldRow(QWidget *lead, QWidget *field, QWidget *trailing = nullptr);
    RecipientField *addressRow(AddressRow row, QWidget *trailing, QFrame **rowOut);
    void showAddressTexts();
    void markFocusedRow(QWidget *now);
    void fillSignatureMenu();
    void fitBody();
    void bindRegions();
    void showTitleBar(const ComposeTitleBar &s);
    void showRibbon(const ComposeRibbon &s);
    void showAddressBlock(const ComposeAddressBlock &s);
    void showPage(const ComposePage &s);
    void showFooter(const ComposeFooter &s);
    void showUndoBar(const ComposeUndoBar &s);
    void rebuildCards(const ComposeAttachmentRow &s);
    QCoro::Task<> chooseFiles();
    QCoro::Task<> closeAsked();

    ComposeViewModel *model_;
    Shown<ComposeTitleBar> titleShown_;
    Shown<ComposeRibbon> ribbonShown_;
    Shown<ComposeAddressBlock> addressShown_;
    Shown<ComposeAttachmentRow> attachmentsShown_;
    Shown<ComposePage> pageShown_;
    Shown<ComposeFooter> footerShown_;
    Shown<ComposeUndoBar> undoShown_;
    Shown<bool> draggingShown_;
    ViewBinder binder_;
    bool started_ = false;
    bool asking_ = false;
    QWidget *titleBar_ = nullptr;
    ElidedLabel *title_ = nullptr;
    QToolButton *fullscreen_ = nullptr;
    QToolButton *popOut_ = nullptr;
    QToolButton *close_ = nullptr;
    QWidget *undoBar_ = nullptr;
    QLabel *undoText_ = nullptr;
    QProgressBar *undoProgress_ = nullptr;
    QWidget *errorBar_ = nullptr;
    QLabel *error_ = nullptr;
    QWidget *form_ = nullptr;
    QWidget *blocker_ = nullptr;
    QToolButton *attach_ = nullptr;
    QToolButton *signature_ = nullptr;
    QMenu *signatureMenu_ = nullptr;
    QToolButton *quote_ = nullptr;
    QComboBox *sender_ = nullptr;
    RecipientField *to_ = nullptr;
    RecipientField *cc_ = nullptr;
    RecipientField *bcc_ = nullptr;
    QLineEdit *subject_ = nullptr;
    QFrame *ccRow_ = nullptr;
    QFrame *bccRow_ = nullptr;
    QToolButton *showCc_ = nullptr;
    QToolButton *showBcc_ = nullptr;
    QFrame *aiRow_ = nullptr;
    QLineEdit *aiField_ = nullptr;
    QToolButton *aiButton_ = nullptr;
    BusySpinner *aiSpinner_ = nullptr;
    QList<QFrame *> rows_;
    QList<QPushButton *> pickButtons_;
    QScrollArea *scroll_ = nullptr;
    QWidget *page_ = nullptr;
    RichBody *body_ = nullptr;
    QWidget *signaturePreview_ = nullptr;
    QLabel *signatureCaption_ = nullptr;
    QToolButton *signatureEdit_ = nullptr;
    QFrame *signatureCard_ = nullptr;
    SignaturePreviewView *signatureView_ = nullptr;
    QWidget *quotePreview_ = nullptr;
    QLabel *quoteCaption_ = nullptr;
    QToolButton *quoteRemove_ = nullptr;
    QLabel *quoteHeader_ = nullptr;
    QLabel *quoteLines_ = nullptr;
    QFrame *attachRow_ = nullptr;
    FlowLayout *cards_ = nullptr;
    QToolButton *send_ = nullptr;
    BusySpinner *sendSpinner_ = nullptr;
    ElidedLabel *hint_ = nullptr;
    QLabel *summary_ = nullptr;
    QFrame *dropOverlay_ = nullptr;
};
static_assert(ViewModel<ComposeViewModel>);
