/*
 * Shows the signature designer over a window: a form on the left, and on the right a preview or a
 * visual editor. Typing goes from a field into the view model, and the model's changed signal runs
 * follow(), which carries the model's snapshots back into the widgets. The widgets are made in
 * stages on a zero timer, so follow() stops before the regions whose stage has not come. The
 * visual editor holds a text of its own, which flushEditor() brings into the model before a save,
 * a change of template or a move to the code. The coroutines can outlive the dialog, so after a
 * wait they go through a QPointer to it.
 */
#include "ui/signature/signature_editor_dialog.h"

#include "core/async.h"
#include "ui/screen_timings.h"
#include "ui/signature/signature_code_field.h"
#include "ui/signature/signature_preview.h"
#include "ui/signature/signature_theme.h"
#include "ui/signature/signature_wysiwyg.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/content_button.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/window_overlay.h"
#include "ui/widgets/buttons.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Plain text format shows angle brackets and ampersands as written, where a QLabel would otherwise
// guess whether the text is markup. Wrapping is on for long notes and messages; the template cards
// turn it off again for their short captions. The muted property is set before the label is shown,
// for the style sheet to match.
QLabel *designerLabel(const QString &text, int px, int weight, QWidget *parent, bool muted = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::font(px, weight));
    if (muted)
        label->setProperty("muted", true);
    return label;
}

// The pixmap is asked for at the label's own device pixel ratio, so it stays sharp on a dense
// screen while the label keeps its logical size. The glyph is drawn inside the theme callback
// because its colour comes from the theme.
QLabel *glyphLabel(const QString &glyph, int size, QWidget *parent, bool primary = true)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    followTheme(label, [label, glyph, size, primary](const Theme &t) {
        label->setPixmap(themeIcon(glyph, primary ? t.colors.primary : t.colors.onSurfaceVariant).pixmap(QSize(size, size), label->devicePixelRatioF()));
    });
    return label;
}

// May be called again on the same button with another glyph, as the copy button does when it
// changes between copy and check, and the image buttons when their busy state ends. The last call
// is the one that follows the theme. With filled set, the icon takes the colour meant for things
// on the primary colour, otherwise the primary colour itself.
void setIconOf(QAbstractButton *b, const QString &glyph, bool filled)
{
    followThemeLatest(b, [b, glyph, filled](const Theme &t) {
        b->setIcon(themeIconBesideText(glyph, filled ? t.colors.onPrimary : t.colors.primary));
        b->setIconSize(iconBesideTextSize(18));
    });
}

// A busy button's icon: a turning arc of 16 px where its glyph stands (the button is disabled
// meanwhile, so the disabled mode shows the same arc).
QIcon turningIcon(int angle, const QColor &colour)
{
    // Drawn at twice the logical size, with the ratio set on the pixmap, so the coordinates below
    // stay in logical pixels. The ratio is fixed because no widget is passed in to ask for its
    // own.
    constexpr qreal kRatio = 2;
    const QSize size = iconBesideTextSize(18);
    QPixmap pixmap(size * kRatio);
    pixmap.setDevicePixelRatio(kRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The minus
    // sign makes a growing angle turn clockwise: 90 gives a start of -1440, at six o'clock. The
    // span of 270 degrees leaves a quarter of the circle open, which makes the turning visible.
    p.drawArc(QRectF(2, 2, 14, 14), -angle * 16, 270 * 16);
    p.end();
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

// An empty variant means the filled button, as for Kaydet, and its icon is coloured to stand on
// the fill. The glyph is left out of the textButton call and set by setIconOf instead, so that a
// later setIconOf can replace it. An empty glyph gives a button with text alone.
QPushButton *button(const QString &key, const QString &text, const QString &variant, const QString &glyph, QWidget *parent)
{
    QPushButton *b = textButton(key, text, variant, {}, parent);
    if (!glyph.isEmpty())
        setIconOf(b, glyph, variant.isEmpty()); // its glyph may change: the latest one follows the theme
    return b;
}

// A circle of the accent's colour in a ring (on-surface when chosen, with a white check).
// A swatch: its colour in a circle with a thin edge (so a dark colour shows on a dark surface),
// and the chosen one ringed and checked.
QIcon swatchFace(QColor colour, bool chosen, QColor ring, QColor edge)
{
    // 72 by 72 device pixels for 36 by 36 logical ones. The ring's rectangle is inset by 1 because
    // its pen of 2 reaches 1 px to both sides, so it just touches the edge of the pixmap. The ring
    // ends 2 px in and the colour's edge begins at 4, which leaves a gap of 2 px between them.
    QPixmap pixmap(QSize(36, 36) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (chosen) {
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1, 1, 34, 34));
    }
    p.setPen(QPen(edge, 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(4.5, 4.5, 27, 27));
    if (chosen)
        paintIcon(p, QRectF(9, 9, 18, 18), QStringLiteral("check"), Qt::white);
    return QIcon(pixmap);
}

// Height for a number of lines in a QPlainTextEdit, with 18 px for margins and frame: at a line
// spacing of 16, three lines need 66 px. The HTML code field computes its own height, since its
// lines stand further apart than its font's spacing.
int fieldLinesHeight(const QFont &font, int lines)
{
    return QFontMetrics(font).lineSpacing() * lines + 18;
}

// Reads the three kinds of field the form uses through one call. The cast to QTextEdit covers the
// HTML code field, which derives from it; QPlainTextEdit does not, so it needs a branch of its
// own. Another kind of widget reads as empty.
QString textOf(QWidget *w)
{
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return line->text();
    if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
        return edit->toPlainText();
    if (auto *code = qobject_cast<QTextEdit *>(w))
        return code->toPlainText();
    return {};
}

// Writes a model text into a field without sending it back to the model. A kind of widget that is
// not listed here is left as it is.
void setTextOf(QWidget *w, const QString &text)
{
    // A text the field already holds is not set again: setting it would move the cursor to another
    // place and drop the undo history while the user is typing.
    if (textOf(w) == text)
        return;
    // textChanged of the multi-line fields fires for program changes too, and its handler calls
    // setText on the model. The blocker keeps a text that came from the model from returning to it
    // as an edit.
    const QSignalBlocker blocker(w);
    if (auto *line = qobject_cast<QLineEdit *>(w))
        line->setText(text);
    else if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
        edit->setPlainText(text);
    else if (auto *code = qobject_cast<SignatureCodeField *>(w))
        code->setCode(text);
}

} // namespace

// ---- the preview panel ----

SignaturePreviewPanel::SignaturePreviewPanel(SignatureEditorViewModel &model, bool embedded, QWidget *parent) : QFrame(parent), model_(model)
{
    // The dialog holds two of these panels. The embedded one sits inside the free-form frame,
    // which already has the side role and the same margins, so here both are left out; otherwise
    // the padding would be doubled.
    setObjectName(embedded ? QStringLiteral("signature-preview-embedded") : QStringLiteral("signature-preview"));
    setProperty("role", embedded ? QString() : QStringLiteral("signature-side"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(embedded ? QMargins() : QMargins(14, 10, 14, 12));
    layout->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->addWidget(designerLabel(QStringLiteral("Canlı önizleme"), ThemeMetrics().type.titleSmall, 600, this), 1);
    copy_ = button(QStringLiteral("signature-copy-html"), QStringLiteral("HTML'i kopyala"), QStringLiteral("text"), QStringLiteral("copy"), this);
    connect(copy_, &QPushButton::clicked, this, [this] { model_.copyHtml(); });
    head->addWidget(copy_);
    layout->addLayout(head);
    layout->addSpacing(6);
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("signature-preview-card"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("signature-preview-scroll"));
    // The content takes the width of the scroll area, so the signature and the placeholder wrap to
    // it; with the horizontal bar switched off, anything wider would be cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("signature-preview-content"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(18, 18, 18, 18);
    contentLayout->setSpacing(0);
    // The sample mail around the signature uses Arial at 13 px and not the theme's font, so a
    // change of the application's type sizes leaves the sample as it is.
    const auto sampleLine = [content](const QString &text) {
        auto *label = new QLabel(text, content);
        label->setObjectName(QStringLiteral("signature-sample-text"));
        label->setTextFormat(Qt::PlainText);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(13);
        label->setFont(f);
        return label;
    };
    contentLayout->addWidget(sampleLine(QStringLiteral("Merhaba,")));
    contentLayout->addSpacing(8);
    contentLayout->addWidget(sampleLine(QStringLiteral("Konuyla ilgili bilgileri ekte bulabilirsiniz.")));
    contentLayout->addSpacing(14);
    contentLayout->addWidget(sampleLine(QStringLiteral("Saygılarımla,")));
    contentLayout->addSpacing(16);
    view_ = new SignaturePreviewView(false, content);
    view_->setObjectName(QStringLiteral("signature-preview-view"));
    contentLayout->addWidget(view_);
    placeholder_ = new QLabel(QStringLiteral("İmza bilgilerini doldurdukça önizleme burada oluşur."), content);
    placeholder_->setObjectName(QStringLiteral("signature-preview-placeholder"));
    placeholder_->setWordWrap(true);
    QFont italic(QStringLiteral("Arial"));
    italic.setPixelSize(13);
    italic.setItalic(true);
    placeholder_->setFont(italic);
    contentLayout->addWidget(placeholder_);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    cardLayout->addWidget(scroll);
    layout->addWidget(card, 1);
    layout->addSpacing(8);
    layout->addWidget(designerLabel(QStringLiteral("Outlook, Gmail ve telefon uygulamaları küçük farklılıklar gösterebilir."),
                                 ThemeMetrics().type.labelMedium, 400, this, true));
}

// The copy button is updated first, since it also has to be right while nothing is rendered yet.
// The signature's view and the placeholder are then shown by turns, depending on whether the HTML
// is empty.
void SignaturePreviewPanel::showSnapshot(const SignaturePreviewSnapshot &s)
{
    copy_->setEnabled(!s.html.isEmpty());
    copy_->setText(s.copied ? QStringLiteral("Kopyalandı") : QStringLiteral("HTML'i kopyala"));
    setIconOf(copy_, s.copied ? QStringLiteral("check") : QStringLiteral("copy"), false);
    if (s.serial == 0)
        return; // the pool's first answer is still to come
    view_->setVisible(!s.html.isEmpty());
    placeholder_->setVisible(s.html.isEmpty());
    // A snapshot can differ in the copied flag alone. Then the serial is the same, say 4 and 4
    // again, and only the button changes; the layout and the decoding of pictures are not
    // repeated. The serial is stored before the work starts, so a further call with the same one
    // does not start it twice.
    if (shownSerial_ != s.serial) {
        shownSerial_ = s.serial;
        // Laid out and its pictures decoded on the previews' pool; the newest call shows.
        fireAndForget(view_->layOutSignature(s.html, s.images), QStringLiteral("İmza önizlemesi"));
    }
}

// ---- the dialog ----

SignatureEditorDialog::SignatureEditorDialog(const SignatureData &data, const QString &name, WindowServices &services, QWidget *parent)
    : QFrame(parent), model_(data, name, &services), services_(services)
{
    setObjectName(QStringLiteral("signature-editor"));
    setProperty("role", QStringLiteral("dialog"));
    setAccessibleName(QStringLiteral("İmza tasarımcısı"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *title = new QWidget(this);
    auto *titleLayout = new QHBoxLayout(title);
    titleLayout->setContentsMargins(20, 14, 12, 14);
    titleLayout->setSpacing(10);
    titleLayout->addWidget(glyphLabel(QStringLiteral("edit"), 22, title));
    titleLayout->addWidget(designerLabel(QStringLiteral("İmza tasarımcısı"), ThemeMetrics().type.titleLarge, 600, title), 1);
    auto *close = new QToolButton(title);
    close->setObjectName(QStringLiteral("signature-close"));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setAccessibleName(QStringLiteral("Kapat"));
    close->setAutoRaise(true);
    close->setIconSize(QSize(20, 20));
    followTheme(close, [close](const Theme &t) { close->setIcon(themeIcon(QStringLiteral("close"), t.colors.onSurfaceVariant)); });
    // The dialog does not close itself: finished(false) tells showSignatureEditor, which closes
    // the overlay around it. The Vazgeç button takes the same way.
    connect(close, &QToolButton::clicked, this, [this] { Q_EMIT finished(false); });
    titleLayout->addWidget(close);
    layout->addWidget(title);
    auto *topDivider = new QFrame(this);
    topDivider->setProperty("role", QStringLiteral("divider"));
    layout->addWidget(topDivider);

    auto *body = new QWidget(this);
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    form_ = new QScrollArea(body);
    form_->setObjectName(QStringLiteral("signature-form"));
    form_->setWidgetResizable(true);
    form_->setFrameShape(QFrame::NoFrame);
    form_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // buildForm makes just the top part of the form. The scroll area takes ownership of the widget
    // it returns, which has no parent until then.
    form_->setWidget(buildForm());
    bodyLayout->addWidget(form_, 1);
    auto *middle = new QFrame(body);
    middle->setObjectName(QStringLiteral("signature-column-divider"));
    middle->setFixedWidth(1);
    bodyLayout->addWidget(middle);
    // Filled on the next turn (buildRight); it holds its width from the start.
    right_ = new QWidget(body);
    right_->setObjectName(QStringLiteral("signature-right"));
    auto *rightLayout = new QVBoxLayout(right_);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(right_);
    layout->addWidget(body, 1);

    auto *bottomDivider = new QFrame(this);
    bottomDivider->setProperty("role", QStringLiteral("divider"));
    layout->addWidget(bottomDivider);
    auto *footer = new QWidget(this);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 12, 20, 12);
    footerLayout->setSpacing(8);
    footerLayout->addWidget(designerLabel(QStringLiteral("Kaydettiğinizde imza HTML olarak hazırlanır; düz metin sürümü de otomatik oluşturulur."),
                                       ThemeMetrics().type.labelMedium, 400, footer, true),
                            1);
    auto *cancel = button(QStringLiteral("signature-cancel"), QStringLiteral("Vazgeç"), QStringLiteral("text"), {}, footer);
    connect(cancel, &QPushButton::clicked, this, [this] { Q_EMIT finished(false); });
    footerLayout->addWidget(cancel);
    auto *saveButton = button(QStringLiteral("signature-save"), QStringLiteral("Kaydet"), {}, QStringLiteral("check"), footer);
    connect(saveButton, &QPushButton::clicked, this, [this] { fireAndForget(save(), QStringLiteral("İmza kaydet")); });
    footerLayout->addWidget(saveButton);
    layout->addWidget(footer);

    connect(&model_, &SignatureEditorViewModel::changed, this, &SignatureEditorDialog::follow);
    // The name field is at the top of the form and may be scrolled out of sight when a save is
    // refused for it. The animation has no start value, so it runs from the current scroll
    // position to 0 in a quarter of a second, and it deletes itself when it stops. The focus goes
    // to the field at once, so typing need not wait.
    connect(&model_, &SignatureEditorViewModel::nameRefused, this, [this] {
        auto *animation = new QPropertyAnimation(form_->verticalScrollBar(), "value", this);
        animation->setDuration(250);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
        name_->setFocus(Qt::OtherFocusReason);
    });
    // Runs with stage_ still at Stage::form: it gives the form's top its state and sets the right
    // column's width through placeColumns, then returns before it reaches the widgets that
    // buildRight has yet to make. The first paint thus has the right template and widths.
    follow();
    // The next parts on a timer, not as posted events: those posted now (the first layout and
    // paint) run first, and every part has a turn of its own after them.
    buildTimer_.setSingleShot(true);
    buildTimer_.setInterval(0);
    connect(&buildTimer_, &QTimer::timeout, this, &SignatureEditorDialog::buildNext);
    buildTimer_.start();
}

// A turn makes its widgets, moves stage_ on, and only then calls follow(), which reads stage_ to
// know what it may touch. Four turns finish the dialog: the right column, the lower form sections,
// the preview, the thumbnails. The last two make no widgets here; the new stage alone lets
// follow() fill what already stands. After the fourth, built() is emitted and the timer is not
// started again.
void SignatureEditorDialog::buildNext()
{
    // One part a turn, so that the window paints and takes input between them.
    switch (stage_) {
    case Stage::form:
        buildRight();
        stage_ = Stage::right;
        break;
    case Stage::right:
        buildFormSections();
        stage_ = Stage::sections;
        formShown_.forget(); // the new sections take the form's state
        break;
    case Stage::sections:
        stage_ = Stage::preview;
        break;
    case Stage::preview:
        stage_ = Stage::whole;
        break;
    case Stage::whole:
        return;
    }
    follow();
    if (stage_ == Stage::right)
        rightStack_->show(); // now: the layout would show it only on the next turn
    if (stage_ == Stage::whole)
        Q_EMIT built();
    else
        buildTimer_.start();
}

// Left to its parent, the visual editor would be deleted in the base class's destructor, after
// model_, which its signals write to, is gone. Here the members still live. The pointer is null
// when no editor was made or when it has been deleted already, and deleting null does nothing.
SignatureEditorDialog::~SignatureEditorDialog()
{
    delete editor_.data();
}

// Appends a headed box to a layout and returns it for the caller to fill. The layout must already
// be installed on a widget, as the box takes that widget for its parent. The box's own layout is a
// QVBoxLayout with the heading first; callers rely on this when they cast layout() to that type.
// The 22 px above the heading are the gap between sections, as the form's layout has no spacing.
// The two label pointers may be null.
QWidget *SignatureEditorDialog::section(QVBoxLayout *into, const QString &glyph, const QString &title, QLabel **titleLabel, QLabel **iconLabel)
{
    auto *box = new QWidget(into->parentWidget());
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 22, 0, 0);
    layout->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    QLabel *icon = glyphLabel(glyph, 16, box);
    head->addWidget(icon);
    QLabel *label = designerLabel(title, ThemeMetrics().type.titleSmall, 600, box);
    label->setProperty("role", QStringLiteral("signature-section"));
    head->addWidget(label, 1);
    layout->addLayout(head);
    if (titleLabel)
        *titleLabel = label;
    if (iconLabel)
        *iconLabel = icon;
    into->addWidget(box);
    return box;
}

// A one-line field with its caption above it.
QWidget *SignatureEditorDialog::captioned(const QString &label, const QString &hint, const QString &key, const QString &text, QLineEdit **out,
                                          QWidget *parent)
{
    // out must point to a variable, unlike the optional pointers of section(). The caller connects
    // the field and stores it; this only builds the caption and the edit.
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel *caption = designerLabel(label, ThemeMetrics().type.labelMedium, 600, box, true);
    layout->addWidget(caption);
    auto *edit = new QLineEdit(text, box);
    edit->setObjectName(key);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(hint);
    caption->setBuddy(edit);
    layout->addWidget(edit);
    *out = edit;
    return box;
}

// textEdited fires for the user's typing and not for setText, so a text pushed from the model does
// not come back. The field is entered in fields_ under its enum number, where pushTexts finds it.
// The same number is in the object name, so reordering the enum changes the names.
QWidget *SignatureEditorDialog::lineField(SignatureField f, const QString &label, const QString &hint, QWidget *parent)
{
    QLineEdit *edit = nullptr;
    QWidget *box = captioned(label, hint, QStringLiteral("signature-field-%1").arg(int(f)), model_.text(f), &edit, parent);
    connect(edit, &QLineEdit::textEdited, this, [this, f](const QString &text) { model_.setText(f, text); });
    fields_.insert(int(f), edit);
    return box;
}

// A field of several lines that grows no further than maxLines and shrinks no further than
// minLines. Its textChanged also fires for program changes, which is why setTextOf blocks signals.
// A plain field gets its text before the connection is made, so filling it is not taken for an
// edit. An empty key gives the numbered object name that lineField uses.
QWidget *SignatureEditorDialog::textField(SignatureField f, const QString &label, int minLines, int maxLines, QWidget *parent, const QString &key)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel *caption = designerLabel(label, ThemeMetrics().type.labelMedium, 600, box, true);
    layout->addWidget(caption);
    QWidget *edit = nullptr;
    if (f == SignatureField::customHtml) {
        // The HTML code takes its text when it shows (pushTexts): a signature with pictures is
        // one line of megabytes, whose layout alone would hold the window for seconds.
        auto *code = new SignatureCodeField(box);
        code->setMinimumHeight(code->linesHeight(minLines));
        code->setMaximumHeight(code->linesHeight(maxLines));
        connect(code, &QTextEdit::textChanged, this, [this, f, code] { model_.setText(f, code->toPlainText()); });
        edit = code;
    } else {
        auto *plain = new QPlainTextEdit(box);
        plain->setPlainText(model_.text(f));
        plain->setTabChangesFocus(true);
        plain->setMinimumHeight(fieldLinesHeight(plain->font(), minLines));
        plain->setMaximumHeight(fieldLinesHeight(plain->font(), maxLines));
        connect(plain, &QPlainTextEdit::textChanged, this, [this, f, plain] { model_.setText(f, plain->toPlainText()); });
        edit = plain;
    }
    edit->setObjectName(key.isEmpty() ? QStringLiteral("signature-field-%1").arg(int(f)) : key);
    edit->setAccessibleName(label);
    caption->setBuddy(edit);
    layout->addWidget(edit);
    fields_.insert(int(f), edit);
    return box;
}

// Social names are keyed by the network's string and kept in social_, apart from fields_, so
// pushTexts does not write to them. They take their text from the model here, when they are made.
QWidget *SignatureEditorDialog::socialField(const QString &key, const QString &label, QWidget *parent)
{
    QLineEdit *edit = nullptr;
    QWidget *box = captioned(label, QStringLiteral("kullanıcı adı ya da bağlantı"), QStringLiteral("signature-social-") + key, model_.social(key), &edit,
                             parent);
    connect(edit, &QLineEdit::textEdited, this, [this, key](const QString &text) { model_.setSocial(key, text); });
    social_.insert(key, edit);
    return box;
}

// Two fields share a row at equal widths. When b is null, a stretch of the same factor takes its
// half, so a single field stays as wide as those in the rows above. Both are aligned at the top,
// so a caption that wraps on one side does not push the other field down.
QWidget *SignatureEditorDialog::pair(QWidget *a, QWidget *b, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(a, 1, Qt::AlignTop);
    if (b)
        layout->addWidget(b, 1, Qt::AlignTop);
    else
        layout->addStretch(1);
    return row;
}

// Builds the logo's or the banner's controls and leaves their pointers in logo_ or banner_, where
// showFormSections finds them. What is visible, the button's text and the slider's value are not
// settled here but by the first showFormSections after the build. The handlers capture isLogo and
// pick the matching model call when they run.
QWidget *SignatureEditorDialog::imageBlock(bool isLogo, QWidget *parent)
{
    ImageBlock &block = isLogo ? logo_ : banner_;
    const QString key = isLogo ? QStringLiteral("signature-logo") : QStringLiteral("signature-banner");
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    block.thumb = new QLabel(box);
    block.thumb->setObjectName(key + QStringLiteral("-thumb"));
    block.thumb->setAlignment(isLogo ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    block.thumb->setContentsMargins(4, 4, 4, 4);
    // The logo's thumbnail has a fixed size and stays at the left. The banner's has a fixed height
    // alone and is added without an alignment, so it fills the column; showFormSections reads that
    // width to scale the picture.
    if (isLogo)
        block.thumb->setFixedSize(88, 48);
    else
        block.thumb->setFixedHeight(72);
    layout->addWidget(block.thumb, 0, isLogo ? Qt::AlignLeft : Qt::Alignment());
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    block.pick = button(key + QStringLiteral("-pick"), QString(), QStringLiteral("outlined"), isLogo ? QStringLiteral("image") : QStringLiteral("add-photo"), box);
    // Child of the button, so it goes when the button goes. It loops without end from 0 to 360
    // degrees until showFormSections stops it.
    block.turn = new QVariantAnimation(block.pick);
    block.turn->setStartValue(0);
    block.turn->setEndValue(360);
    // At least 1 ms: with a duration of 0 there would be no turn to run through, whatever the loop
    // count says.
    block.turn->setDuration(std::max(1, int(ScreenTimings::current().spinnerTurn.count())));
    block.turn->setLoopCount(-1);
    connect(block.turn, &QVariantAnimation::valueChanged, block.pick, [b = block.pick](const QVariant &angle) {
        b->setIcon(turningIcon(angle.toInt(), themeOf(b).colors.primary));
    });
    connect(block.pick, &QPushButton::clicked, this, [this, isLogo] {
        fireAndForget(isLogo ? model_.pickLogo(this) : model_.pickBanner(this), QStringLiteral("Görsel seç"));
    });
    buttons->addWidget(block.pick);
    block.remove = button(key + QStringLiteral("-remove"), isLogo ? QStringLiteral("Logoyu kaldır") : QStringLiteral("Banner'ı kaldır"),
                          QStringLiteral("text"), {}, box);
    connect(block.remove, &QPushButton::clicked, this, [this, isLogo] { isLogo ? model_.removeLogo() : model_.removeBanner(); });
    buttons->addWidget(block.remove);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    block.line = designerLabel(QString(), ThemeMetrics().type.labelMedium, 400, box, true);
    block.line->setObjectName(key + QStringLiteral("-line"));
    layout->addWidget(block.line);
    block.widthRow = new QWidget(box);
    auto *widthLayout = new QVBoxLayout(block.widthRow);
    widthLayout->setContentsMargins(0, 0, 0, 0);
    widthLayout->setSpacing(2);
    widthLayout->addWidget(designerLabel(isLogo ? QStringLiteral("Logo genişliği") : QStringLiteral("Banner genişliği"),
                                      ThemeMetrics().type.labelMedium, 600, block.widthRow, true));
    auto *sliderRow = new QHBoxLayout;
    block.slider = new QSlider(Qt::Horizontal, block.widthRow);
    block.slider->setObjectName(key + QStringLiteral("-width"));
    block.slider->setAccessibleName(isLogo ? QStringLiteral("Logo genişliği") : QStringLiteral("Banner genişliği"));
    block.slider->setRange(isLogo ? 60 : 200, isLogo ? 220 : 600);
    block.slider->setSingleStep(isLogo ? 5 : 10);
    block.slider->setPageStep(isLogo ? 5 : 10);
    // Dragging gives any value in the range, so it is rounded to the nearest step by integer
    // division. For the logo, with a step of 5, 82 becomes 84 / 5 * 5 = 80 and 83 becomes 85; for
    // the banner, with a step of 10, 344 becomes 340 and 345 becomes 350. The slider itself is
    // moved to the model's width in showFormSections.
    connect(block.slider, &QSlider::valueChanged, this, [this, isLogo](int value) {
        const int step = isLogo ? 5 : 10;
        const int snapped = (value + step / 2) / step * step;
        isLogo ? model_.setLogoWidth(snapped) : model_.setBannerWidth(snapped);
    });
    sliderRow->addWidget(block.slider, 1);
    block.widthText = new QLabel(block.widthRow);
    block.widthText->setFixedWidth(52);
    block.widthText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sliderRow->addWidget(block.widthText);
    widthLayout->addLayout(sliderRow);
    // The link field lies in the row of the width slider, so it is hidden along with it while
    // there is no banner. lineField also enters it in fields_, and pushTexts reaches it like the
    // others.
    if (!isLogo) {
        block.link = lineField(SignatureField::bannerLink, QStringLiteral("Tıklanınca açılacak adres (isteğe bağlı)"),
                               QStringLiteral("https://www.ornek.com.tr/kampanya"), block.widthRow);
        widthLayout->addSpacing(8);
        widthLayout->addWidget(block.link);
    }
    layout->addWidget(block.widthRow);
    return box;
}

// Makes the part of the form that the first paint needs: the name, the template cards, the accent
// row, and the sections of the two templates without structured fields. The remaining sections are
// appended later to the same layout by buildFormSections, so their place below these depends on
// this order.
QWidget *SignatureEditorDialog::buildForm()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("signature-form-content"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 16, 20, 24);
    layout->setSpacing(0);

    // The name
    auto *nameCaption = designerLabel(QStringLiteral("İmza adı"), ThemeMetrics().type.labelMedium, 600, content, true);
    layout->addWidget(nameCaption);
    layout->addSpacing(4);
    name_ = new QLineEdit(model_.name(), content);
    name_->setObjectName(QStringLiteral("signature-name"));
    name_->setAccessibleName(QStringLiteral("İmza adı"));
    name_->setPlaceholderText(QStringLiteral("ör. Kurumsal imza"));
    QAction *mark = name_->addAction(QIcon(), QLineEdit::LeadingPosition);
    followTheme(name_, [mark](const Theme &t) { mark->setIcon(themeIcon(QStringLiteral("label"), t.colors.onSurfaceVariant)); });
    nameCaption->setBuddy(name_);
    connect(name_, &QLineEdit::textEdited, this, [this](const QString &text) { model_.setName(text); });
    layout->addWidget(name_);
    nameError_ = designerLabel(QString(), ThemeMetrics().type.labelMedium, 400, content);
    nameError_->setObjectName(QStringLiteral("signature-name-error"));
    nameError_->setProperty("error", true);
    layout->addWidget(nameError_);

    // The template cards and the accent
    QWidget *templates = section(layout, QStringLiteral("dashboard"), QStringLiteral("Şablon"));
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    int index = 0;
    // cards_ and thumbs_ are filled in the order of signatureTemplateOrder(). follow() relies on
    // it: it compares card i with entry i of that order and gives thumbnail i the HTML at index i.
    for (SignatureTemplate t : signatureTemplateOrder()) {
        auto *card = new ContentButton(templates);
        card->setObjectName(QStringLiteral("signature-template-") + signatureTemplateName(t));
        card->setAccessibleName(signatureTemplateLabel(t));
        card->setCheckable(true);
        card->setProperty("role", QStringLiteral("signature-template"));
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(6, 6, 6, 6);
        cardLayout->setSpacing(6);
        auto *frame = new QFrame(card);
        frame->setObjectName(QStringLiteral("signature-thumb"));
        frame->setFixedHeight(74);
        // Without this the thumbnail would take the mouse, and a click on it would not reach the
        // card.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(6, 6, 6, 6);
        auto *thumb = new SignaturePreviewView(true, frame);
        frameLayout->addWidget(thumb);
        thumbs_.append(thumb);
        cardLayout->addWidget(frame);
        auto *labelRow = new QHBoxLayout;
        labelRow->setSpacing(4);
        auto *radio = new QLabel(card);
        radio->setObjectName(QStringLiteral("signature-template-mark"));
        radio->setFixedSize(16, 16);
        labelRow->addWidget(radio);
        auto *label = designerLabel(signatureTemplateLabel(t), ThemeMetrics().type.labelMedium, 400, card);
        label->setWordWrap(false);
        label->setObjectName(QStringLiteral("signature-template-label"));
        labelRow->addWidget(label, 1);
        cardLayout->addLayout(labelRow);
        // The cards are no button group, whose buttons share one Tab stop: each is a stop, and a
        // click on the chosen one keeps it chosen.
        connect(card, &QAbstractButton::toggled, this, [this, card, t](bool on) {
            // Clicking the chosen card would uncheck it, so it is checked again here. When
            // follow() unchecks the former card after a change of template, the model already
            // names another one and the uncheck stands. The nested toggled signal arrives with on
            // set and does nothing.
            if (!on && model_.tmpl() == t)
                card->setChecked(true);
        });
        connect(card, &QAbstractButton::clicked, this, [this, t] { fireAndForget(switchTemplate(t), QStringLiteral("Şablon")); });
        // Three cards to a row: index 4, the fifth card, goes to row 1, column 1.
        grid->addWidget(card, index / 3, index % 3);
        cards_.append(card);
        ++index;
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    static_cast<QVBoxLayout *>(templates->layout())->addLayout(grid);
    accentCaption_ = designerLabel(QStringLiteral("Vurgu rengi"), ThemeMetrics().type.labelMedium, 600, templates, true);
    templates->layout()->addWidget(accentCaption_);
    // Empty for now. follow() makes the swatches from the snapshot; the layout is installed on the
    // row by its constructor and belongs to it.
    swatchRow_ = new QWidget(templates);
    swatchRow_->setObjectName(QStringLiteral("signature-swatches"));
    new FlowLayout(swatchRow_, 6, 6);
    templates->layout()->addWidget(swatchRow_);

    // The free-form template
    htmlSection_ = section(layout, QStringLiteral("note"), QStringLiteral("Serbest düzen"), &htmlTitle_, &htmlIcon_);
    auto *htmlLayout = static_cast<QVBoxLayout *>(htmlSection_->layout());
    designNote_ = designerLabel(QStringLiteral("İmzanızı sağdaki alana Outlook'taki gibi yazın ya da hazır bir imzayı (Outlook, Word, web sayfası) "
                                            "kopyalayıp yapıştırın; tablo, logo ve renkler korunur. Üstteki çubukla yazı tipi, boyut, renk, "
                                            "hizalama, resim ve bağlantı ekleyebilirsiniz."),
                             ThemeMetrics().type.bodySmall, 400, htmlSection_, true);
    htmlLayout->addWidget(designNote_);
    codeBox_ = textField(SignatureField::customHtml, QStringLiteral("İmza HTML'i"), 12, 22, htmlSection_, QStringLiteral("signature-html"));
    // textField has just entered the code field in fields_, so this must come after it. The cast
    // holds because SignatureCodeField, which textField makes for customHtml, is a QTextEdit.
    static_cast<QTextEdit *>(fields_.value(int(SignatureField::customHtml)))->setPlaceholderText(QStringLiteral("<table>…</table>"));
    htmlLayout->addWidget(codeBox_);
    htmlError_ = designerLabel(QString(), ThemeMetrics().type.labelMedium, 400, htmlSection_);
    htmlError_->setObjectName(QStringLiteral("signature-html-error"));
    htmlError_->setProperty("error", true);
    htmlLayout->addWidget(htmlError_);
    auto *htmlButtons = new QHBoxLayout;
    htmlButtons->setSpacing(8);
    auto *open = button(QStringLiteral("signature-open-html"), QStringLiteral("HTML dosyası aç"), QStringLiteral("outlined"), QStringLiteral("upload-file"),
                        htmlSection_);
    connect(open, &QPushButton::clicked, this, [this] { fireAndForget(model_.openHtmlFile(this), QStringLiteral("HTML dosyası")); });
    auto *sample = button(QStringLiteral("signature-sample-html"), QStringLiteral("Örnekle başla"), QStringLiteral("outlined"), QStringLiteral("sparkle"),
                          htmlSection_);
    connect(sample, &QPushButton::clicked, this, [this] { model_.startWithSample(); });
    htmlButtons->addWidget(open);
    htmlButtons->addWidget(sample);
    htmlButtons->addStretch(1);
    htmlLayout->addLayout(htmlButtons);
    codeNote_ = designerLabel(QStringLiteral("Outlook'tan ya da bir imza oluşturucudan kopyaladığınız kodu yapıştırabilirsiniz. Tablo düzeni ve satır içi "
                                          "stil en iyi sonucu verir. Görseller için https:// bağlantısı kullanın. Güvenlik için betik, form ve gömülü "
                                          "çerçeveler kaydederken çıkarılır."),
                           ThemeMetrics().type.bodySmall, 400, htmlSection_, true);
    htmlLayout->addWidget(codeNote_);

    // The plain-text template
    metinSection_ = section(layout, QStringLiteral("short-text"), QStringLiteral("İmza metni"));
    metinSection_->layout()->addWidget(textField(SignatureField::plainText, QStringLiteral("Metin"), 8, 16, metinSection_));
    metinSection_->layout()->addWidget(designerLabel(QStringLiteral("Satır sonları olduğu gibi korunur; biçimlendirme uygulanmaz."),
                                                  ThemeMetrics().type.bodySmall, 400, metinSection_, true));

    // Kept so that buildFormSections can append to the same layout on a later turn.
    formLayout_ = layout;
    return content;
}

// The form's sections under the template's own: the structured templates' fields, the banner
// and the legal notice, a turn after the rest of the form.
void SignatureEditorDialog::buildFormSections()
{
    // The fields made here read their texts from the model as they are built, so what changed in
    // the model since the dialog opened is included. buildNext then makes follow() apply the
    // form's state again, which sets the visibility and the pictures of these new sections.
    QVBoxLayout *layout = formLayout_;
    // The structured templates
    QWidget *person = section(layout, QStringLiteral("person"), QStringLiteral("Kişi"));
    person->layout()->addWidget(pair(lineField(SignatureField::fullName, QStringLiteral("Ad Soyad"), {}, person),
                                     lineField(SignatureField::title, QStringLiteral("Unvan"), QStringLiteral("ör. Satış Müdürü"), person), person));
    QWidget *contact = section(layout, QStringLiteral("call"), QStringLiteral("İletişim"));
    contact->layout()->addWidget(pair(lineField(SignatureField::phone, QStringLiteral("Telefon"), QStringLiteral("0332 123 45 67"), contact),
                                      lineField(SignatureField::mobile, QStringLiteral("Cep telefonu"), QStringLiteral("0532 123 45 67"), contact), contact));
    contact->layout()->addWidget(pair(lineField(SignatureField::email, QStringLiteral("E-posta"), {}, contact),
                                      lineField(SignatureField::website, QStringLiteral("Web sitesi"), QStringLiteral("www.ornek.com.tr"), contact), contact));
    contact->layout()->addWidget(textField(SignatureField::address, QStringLiteral("Adres"), 1, 3, contact));
    QWidget *company = section(layout, QStringLiteral("building"), QStringLiteral("Şirket"));
    company->layout()->addWidget(pair(lineField(SignatureField::company, QStringLiteral("Şirket adı"), {}, company),
                                      lineField(SignatureField::department, QStringLiteral("Departman"), {}, company), company));
    company->layout()->addWidget(imageBlock(true, company));
    QWidget *socialBox = section(layout, QStringLiteral("share"), QStringLiteral("Sosyal medya"));
    // The five networks are taken by position, two to a row with the last one alone, so networks()
    // must hold at least five entries. One added behind them would need a line of its own here to
    // get a field.
    const auto &nets = SignatureEditorViewModel::networks();
    socialBox->layout()->addWidget(pair(socialField(nets[0].first, nets[0].second, socialBox), socialField(nets[1].first, nets[1].second, socialBox), socialBox));
    socialBox->layout()->addWidget(pair(socialField(nets[2].first, nets[2].second, socialBox), socialField(nets[3].first, nets[3].second, socialBox), socialBox));
    socialBox->layout()->addWidget(pair(socialField(nets[4].first, nets[4].second, socialBox), nullptr, socialBox));
    socialBox->layout()->addWidget(designerLabel(QStringLiteral("Kullanıcı adı (@firma) ya da tam bağlantı yazabilirsiniz. Bağlantılar metin olarak eklenir."),
                                              ThemeMetrics().type.bodySmall, 400, socialBox, true));
    // The sections that showFormSections hides for the plain-text and free-form templates. The
    // banner and the legal notice stay out of the list, since they show for those too.
    structuredSections_ = {person, contact, company, socialBox};

    // Banner and legal notice (every template)
    QWidget *bannerBox = section(layout, QStringLiteral("image"), QStringLiteral("Banner"));
    bannerBox->layout()->addWidget(imageBlock(false, bannerBox));
    QWidget *legal = section(layout, QStringLiteral("gavel"), QStringLiteral("Yasal uyarı"));
    legal->layout()->addWidget(textField(SignatureField::disclaimer, QStringLiteral("Gizlilik / KVKK notu (isteğe bağlı)"), 2, 6, legal));
    sampleDisclaimer_ = button(QStringLiteral("signature-sample-disclaimer"), QStringLiteral("Örnek metin ekle"), QStringLiteral("text"), QStringLiteral("add"), legal);
    connect(sampleDisclaimer_, &QPushButton::clicked, this, [this] { model_.addSampleDisclaimer(); });
    static_cast<QVBoxLayout *>(legal->layout())->addWidget(sampleDisclaimer_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // Now: the layout would show them only on the next turn (the structured sections show as the
    // template wants, in follow).
    bannerBox->show();
    legal->show();
}

// The right column is a stack of two pages: the preview for the structured and plain-text
// templates, and the free-form page. The second holds the mode switch, a holder for the visual
// editor, and an embedded preview that stands in its place in code mode. The editor itself is not
// made here; follow() has rebuildEditor make it when design mode is really shown.
void SignatureEditorDialog::buildRight()
{
    rightStack_ = new QStackedWidget(right_);
    preview_ = new SignaturePreviewPanel(model_, false, rightStack_);
    rightStack_->addWidget(preview_);
    freeForm_ = new QFrame(rightStack_);
    freeForm_->setObjectName(QStringLiteral("signature-free-form"));
    freeForm_->setProperty("role", QStringLiteral("signature-side"));
    auto *freeLayout = new QVBoxLayout(freeForm_);
    freeLayout->setContentsMargins(14, 10, 14, 12);
    freeLayout->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->addWidget(designerLabel(QStringLiteral("İmzayı düzenle"), ThemeMetrics().type.titleSmall, 600, freeForm_), 1);
    modeSwitch_ = new QFrame(freeForm_);
    modeSwitch_->setObjectName(QStringLiteral("signature-mode-switch"));
    auto *switchLayout = new QHBoxLayout(modeSwitch_);
    switchLayout->setContentsMargins(2, 2, 2, 2);
    switchLayout->setSpacing(0);
    const auto segment = [this](const QString &key, const QString &text, const QString &glyph) {
        auto *b = new QToolButton(modeSwitch_);
        b->setObjectName(key);
        b->setText(text);
        b->setAccessibleName(text);
        b->setCheckable(true);
        // Exclusive among the buttons of the same parent, which here is the switch's frame:
        // checking one unchecks the other, and a click on the checked one leaves it checked.
        b->setAutoExclusive(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setProperty("role", QStringLiteral("segment"));
        followTheme(b, [b, glyph](const Theme &t) {
            b->setIcon(themeIconBesideText(glyph, b->isChecked() ? t.colors.onSecondaryContainer : t.colors.onSurfaceVariant));
            b->setIconSize(iconBesideTextSize(16));
        });
        return b;
    };
    designButton_ = segment(QStringLiteral("signature-mode-design"), QStringLiteral("Tasarım"), QStringLiteral("edit"));
    codeButton_ = segment(QStringLiteral("signature-mode-code"), QStringLiteral("HTML kodu"), QStringLiteral("code"));
    // A click starts the switch, which may first wait for the editor's text. The pages change
    // later, when the model's changed signal brings follow() here.
    connect(designButton_, &QToolButton::clicked, this, [this] { fireAndForget(switchDesignMode(true), QStringLiteral("Tasarım")); });
    connect(codeButton_, &QToolButton::clicked, this, [this] { fireAndForget(switchDesignMode(false), QStringLiteral("HTML kodu")); });
    switchLayout->addWidget(designButton_);
    switchLayout->addWidget(codeButton_);
    head->addWidget(modeSwitch_);
    freeLayout->addLayout(head);
    freeLayout->addSpacing(8);
    editorHolder_ = new QWidget(freeForm_);
    editorHolder_->setObjectName(QStringLiteral("signature-editor-holder"));
    auto *holderLayout = new QVBoxLayout(editorHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // The holder and the embedded preview have the same stretch, but follow() shows at most one of
    // them, so the one on show takes the whole height.
    freeLayout->addWidget(editorHolder_, 1);
    embedded_ = new SignaturePreviewPanel(model_, true, freeForm_);
    freeLayout->addWidget(embedded_, 1);
    unavailableNote_ = designerLabel(QStringLiteral("Görsel düzenleyici için Qt WebEngine web bileşeni gerekiyor; bu bilgisayarda açılamadı. İmzayı soldaki "
                                                 "HTML koduyla düzenleyebilirsiniz."),
                                  ThemeMetrics().type.labelMedium, 400, freeForm_);
    unavailableNote_->setObjectName(QStringLiteral("signature-editor-unavailable"));
    unavailableNote_->setProperty("error", true);
    freeLayout->addSpacing(6);
    freeLayout->addWidget(unavailableNote_);
    // What the editor could not do (a picture it could not insert), until the next try.
    editorNotice_ = designerLabel(QString(), ThemeMetrics().type.labelMedium, 400, freeForm_);
    editorNotice_->setObjectName(QStringLiteral("signature-editor-notice"));
    editorNotice_->setProperty("error", true);
    editorNotice_->hide();
    freeLayout->addWidget(editorNotice_);
    rightStack_->addWidget(freeForm_);
    right_->layout()->addWidget(rightStack_);
}

// Writes the model's texts into the fields made so far. The HTML code is left out while the visual
// editor is shown, as its field is hidden then and laying out a large text would be wasted. It is
// made up for when the code comes into view: follow() calls this again when showDesign changes.
void SignatureEditorDialog::pushTexts()
{
    for (auto it = fields_.cbegin(); it != fields_.cend(); ++it) {
        if (SignatureField(it.key()) != SignatureField::customHtml || !model_.showDesign())
            setTextOf(it.value(), model_.text(SignatureField(it.key())));
    }
}

void SignatureEditorDialog::rebuildEditor()
{
    // The old editor is deleted later, not now, because this can run inside one of its own
    // signals. Clearing editor_ at once makes the handlers below ignore whatever it still sends.
    if (editor_) {
        editor_->hide();
        editor_->deleteLater();
        editor_.clear();
    }
    // The editor starts from the model's HTML, so anything typed elsewhere has to be in the model
    // by now. Each handler keeps the editor it was made for and compares it with editor_, which
    // drops signals from one that has been replaced.
    SignatureWysiwyg *editor = SignatureWysiwyg::make(model_.text(SignatureField::customHtml), &services_, editorHolder_);
    editorHolder_->layout()->addWidget(editor);
    editor_ = editor;
    connect(editor, &SignatureWysiwyg::changed, this, [this, editor](const QString &html) {
        if (editor_ == editor)
            model_.takeEditorHtml(html);
    });
    // A message left by the previous editor does not apply to the new one.
    editorNotice_->hide();
    connect(editor, &SignatureWysiwyg::notice, this, [this, editor](const QString &text) {
        if (editor_ != editor)
            return;
        editorNotice_->setText(text);
        editorNotice_->setVisible(!text.isEmpty());
    });
    // Reports that the web component cannot be used. The panel's snapshot then carries
    // unavailable, and follow() hides the mode switch, shows the note and removes this editor.
    connect(editor, &SignatureWysiwyg::unavailable, this, [this, editor] {
        if (editor_ == editor)
            model_.setWebViewUnavailable();
    });
}

// The way from the model into the widgets, run on the model's changed signal and after a build
// turn. It goes through the form, the right panel, the preview and the thumbnails in that order,
// and returns early at the first region whose stage is still to come. New code that touches a
// widget must stand behind the check for the stage that makes it.
void SignatureEditorDialog::follow()
{
    formShown_.apply(model_.formSnapshot(), [this](const SignatureFormSnapshot &s) {
        const bool structured = s.tmpl != SignatureTemplate::metin && s.tmpl != SignatureTemplate::html;
        setStyleProperty(name_, "error", !s.nameError.isEmpty());
        nameError_->setText(s.nameError);
        nameError_->setVisible(!s.nameError.isEmpty());
        for (int i = 0; i < cards_.size(); ++i) {
            const bool chosen = signatureTemplateOrder()[i] == s.tmpl;
            // Unchecking the former card runs its toggled handler, which compares with the model.
            // The model already has the new template here, so the handler lets it go.
            cards_[i]->setChecked(chosen);
            setStyleProperty(cards_[i], "chosen", chosen);
            auto *mark = cards_[i]->findChild<QLabel *>(QStringLiteral("signature-template-mark"));
            auto *label = cards_[i]->findChild<QLabel *>(QStringLiteral("signature-template-label"));
            followThemeLatest(mark, [mark, chosen](const Theme &t) {
                mark->setPixmap(themeIcon(chosen ? QStringLiteral("radio-checked") : QStringLiteral("radio-unchecked"),
                                          chosen ? t.colors.primary : t.colors.onSurfaceVariant)
                                    .pixmap(QSize(16, 16), mark->devicePixelRatioF()));
            });
            label->setFont(Theme::font(ThemeMetrics().type.labelMedium, chosen ? 600 : 400));
        }
        accentCaption_->setVisible(structured);
        swatchRow_->setVisible(structured);
        QLayout *flow = swatchRow_->layout();
        // A swatch chosen by the keyboard is made again: its new button takes the focus.
        QWidget *focus = QApplication::focusWidget();
        // The name of the focused swatch is noted before the buttons are deleted, because it is
        // how the new button for the same colour is recognised below. The focus ring is released
        // from the row while the old button still exists.
        const bool swatchFocused = focus && swatchRow_->isAncestorOf(focus);
        const QString focusedSwatch = swatchFocused ? focus->objectName() : QString();
        if (swatchFocused)
            releaseFocusRing(swatchRow_);
        while (QLayoutItem *item = flow->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const SignatureSwatch &swatch : s.swatches) {
            auto *b = new QToolButton(swatchRow_);
            // The name is built from the colour: the lower 24 bits as six hexadecimal digits with
            // leading zeros, so 0x1F gives signature-swatch-00001f. The same colour has the same
            // name after a rebuild, which the return of the focus depends on.
            b->setObjectName(QStringLiteral("signature-swatch-%1").arg(swatch.value & 0xFFFFFF, 6, 16, QLatin1Char('0')));
            b->setToolTip(swatch.name);
            b->setAccessibleName(swatch.name);
            b->setAutoRaise(true);
            b->setFixedSize(36, 36);
            b->setIconSize(QSize(36, 36));
            b->setCheckable(true);
            b->setChecked(swatch.chosen);
            // The upper byte of a QRgb is its alpha; it is set to full so that the colour is
            // opaque whatever the swatch's number has there.
            const QColor colour = QColor::fromRgb(QRgb(swatch.value | 0xFF000000u));
            const bool chosen = swatch.chosen;
            followTheme(b, [b, colour, chosen](const Theme &t) { b->setIcon(swatchFace(colour, chosen, t.colors.onSurface, t.colors.outline)); });
            // Copied out of the swatch, as the snapshot that holds it may be gone by the time of a
            // click.
            const quint32 value = swatch.value;
            connect(b, &QToolButton::clicked, this, [this, value] { model_.setAccent(value); });
            flow->addWidget(b);
            b->show(); // at once: the layout would show it on the next turn, after the focus went
            if (b->objectName() == focusedSwatch)
                b->setFocus(Qt::OtherFocusReason);
        }
        // The template's sections
        htmlSection_->setVisible(s.tmpl == SignatureTemplate::html);
        htmlTitle_->setText(s.showDesign ? QStringLiteral("Serbest düzen") : QStringLiteral("HTML kodu"));
        followThemeLatest(htmlIcon_, [icon = htmlIcon_, glyph = s.showDesign ? QStringLiteral("note") : QStringLiteral("code")](const Theme &t) {
            icon->setPixmap(themeIcon(glyph, t.colors.primary).pixmap(QSize(16, 16), icon->devicePixelRatioF()));
        });
        designNote_->setVisible(s.showDesign);
        codeBox_->setVisible(!s.showDesign);
        codeNote_->setVisible(!s.showDesign);
        setStyleProperty(fields_.value(int(SignatureField::customHtml)), "error", !s.htmlError.isEmpty());
        htmlError_->setText(s.htmlError);
        htmlError_->setVisible(!s.htmlError.isEmpty());
        metinSection_->setVisible(s.tmpl == SignatureTemplate::metin);
        // The pictures and the disclaimer button exist only from this stage on. buildNext forgets
        // the form's shown state on reaching it, so this is not missed even if the model has
        // stayed the same.
        if (stage_ >= Stage::sections)
            showFormSections(s);
        // The texts are pushed when their version moved or when the view changed between design
        // and code, not for other changes to the form. Without the second test the code field
        // would stay empty after the first switch to it.
        if (s.textsVersion != pushedTexts_ || s.showDesign != pushedDesign_) {
            pushedTexts_ = s.textsVersion;
            pushedDesign_ = s.showDesign;
            pushTexts();
        }
        placeColumns();
    });
    if (stage_ == Stage::form)
        return;
    panelShown_.apply(model_.panelSnapshot(), [this](const SignaturePanelSnapshot &s) {
        rightStack_->setCurrentWidget(s.freeForm ? freeForm_ : static_cast<QWidget *>(preview_));
        // designMode is what was asked for, design what can be shown. Where the web component is
        // unavailable the two differ, and the embedded preview is shown although designMode may
        // still be set.
        const bool design = s.designMode && !s.unavailable;
        modeSwitch_->setVisible(!s.unavailable);
        designButton_->setChecked(s.designMode);
        codeButton_->setChecked(!s.designMode);
        for (QToolButton *b : {designButton_, codeButton_})
            setStyleProperty(b, "chosen", b->isChecked());
        unavailableNote_->setVisible(s.unavailable);
        embedded_->setVisible(s.freeForm && !design);
        editorHolder_->setVisible(s.freeForm && design);
        // A new webViewVersion asks for a new editor; the same version keeps the one that stands,
        // with its text and cursor. Leaving design mode or the free-form template deletes the
        // editor and sets editorVersion_ to -1. With version 3, going to the code and back
        // compares -1 with 3, so a new editor is made over the HTML the code left in the model.
        if (s.freeForm && design && editorVersion_ != s.webViewVersion) {
            editorVersion_ = s.webViewVersion;
            rebuildEditor();
        } else if ((!s.freeForm || !design) && editor_) {
            editorVersion_ = -1;
            editor_->hide();
            editor_->deleteLater();
            editor_.clear();
        }
        placeColumns();
    });
    // The preview is drawn only where it shows: the editor stands in for it in design mode.
    if (stage_ < Stage::preview)
        return;
    // Taken again here, because the callback above need not run when the panel's state is
    // unchanged, while the preview still has to know which panel is on show.
    const SignaturePanelSnapshot panel = model_.panelSnapshot();
    if (!panel.freeForm || !panel.designMode || panel.unavailable) {
        // Both panels take the snapshot, the one on show first. A later switch between them need
        // not bring a new snapshot, and the hidden one would otherwise still have the old
        // signature.
        previewShown_.apply(model_.previewSnapshot(), [this, panel](const SignaturePreviewSnapshot &s) {
            (panel.freeForm ? embedded_ : preview_)->showSnapshot(s);
            (panel.freeForm ? preview_ : embedded_)->showSnapshot(s);
        });
    }
    if (stage_ < Stage::whole)
        return;
    // A thumbnail is set only if its HTML differs, so a change that touches one template does not
    // lay out the others. The loop is bounded by both lists, which allows for a snapshot with
    // fewer entries than cards. No pictures are passed to the thumbnails.
    thumbsShown_.apply(model_.thumbsSnapshot(), [this](const SignatureThumbsSnapshot &s) {
        for (int i = 0; i < thumbs_.size() && i < s.html.size(); ++i) {
            if (thumbs_[i]->html() != s.html[i])
                thumbs_[i]->setSignature(s.html[i], {});
        }
    });
}

// Works on widgets made by buildFormSections and imageBlock, so follow() calls it only from
// Stage::sections on.
void SignatureEditorDialog::showFormSections(const SignatureFormSnapshot &s)
{
    const bool structured = s.tmpl != SignatureTemplate::metin && s.tmpl != SignatureTemplate::html;
    for (QWidget *w : std::as_const(structuredSections_))
        w->setVisible(structured);
    sampleDisclaimer_->setVisible(s.disclaimerEmpty);
    // The pictures
    const auto showImage = [this](ImageBlock &block, bool isLogo, bool has, bool shown, bool busy, bool isError, const QString &line, int width) {
        // The bytes are dereferenced only when shown is set, so the model has to hold them
        // whenever it reports a picture as shown. Bytes that cannot be decoded leave a null
        // pixmap, and the label is then cleared instead of scaling nothing.
        const SignatureImageState &image = isLogo ? model_.logo() : model_.banner();
        block.thumb->setVisible(shown);
        if (shown) {
            QPixmap pixmap;
            pixmap.loadFromData(*image.bytes);
            // The space inside the label's margins of 4 px: 88 by 48 leaves 80 by 40 for the logo,
            // and the banner's height of 72 leaves 64. The banner's width is that of the label
            // less 8, but at least 80, since the label may not have been laid out yet. The
            // proportions are kept: a logo of 400 by 100 is shown at 80 by 20.
            const QSize box = isLogo ? QSize(80, 40) : QSize(std::max(80, block.thumb->width() - 8), 64);
            block.thumb->setPixmap(pixmap.isNull() ? QPixmap() : pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        block.pick->setText(isLogo ? (has ? QStringLiteral("Logoyu değiştir") : QStringLiteral("Logo seç"))
                                   : (has ? QStringLiteral("Banner'ı değiştir") : QStringLiteral("Banner görseli seç")));
        // Disabled while a picture is being worked on, so a second click cannot start another pick
        // meanwhile.
        block.pick->setEnabled(!busy);
        if (busy) {
            // The turning arc stands where the glyph was; the theme follower keeps it.
            followThemeLatest(block.pick, [b = block.pick, turn = block.turn](const Theme &t) {
                b->setIcon(turningIcon(turn->currentValue().toInt(), t.colors.primary));
            });
            if (block.turn->state() != QAbstractAnimation::Running)
                block.turn->start();
        } else {
            // Stopped before the glyph is put back, since a further step of the animation would
            // draw the arc over it.
            block.turn->stop();
            setIconOf(block.pick, isLogo ? QStringLiteral("image") : QStringLiteral("add-photo"), false);
        }
        block.pick->setProperty("busy", busy);
        block.remove->setVisible(has);
        block.line->setText(line);
        // The line below the buttons is either an error or a muted note, so the two properties are
        // set as opposites.
        setStyleProperty(block.line, "error", isError);
        setStyleProperty(block.line, "muted", !isError);
        block.widthRow->setVisible(has);
        // setValue would emit valueChanged, whose handler sets the width in the model again. With
        // signals blocked, a slider dragged to 83 moves to the model's 85 without another round.
        const QSignalBlocker blocker(block.slider);
        block.slider->setValue(width);
        block.widthText->setText(QString::number(width) + QStringLiteral(" px"));
    };
    showImage(logo_, true, s.hasLogo, s.logoShown, s.logoBusy, s.logoIsError, s.logoLine, s.logoWidth);
    showImage(banner_, false, s.hasBanner, s.bannerShown, s.bannerBusy, s.bannerIsError, s.bannerLine, s.bannerWidth);
}

// Divides the width between the form and the right column, which gets a larger share for the
// free-form template. The 1 px taken off is the divider's, and the form takes what remains. At a
// width of 1040 the right column is 644 px for free-form and 540 otherwise; at 500 the shares of
// 309 and 259 are raised to the minimums of 380 and 320. It runs on a resize and also from
// follow(), because the template changes the share.
void SignatureEditorDialog::placeColumns()
{
    const int body = width() - 1;
    const bool freeForm = model_.tmpl() == SignatureTemplate::html;
    const int w = freeForm ? std::clamp(int(body * 0.62), 380, 680) : std::clamp(int(body * 0.52), 320, 540);
    right_->setFixedWidth(w);
}

void SignatureEditorDialog::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeColumns();
}

bool SignatureEditorDialog::focusNextPrevChild(bool next)
{
    // The swatches and the visual editor are made again while the dialog shows, each new widget
    // joining the end of the focus chain: before each Tab the chain is laid in the order shown.
    applyLayoutTabOrder(this);
    return QFrame::focusNextPrevChild(next);
}

void SignatureEditorDialog::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // One change of theme can bring several palette events. The flag stays set until the queued
    // call runs, so they lead to one rebuild.
    if (event->type() == QEvent::PaletteChange && !refollowQueued_) {
        // The swatches are drawn in theme colours: made again on the next turn, never while the
        // application's style sheet is being applied to every widget (deleting one then crashes).
        refollowQueued_ = true;
        QMetaObject::invokeMethod(this, [this] {
            refollowQueued_ = false;
            // The model has not changed, only the colours, so the form's shown state is forgotten
            // to have follow() apply the same snapshot once more.
            formShown_.forget();
            follow();
        }, Qt::QueuedConnection);
    }
}

// Copies the visual editor's present text into the model. Where there is no editor, or it is not
// ready to be read, it returns at once and the model's HTML stands. Callers await it before they
// do anything that reads that HTML or removes the editor.
QCoro::Task<> SignatureEditorDialog::flushEditor()
{
    QPointer<SignatureEditorDialog> self(this);
    QPointer<SignatureWysiwyg> editor = editor_;
    if (!editor || !editor->isReady())
        co_return;
    auto reading = editor->currentHtml();
    const QString html = co_await std::move(reading);
    // While the text was being read, the dialog may have been destroyed or the editor deleted or
    // replaced. A text from an editor that is no longer the current one would overwrite newer
    // HTML, so it is dropped.
    if (self && editor && self->editor_ == editor)
        self->model_.takeEditorHtml(html);
}

// Takes the editor's text, has the model render the signature, and emits finished(true) if there
// is a result. A refused save gives none, and the dialog stays open.
QCoro::Task<> SignatureEditorDialog::save()
{
    QPointer<SignatureEditorDialog> self(this);
    if (saving_)
        co_return;
    // Set before the first wait, so a second click on Kaydet while the first is under way returns
    // above without rendering again.
    saving_ = true;
    auto flushing = flushEditor();
    co_await std::move(flushing);
    if (!self)
        co_return;
    // The signature is rendered on the pool; the window waits for it without stalling.
    auto rendering = model_.save();
    std::optional<SignatureEditResult> result = co_await std::move(rendering);
    if (!self)
        co_return;
    // Cleared before the result is looked at: after a refusal the user can correct the name and
    // save again.
    saving_ = false;
    // Stored before finished is emitted, since the receiver in showSignatureEditor reads it
    // through result() inside that signal.
    result_ = std::move(result);
    if (result_)
        Q_EMIT finished(true);
}

QCoro::Task<> SignatureEditorDialog::switchTemplate(SignatureTemplate t)
{
    QPointer<SignatureEditorDialog> self(this);
    if (t == model_.tmpl()) {
        formShown_.forget();
        follow(); // the card's check stays where the template is
        co_return;
    }
    // Leaving the free-form template makes follow() delete the editor, so text it has not yet
    // reported is fetched first. The template is set only after the wait, and the cards keep the
    // model's old template until then.
    auto flushing = flushEditor();
    co_await std::move(flushing);
    if (self)
        self->model_.setTemplate(t);
}

QCoro::Task<> SignatureEditorDialog::switchDesignMode(bool on)
{
    QPointer<SignatureEditorDialog> self(this);
    // Needed in one direction only: going to the code, the field is filled from the model and must
    // include the latest edits. Going to the design, a new editor is made from the model's HTML,
    // which the code field has kept up to date while typing.
    if (!on) {
        auto flushing = flushEditor();
        co_await std::move(flushing);
    }
    if (self)
        self->model_.setDesignMode(on);
}

// data and name are taken by value, so they live in the coroutine for as long as it is suspended.
// Without a context there is nothing to lay the overlay on, and the answer is the same as for a
// cancel.
QCoro::Task<std::optional<SignatureEditResult>> showSignatureEditor(QWidget *context, WindowServices &services, SignatureData data, QString name)
{
    if (!context)
        co_return std::nullopt;
    auto *overlay = new WindowOverlay(context, OverlayOptions{false, true});
    // Made in the overlay: taken in from outside, every widget polished while it was made would
    // be polished again against the application's style sheet.
    auto *dialog = new SignatureEditorDialog(data, name, services, overlay);
    // Shared between the handler and this coroutine, because the dialog may be gone when the wait
    // ends. The handler copies the result out while the dialog still exists. If the overlay closes
    // without finished(true), the optional stays empty and the caller sees a cancel.
    auto result = std::make_shared<std::optional<SignatureEditResult>>();
    QObject::connect(dialog, &SignatureEditorDialog::finished, overlay, [overlay, dialog, result](bool saved) {
        if (saved)
            *result = dialog->result();
        overlay->done(saved ? 1 : 0);
    });
    overlay->setMaximumContentSize(QSize(1040, 700));
    overlay->setWindowMargin(32);
    overlay->setFillsBounds(true);
    overlay->setContent(dialog);
    // Opened after the dialog, its connection and the size limits are in place, so nothing the
    // user does can come before the handler that takes the result.
    auto waiting = overlay->open();
    co_await std::move(waiting);
    co_return *result;
}
