#pragma once
#include "core/export.h"
#include "ui/signature/signature_editor_view_model.h"
#include "ui/view_model.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <optional>
#include <qcoro/qcorotask.h>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
class SignaturePreviewView;
class SignatureWysiwyg;

// The live preview panel: the header with "HTML'i kopyala", the white card with the sample
// message and the signature, and the note under it.
class TOLVI_EXPORT SignaturePreviewPanel : public QFrame {
    Q_OBJECT
public:
    SignaturePreviewPanel(SignatureEditorViewModel &model, bool embedded, QWidget *parent = nullptr);
    void showSnapshot(const SignaturePreviewSnapshot &s);
    SignaturePreviewView *view() const { return view_; }

private:
    SignatureEditorViewModel &model_;
    QPushButton *copy_ = nullptr;
    SignaturePreviewView *view_ = nullptr;
    int shownSerial_ = -1; // the preview's answer shown
    QLabel *placeholder_ = nullptr;
};

// The signature designer: the title row, the form column (name, template cards, accent, the
// template's sections, banner, legal notice), the right column (the live preview, or for the
// free-form template the visual editor with its switch to the HTML code), and the footer.
// The state is SignatureEditorViewModel's; the widgets touch their region when its snapshot
// changed. Save, a template switch and "HTML kodu" read the editor's page first, so the last
// keystrokes typed there are never lost. The dialog is made over several turns of the event
// loop, each short: the frame, the form's top (name, templates, the free-form and plain-text
// sections) and the footer at once, then the right column (with the visual editor), the rest
// of the form, the preview and the thumbnails of the template cards.
class TOLVI_EXPORT SignatureEditorDialog : public QFrame {
    Q_OBJECT

public:
    SignatureEditorDialog(const SignatureData &data, const QString &name, WindowServices &services,
                          QWidget *parent = nullptr);
    ~SignatureEditorDialog() override;

    SignatureEditorViewModel &model() { return model_; }
    SignatureWysiwyg *editor() const { return editor_; }
    SignaturePreviewPanel *preview() const { return preview_; }
    QScrollArea *form() const { return form_; }
    int snapshotsApplied() const { return formShown_.applied() + previewShown_.applied() + panelShown_.applied() + thumbsShown_.applied(); }
    const std::optional<SignatureEditResult> &result() const { return result_; }
    // Every part made (built() was emitted).
    bool isBuilt() const { return stage_ == Stage::whole; }

    // The commands that read the editor's page first.
    QCoro::Task<> save();
    QCoro::Task<> switchTemplate(SignatureTemplate t);
    QCoro::Task<> switchDesignMode(bool on);

Q_SIGNALS:
    // Closed: with a result (saved) or without (cancelled).
    void finished(bool saved);
    // The last part made, a few turns after the dialog.
    void built();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget *buildForm();
    void buildFormSections();
    void showFormSections(const SignatureFormSnapshot &s);
    QWidget *section(QVBoxLayout *into, const QString &glyph, const QString &title, QLabel **titleLabel = nullptr, QLabel **iconLabel = nullptr);
    QWidget *captioned(const QString &label, const QString &hint, const QString &key, const QString &text, QLineEdit **out, QWidget *parent);
    QWidget *lineField(SignatureField f, const QString &label, const QString &hint, QWidget *parent);
    QWidget *textField(SignatureField f, const QString &label, int minLines, int maxLines, QWidget *parent, const QString &key = {});
    QWidget *socialField(const QString &key, const QString &label, QWidget *parent);
    QWidget *pair(QWidget *a, QWidget *b, QWidget *parent);
    QWidget *imageBlock(bool logo, QWidget *parent);
    void buildRight();
    void buildNext();
    void follow();
    void placeColumns();
    void pushTexts();
    void rebuildEditor();
    QCoro::Task<> flushEditor();

    // The parts made so far, in the order they are made; follow() touches only those.
    enum class Stage { form, right, sections, preview, whole };

    SignatureEditorViewModel model_;
    WindowServices &services_;
    Stage stage_ = Stage::form;
    QTimer buildTimer_;
    Shown<SignatureFormSnapshot> formShown_;
    Shown<SignaturePreviewSnapshot> previewShown_;
    Shown<SignaturePanelSnapshot> panelShown_;
    Shown<SignatureThumbsSnapshot> thumbsShown_;
    std::optional<SignatureEditResult> result_;
    QScrollArea *form_ = nullptr;
    QVBoxLayout *formLayout_ = nullptr;
    QWidget *right_ = nullptr;
    QStackedWidget *rightStack_ = nullptr;
    SignaturePreviewPanel *preview_ = nullptr;
    QWidget *freeForm_ = nullptr;
    QWidget *editorHolder_ = nullptr;
    QPointer<SignatureWysiwyg> editor_;
    SignaturePreviewPanel *embedded_ = nullptr;
    QLabel *unavailableNote_ = nullptr;
    QLabel *editorNotice_ = nullptr;
    QWidget *modeSwitch_ = nullptr;
    QToolButton *designButton_ = nullptr;
    QToolButton *codeButton_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLabel *nameError_ = nullptr;
    QHash<int, QWidget *> fields_; // by SignatureField: a QLineEdit, a QPlainTextEdit or the code's SignatureCodeField
    QHash<QString, QLineEdit *> social_;
    QList<QAbstractButton *> cards_;
    QList<SignaturePreviewView *> thumbs_;
    QWidget *swatchRow_ = nullptr;
    QLabel *accentCaption_ = nullptr;
    QWidget *htmlSection_ = nullptr;
    QLabel *htmlTitle_ = nullptr;
    QLabel *htmlIcon_ = nullptr;
    QLabel *designNote_ = nullptr;
    QWidget *codeBox_ = nullptr;
    QLabel *codeNote_ = nullptr;
    QLabel *htmlError_ = nullptr;
    QWidget *metinSection_ = nullptr;
    QList<QWidget *> structuredSections_;
    QPushButton *sampleDisclaimer_ = nullptr;
    struct ImageBlock {
        QLabel *thumb = nullptr;
        QPushButton *pick = nullptr;
        QPushButton *remove = nullptr;
        QLabel *line = nullptr;
        QWidget *widthRow = nullptr;
        QSlider *slider = nullptr;
        QLabel *widthText = nullptr;
        QWidget *link = nullptr;
        QVariantAnimation *turn = nullptr; // the busy button's arc
    };
    ImageBlock logo_;
    ImageBlock banner_;
    int pushedTexts_ = -1;
    bool pushedDesign_ = true;
    int editorVersion_ = -1;
    bool saving_ = false;
    bool refollowQueued_ = false;
};
static_assert(ViewModel<SignatureEditorViewModel>);

// Opens the designer over the window of context and waits until it closes: the result of
// "Kaydet", or none for "Vazgeç", the close button or Esc. A click outside does not close it.
TOLVI_EXPORT QCoro::Task<std::optional<SignatureEditResult>> showSignatureEditor(QWidget *context, WindowServices &services, SignatureData data, QString name);
