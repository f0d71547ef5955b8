/*
 * Builds the compose form and keeps it in step with its ComposeViewModel. The constructor makes
 * the widgets part by part, then bindRegions ties each part's snapshot of the model to the
 * function that shows it. User input goes the other way, from signals into the model, and work
 * that waits runs as a coroutine that checks that the view still exists. The address fields and
 * the subject are filled apart from the snapshots. Events of the form, page, viewport and body
 * pass through eventFilter, which handles resizing, caret clicks and dropped files.
 */
#include "ui/compose/compose_view.h"

#include "core/async.h"
#include "model/attachment_info.h"
#include "ui/commands/editor_keys.h"
#include "ui/commands/key_text.h"
#include "ui/compose/recipient_field.h"
#include "ui/compose/rich_body.h"
#include "ui/compose/rich_text_controller.h"
#include "ui/compose/rich_toolbar.h"
#include "ui/reader/mail_link.h"
#include "ui/signature/signature_preview.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/window_services.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/menu_text.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace {

// Plain labels and the address-book buttons share this width, so the fields of the rows begin at
// the same x.
constexpr int kLabelColumn = 76;
// Longer signature names are cut at this width in the menu; the action's tooltip keeps the full
// text.
constexpr int kMenuTextWidth = 260;
constexpr int kPreviewIndent = 16; // the previews start where the body's text does

// A button's glyph in a colour of the theme, drawn again after a light/dark switch.
void glyph(QAbstractButton *button, const QString &name, QColor ThemeColors::*colour, bool besideText = false)
{
    // The colour is a pointer to a member of ThemeColors, so each call looks it up in the theme it
    // is given. A captured QColor would stay that of the old theme.
    followTheme(button, [button, name, colour, besideText](const Theme &theme) {
        button->setIcon(besideText ? themeIconBesideText(name, theme.colors.*colour) : themeIcon(name, theme.colors.*colour));
    });
}

void glyph(QLabel *label, const QString &name, QColor ThemeColors::*colour, int size = 20)
{
    followTheme(label, [label, name, colour, size](const Theme &theme) {
        label->setPixmap(themeIcon(name, theme.colors.*colour).pixmap(size, size));
    });
}

QLabel *rowLabel(const QString &text, QWidget *parent)
{
    // A caller may pass no parent; fieldRow then puts the label into its row, which owns it from
    // there on.
    auto *label = new QLabel(text, parent);
    label->setProperty("muted", true);
    label->setFont(Theme::font(themeOf(parent).metrics.type.bodySmall));
    label->setFixedWidth(kLabelColumn);
    return label;
}

// A link-like text button (the "Bilgi", "Gizli", "Düzenle" and "Kaldır" links).
QToolButton *linkButton(const QString &text, const QString &key, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setText(text);
    button->setAccessibleName(text);
    button->setProperty("variant", QStringLiteral("link"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A ribbon button: an 18-point icon in the primary colour beside its label.
QToolButton *ribbonButton(const QString &text, const QString &icon, const QString &key, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setProperty("ribbon", true);
    button->setText(text);
    button->setAccessibleName(text);
    button->setToolTip(tip);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(18, 18));
    button->setFont(Theme::font(themeOf(parent).metrics.type.bodySmall, 500));
    button->setCursor(Qt::PointingHandCursor);
    glyph(button, icon, &ThemeColors::primary);
    return button;
}

// The Send button's icon, or a blank of its size while the spinner stands there.
QIcon sendGlyph(bool sending, const QColor &colour)
{
    if (!sending)
        return themeIcon(QStringLiteral("send"), colour);
    // The size is the icon size of the Send button, so its text does not move when the icon is
    // swapped. A new QPixmap has undefined content, hence the fill.
    QPixmap blank(22, 22);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// One attached file: its type's icon, its name cut to one line, its size, a remove button.
QWidget *attachmentCard(const OutgoingAttachment &file, int index, ComposeViewModel *model, bool removable, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("compose-attachment"));
    // Together with the minimum height below this fixes the card at 40 high, while its width
    // follows the content up to 280.
    card->setMaximumSize(280, 40);
    card->setMinimumHeight(40);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(8, 2, 2, 2);
    row->setSpacing(8);
    // The record is filled only to borrow its icon() and sizeLabel() for a file that is not sent
    // yet.
    AttachmentInfo info;
    info.filename = file.filename;
    info.mime = file.mime;
    info.size = file.data.size();
    const Theme &theme = themeOf(parent);
    auto *icon = new QLabel(card);
    glyph(icon, attachmentIconName(info.icon()), &ThemeColors::primary);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new ElidedLabel(card);
    name->setText(file.filename);
    name->setFont(Theme::font(theme.metrics.type.bodySmall, 500));
    texts->addWidget(name);
    auto *size = new QLabel(info.sizeLabel(), card);
    size->setProperty("muted", true);
    size->setFont(Theme::font(theme.metrics.type.labelSmall));
    texts->addWidget(size);
    row->addLayout(texts, 1);
    QToolButton *remove = iconToolButton(QStringLiteral("close"), QStringLiteral("Eki kaldır"), card);
    remove->setObjectName(QStringLiteral("compose-attachment-remove"));
    remove->setIconSize(QSize(16, 16));
    glyph(remove, QStringLiteral("close"), &ThemeColors::onSurfaceVariant);
    remove->setEnabled(removable);
    // The index is a position in the model's list and goes stale when a file is added or removed.
    // rebuildCards makes the cards anew for that reason and does not patch single ones.
    QObject::connect(remove, &QToolButton::clicked, model, [model, index] { model->removeAttachment(index); });
    row->addWidget(remove);
    return card;
}

} // namespace

// The cover of the form during a countdown: the form shows through at 55 % and takes no pointer.
class ComposeDimCover : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor cover = themeOf(this).colors.surface;
        // 0.45 of the surface colour over the form leaves 0.55 of what lies beneath.
        cover.setAlphaF(0.45);
        painter.fillRect(rect(), cover);
    }
};

// The signature as it will be read: on white paper with rounded corners in the dark theme.
class ComposeSignaturePaper : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // In the light theme nothing is drawn. buildPage gives the card its inner margin in the
        // dark theme only, so the margin and the white paper come and go together.
        if (!themeOf(this).dark())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

ComposeView::ComposeView(ComposeViewModel *model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("compose-drop"));
    setAttribute(Qt::WA_StyledBackground);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The undo bar sits beside form_, not inside it: the cover shown during a countdown spans the
    // form alone, so the bar's buttons stay within reach.
    layout->addWidget(buildUndoBar());

    form_ = new QWidget(this);
    form_->setObjectName(QStringLiteral("compose-form"));
    auto *formColumn = new QVBoxLayout(form_);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(0);
    formColumn->addWidget(buildTitleBar());
    formColumn->addWidget(buildRibbon());
    formColumn->addWidget(buildAddressBlock());
    formColumn->addWidget(buildPage(), 1);
    formColumn->addWidget(buildErrorBar());
    formColumn->addWidget(buildStatusBar());
    layout->addWidget(form_, 1);
    // The cover is in no layout. Its size is set by hand, in showUndoBar and on each resize of
    // form_ in eventFilter, which is why it must exist before the filter is installed below.
    blocker_ = new ComposeDimCover(form_);
    blocker_->setObjectName(QStringLiteral("compose-blocker"));
    blocker_->hide();
    form_->installEventFilter(this);
    buildDropOverlay();

    // Qt tells the main Return key from the keypad's Enter, and this sequence matches the main key
    // only.
    auto *sendKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // This context lets the keys act while the focus is on the view or on something inside it.
    // showUndoBar relies on that when it moves the focus to the view itself.
    sendKeys->setContext(Qt::WidgetWithChildrenShortcut);
    auto *sendKeysEnter = new QShortcut(composeSendKeys(), this);
    sendKeysEnter->setContext(Qt::WidgetWithChildrenShortcut);
    // A countdown is let through beside canSend(), so the keys still reach send() while a mail
    // waits to go.
    for (QShortcut *keys : {sendKeys, sendKeysEnter})
        connect(keys, &QShortcut::activated, this, [this] {
            if (model_->undoing() || model_->canSend())
                fireAndForget(model_->send(), QStringLiteral("Gönder"));
        });
    // The signal covers the whole application, so the focus may also have moved to a widget
    // outside this view; markFocusedRow then finds no row for it and clears the mark.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { markFocusedRow(now); });

    // The list is filled once, here. Each item carries the account's id as data, 0 for none, and
    // that id links the box to the model in both directions.
    for (const Account &account : model_->senders())
        sender_->addItem(account.displayName.isEmpty() ? account.email
                                                       : account.displayName + QStringLiteral(" <") + account.email + QLatin1Char('>'),
                         QVariant::fromValue(account.id.value_or(0)));
    // The address texts and the subject are set by hand because the snapshot functions do not
    // write them. setText on the subject emits no textEdited, so the value is not sent back to the
    // model.
    showAddressTexts();
    subject_->setText(model_->subject());
    // The show functions reach into widgets of all parts, so binding has to wait until everything
    // has been built.
    bindRegions();
    // The view owns its model from here on: the model (with the body's document) goes after
    // the body and the toolbar that use it.
    model_->setParent(this);
}

QWidget *ComposeView::buildUndoBar()
{
    undoBar_ = new QFrame(this);
    undoBar_->setObjectName(QStringLiteral("undo-bar"));
    auto *undoColumn = new QVBoxLayout(undoBar_);
    undoColumn->setContentsMargins(16, 8, 16, 0);
    undoColumn->setSpacing(6);
    auto *undoRow = new QHBoxLayout;
    auto *undoIcon = new QLabel(undoBar_);
    glyph(undoIcon, QStringLiteral("schedule-send"), &ThemeColors::onSecondaryContainer);
    undoRow->addWidget(undoIcon);
    undoText_ = new QLabel(undoBar_);
    undoText_->setObjectName(QStringLiteral("compose-undo-text"));
    undoRow->addWidget(undoText_, 1);
    auto *now = new QPushButton(QStringLiteral("Şimdi gönder"), undoBar_);
    now->setObjectName(QStringLiteral("undo-now"));
    now->setProperty("variant", QStringLiteral("text"));
    undoRow->addWidget(now);
    auto *undo = new QPushButton(QStringLiteral("Geri al"), undoBar_);
    undo->setObjectName(QStringLiteral("undo-cancel"));
    undo->setProperty("variant", QStringLiteral("tonal"));
    undoRow->addWidget(undo);
    undoColumn->addLayout(undoRow);
    undoProgress_ = new QProgressBar(undoBar_);
    undoProgress_->setObjectName(QStringLiteral("compose-undo-progress"));
    undoProgress_->setTextVisible(false);
    undoProgress_->setFixedHeight(3);
    // The bar works in thousandths, so its range need not change with the length of the countdown;
    // showUndoBar does the scaling.
    undoProgress_->setRange(0, 1000);
    undoColumn->addWidget(undoProgress_);
    connect(now, &QPushButton::clicked, model_, &ComposeViewModel::sendNow);
    connect(undo, &QPushButton::clicked, model_, &ComposeViewModel::undo);
    return undoBar_;
}

QWidget *ComposeView::buildTitleBar()
{
    const Theme &theme = themeOf(this);
    titleBar_ = new QWidget(form_);
    titleBar_->setObjectName(QStringLiteral("compose-header"));
    titleBar_->setFixedHeight(40);
    auto *row = new QHBoxLayout(titleBar_);
    row->setContentsMargins(16, 0, 8, 0);
    row->setSpacing(4);
    auto *icon = new QLabel(titleBar_);
    glyph(icon, QStringLiteral("edit-note"), &ThemeColors::primary);
    row->addWidget(icon);
    row->addSpacing(6);
    title_ = new ElidedLabel(titleBar_);
    title_->setObjectName(QStringLiteral("compose-title"));
    title_->setFont(Theme::font(theme.metrics.type.titleSmall, 600));
    row->addWidget(title_, 1);
    fullscreen_ = iconToolButton(QStringLiteral("fullscreen"), QStringLiteral("Tam ekran"), titleBar_);
    fullscreen_->setObjectName(QStringLiteral("compose-fullscreen"));
    // The icon depends on the theme and on the fullscreen state. The state is kept as a property
    // on the button, written by showTitleBar, so a theme switch redraws the right one of the two
    // icons.
    followTheme(fullscreen_, [button = fullscreen_](const Theme &t) {
        const bool full = button->property("full").toBool();
        button->setIcon(themeIcon(full ? QStringLiteral("fullscreen-exit") : QStringLiteral("fullscreen"), t.colors.onSurfaceVariant));
    });
    row->addWidget(fullscreen_);
    popOut_ = iconToolButton(QStringLiteral("open-in-new"), QStringLiteral("Ayrı pencerede aç"), titleBar_);
    popOut_->setObjectName(QStringLiteral("compose-popout"));
    glyph(popOut_, QStringLiteral("open-in-new"), &ThemeColors::onSurfaceVariant);
    row->addWidget(popOut_);
    close_ = iconToolButton(QStringLiteral("close"), QStringLiteral("Kapat"), titleBar_);
    close_->setObjectName(QStringLiteral("compose-close"));
    glyph(close_, QStringLiteral("close"), &ThemeColors::onSurfaceVariant);
    row->addWidget(close_);
    connect(fullscreen_, &QToolButton::clicked, this, [this] { model_->setFullscreen(!model_->fullscreen()); });
    connect(popOut_, &QToolButton::clicked, this, [this] { fireAndForget(model_->popOut(), QStringLiteral("Ayrı pencere")); });
    // The button does not close anything itself: closeAsked may put a question first and then
    // emits closeRequested.
    connect(close_, &QToolButton::clicked, this, [this] { fireAndForget(closeAsked(), QStringLiteral("Kapat")); });
    return titleBar_;
}

QWidget *ComposeView::buildRibbon()
{
    auto *ribbon = new QWidget(form_);
    ribbon->setObjectName(QStringLiteral("compose-ribbon"));
    auto *column = new QVBoxLayout(ribbon);
    column->setContentsMargins(12, 4, 12, 2);
    column->setSpacing(2);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    attach_ = ribbonButton(QStringLiteral("Dosya ekle"), QStringLiteral("attach"), QStringLiteral("compose-attach"),
                           QStringLiteral("Dosya ekle (dosyayı pencereye sürükleyip bırakabilirsiniz)"), ribbon);
    buttons->addWidget(attach_);
    signature_ = ribbonButton(QStringLiteral("İmza"), QStringLiteral("edit"), QStringLiteral("compose-signature"),
                              QStringLiteral("İmza seç"), ribbon);
    // The menu stays empty until it is about to open. fillSignatureMenu then builds it from the
    // model, so a signature stored or renamed in the meantime is listed as it is now.
    signatureMenu_ = new QMenu(signature_);
    signatureMenu_->setObjectName(QStringLiteral("compose-signature-menu"));
    signature_->setMenu(signatureMenu_);
    signature_->setPopupMode(QToolButton::InstantPopup);
    signature_->setProperty("hasMenu", true);
    buttons->addWidget(signature_);
    quote_ = ribbonButton(QStringLiteral("Önceki ileti"), QStringLiteral("format-quote"), QStringLiteral("compose-quote"), QString(), ribbon);
    quote_->setCheckable(true);
    buttons->addWidget(quote_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The toolbar and the body are given the same controller, which is what makes the buttons act
    // on the text in body_.
    auto *toolbar = new RichToolbar(model_->controller(), ribbon);
    column->addWidget(toolbar);
    connect(attach_, &QToolButton::clicked, this, [this] { fireAndForget(chooseFiles(), QStringLiteral("Dosya ekle")); });
    connect(signatureMenu_, &QMenu::aboutToShow, this, &ComposeView::fillSignatureMenu);
    // A click has already flipped the checkable button, so the handler negates the model's value
    // and not the button's. showRibbon sets the check mark from the model afterwards, and
    // setChecked emits no clicked, so this cannot loop.
    connect(quote_, &QToolButton::clicked, this, [this] { model_->setIncludeQuote(!model_->includeQuote()); });
    return ribbon;
}

// Puts a lead, a field and an optional trailing widget into one row and takes them over as
// children, so callers may create them without a parent. The row is also entered in rows_, where
// markFocusedRow looks for the one to highlight.
QFrame *ComposeView::fieldRow(QWidget *lead, QWidget *field, QWidget *trailing)
{
    auto *row = new QFrame(form_);
    row->setProperty("composeRow", true);
    row->setMinimumHeight(40);
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // rows never stretch apart
    auto *h = new QHBoxLayout(row);
    // The row's line is 1 point, 2 while focused; the frame keeps the width it was laid out
    // with, so the fields stay clear of the second point (it showed under the label alone).
    h->setContentsMargins(0, 0, 0, 1);
    h->setSpacing(8);
    lead->setParent(row);
    h->addWidget(lead);
    field->setParent(row);
    h->addWidget(field, 1);
    if (trailing) {
        trailing->setParent(row);
        h->addWidget(trailing);
    }
    rows_.append(row);
    return row;
}

// Every address row is made here: its address-book button in the label column and its field.
RecipientField *ComposeView::addressRow(AddressRow which, QWidget *trailing, QFrame **rowOut)
{
    const QString label = ComposeViewModel::rowLabel(which);
    auto *pick = new QPushButton(label);
    pick->setObjectName(QStringLiteral("compose-pick-") + label);
    pick->setProperty("variant", QStringLiteral("outlined"));
    pick->setProperty("compact", true);
    pick->setToolTip(QStringLiteral("Rehberden seç"));
    pick->setAccessibleName(label + QStringLiteral(": rehberden seç"));
    // A click on the button leaves the focus where it was, and Tab goes from field to field
    // without stopping here.
    pick->setFocusPolicy(Qt::NoFocus);
    // 76 less 8 gives a button of 68; the 8 come back as the right margin of the lead below, so
    // the field starts where it does after a plain label.
    pick->setFixedWidth(kLabelColumn - 8);
    pick->setEnabled(true);
    pickButtons_.append(pick);
    auto *lead = new QWidget;
    auto *leadRow = new QHBoxLayout(lead);
    leadRow->setContentsMargins(0, 0, 8, 0);
    leadRow->addWidget(pick);
    lead->setFixedWidth(kLabelColumn);
    auto *edit = new RecipientField(model_->state(), which == AddressRow::to ? QStringLiteral("compose-to")
                                                     : which == AddressRow::cc ? QStringLiteral("compose-cc")
                                                                               : QStringLiteral("compose-bcc"));
    edit->setAccessibleName(label);
    edit->setProperty("flat", true);
    QFrame *row = fieldRow(lead, edit, trailing);
    // The caller gets the row as well when it has to place it in the block or hide it later.
    if (rowOut)
        *rowOut = row;
    connect(edit, &RecipientField::textEdited, model_, [this, which](const QString &text) { model_->setAddressText(which, text); });
    connect(pick, &QPushButton::clicked, this, [this, which]() -> void {
        // The lambda captures nothing and takes its values as parameters. Parameters are copied
        // into the coroutine's frame, while captures would live in the lambda object, which is
        // gone once the first wait returns to the caller.
        fireAndForget(
            [](QPointer<ComposeView> self, ComposeViewModel *model, AddressRow row) -> QCoro::Task<> {
                // The picker changes the model, not the field, so the texts are shown again
                // afterwards. The view may have been destroyed meanwhile, hence the QPointer and
                // the test.
                auto picking = model->pickFor(row);
                co_await std::move(picking);
                if (self)
                    self->showAddressTexts();
            }(this, model_, which),
            QStringLiteral("Rehber"));
    });
    return edit;
}

void ComposeView::showAddressTexts()
{
    // A field that already shows the model's text is left alone, so refreshing after a pick in one
    // row does not reset the other two.
    const std::pair<RecipientField *, AddressRow> fields[] = {{to_, AddressRow::to}, {cc_, AddressRow::cc}, {bcc_, AddressRow::bcc}};
    for (const auto &[edit, which] : fields)
        if (edit->text() != model_->addressText(which))
            edit->setText(model_->addressText(which));
}

QWidget *ComposeView::buildAddressBlock()
{
    const Theme &theme = themeOf(this);
    auto *block = new QWidget(form_);
    block->setObjectName(QStringLiteral("compose-addresses"));
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(16, 8, 16, 4);
    row->setSpacing(16);

    send_ = new QToolButton(block);
    send_->setObjectName(QStringLiteral("compose-send"));
    send_->setText(QStringLiteral("Gönder"));
    send_->setAccessibleName(QStringLiteral("Gönder"));
    send_->setToolTip(QStringLiteral("Gönder (%1)").arg(keyText(composeSendKeys())));
    send_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    send_->setIconSize(QSize(22, 22));
    send_->setFixedSize(78, 74);
    send_->setFont(Theme::font(theme.metrics.type.bodySmall, 600));
    send_->setCursor(Qt::PointingHandCursor);
    // While sending a spinner stands where the icon was: the icon turns blank, so the text stays.
    followTheme(send_, [this](const Theme &t) { send_->setIcon(sendGlyph(model_->sending(), t.colors.onPrimary)); });
    sendSpinner_ = new BusySpinner(20, send_);
    sendSpinner_->setObjectName(QStringLiteral("compose-send-progress"));
    // (78 - 20) / 2 = 29 centres the spinner across the button's fixed width. Both sizes are
    // repeated from above, so a change to the button has to be made here as well.
    sendSpinner_->move((78 - 20) / 2, 12);
    sendSpinner_->hide();
    row->addWidget(send_, 0, Qt::AlignTop);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    sender_ = new QComboBox;
    sender_->setObjectName(QStringLiteral("compose-from"));
    sender_->setAccessibleName(QStringLiteral("Kimden"));
    sender_->setPlaceholderText(QStringLiteral("Gönderen hesap yok"));
    rows->addWidget(fieldRow(rowLabel(QStringLiteral("Kimden"), nullptr), sender_));

    auto *links = new QWidget;
    auto *linksRow = new QHBoxLayout(links);
    linksRow->setContentsMargins(0, 0, 0, 0);
    linksRow->setSpacing(4);
    showCc_ = linkButton(QStringLiteral("Bilgi"), QStringLiteral("compose-show-cc"), links);
    showBcc_ = linkButton(QStringLiteral("Gizli"), QStringLiteral("compose-show-bcc"), links);
    linksRow->addWidget(showCc_);
    linksRow->addWidget(showBcc_);
    // The To row is never hidden, so a local is enough for it; the other two rows are kept as
    // members because showAddressBlock shows and hides them.
    QFrame *toRow = nullptr;
    to_ = addressRow(AddressRow::to, links, &toRow);
    rows->addWidget(toRow);
    cc_ = addressRow(AddressRow::cc, nullptr, &ccRow_);
    rows->addWidget(ccRow_);
    bcc_ = addressRow(AddressRow::bcc, nullptr, &bccRow_);
    rows->addWidget(bccRow_);

    subject_ = new QLineEdit;
    subject_->setObjectName(QStringLiteral("compose-subject"));
    subject_->setAccessibleName(QStringLiteral("Konu"));
    subject_->setProperty("flat", true);
    subject_->setFont(Theme::font(theme.metrics.type.bodyMedium, 500));
    rows->addWidget(fieldRow(rowLabel(QStringLiteral("Konu"), nullptr), subject_));

    aiField_ = new QLineEdit;
    aiField_->setObjectName(QStringLiteral("compose-ai-instruction"));
    aiField_->setAccessibleName(QStringLiteral("Tolvi AI"));
    aiField_->setProperty("flat", true);
    aiField_->setPlaceholderText(QStringLiteral("Yanıt talimatı (isteğe bağlı): ör. teşekkür et, fiyatı yarın ileteceğimizi söyle"));
    auto *aiTrail = new QWidget;
    auto *aiTrailRow = new QHBoxLayout(aiTrail);
    aiTrailRow->setContentsMargins(0, 0, 0, 0);
    aiTrailRow->setSpacing(4);
    aiSpinner_ = new BusySpinner(16, aiTrail);
    aiSpinner_->hide();
    aiTrailRow->addWidget(aiSpinner_);
    aiButton_ = new QToolButton(aiTrail);
    aiButton_->setObjectName(QStringLiteral("compose-ai-draft"));
    aiButton_->setProperty("variant", QStringLiteral("text"));
    aiButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    aiButton_->setIconSize(QSize(18, 18));
    aiButton_->setCursor(Qt::PointingHandCursor);
    glyph(aiButton_, QStringLiteral("sparkle"), &ThemeColors::primary);
    aiTrailRow->addWidget(aiButton_);
    aiRow_ = fieldRow(rowLabel(QStringLiteral("Tolvi AI"), nullptr), aiField_, aiTrail);
    rows->addWidget(aiRow_);

    auto *cardsHost = new QWidget;
    // The layout starts empty. rebuildCards fills it and is the place where cards are made and
    // removed.
    cards_ = new FlowLayout(cardsHost, 6, 6);
    cards_->setContentsMargins(0, 6, 0, 6);
    auto *cardsScroll = new QScrollArea;
    cardsScroll->setProperty("flat", true);
    cardsScroll->setFrameShape(QFrame::NoFrame);
    cardsScroll->setWidgetResizable(true);
    // Two lines of cards, 40 high each, need 80 plus the gaps and fit; a third would bring the
    // cards alone to 120, so from there the area scrolls.
    cardsScroll->setMaximumHeight(104);
    cardsScroll->setFocusPolicy(Qt::NoFocus); // Tab goes to the cards' own buttons
    cardsScroll->setWidget(cardsHost);
    attachRow_ = fieldRow(rowLabel(QStringLiteral("Ekler"), nullptr), cardsScroll);
    rows->addWidget(attachRow_);
    rows->addStretch(1); // a row going away leaves no gaps between the others
    row->addLayout(rows, 1);

    // textEdited reports typing only, so a text set by the program does not come back into the
    // model as an edit.
    connect(subject_, &QLineEdit::textEdited, model_, &ComposeViewModel::setSubject);
    connect(subject_, &QLineEdit::returnPressed, this, &ComposeView::focusEditorEnd);
    connect(aiField_, &QLineEdit::textEdited, model_, &ComposeViewModel::setAiInstruction);
    connect(aiField_, &QLineEdit::returnPressed, this, [this] { fireAndForget(model_->draftWithAi(), QStringLiteral("Taslak")); });
    connect(aiButton_, &QToolButton::clicked, this, [this] { fireAndForget(model_->draftWithAi(), QStringLiteral("Taslak")); });
    // A link goes once its row shows: the keyboard's focus goes on into the row's field.
    connect(showCc_, &QToolButton::clicked, this, [this] {
        // The focus has to be read before the model changes: showing the row hides this link, and
        // a widget that is hidden loses its focus.
        const bool focused = showCc_->hasFocus();
        model_->showCc();
        if (focused)
            cc_->setFocus(Qt::OtherFocusReason);
    });
    connect(showBcc_, &QToolButton::clicked, this, [this] {
        const bool focused = showBcc_->hasFocus();
        model_->showBcc();
        if (focused)
            bcc_->setFocus(Qt::OtherFocusReason);
    });
    // activated fires for a choice made by the user and not for setCurrentIndex, so
    // showAddressBlock can select a sender without setting it in the model again.
    connect(sender_, &QComboBox::activated, this, [this](int index) { model_->setSender(sender_->itemData(index).toLongLong()); });
    connect(send_, &QToolButton::clicked, this, [this] { fireAndForget(model_->send(), QStringLiteral("Gönder")); });
    return block;
}

QWidget *ComposeView::buildPage()
{
    const Theme &theme = themeOf(this);
    scroll_ = new QScrollArea(form_);
    scroll_->setObjectName(QStringLiteral("compose-scroll"));
    scroll_->setProperty("flat", true);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus); // Tab goes from the subject straight into the body
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("compose-page"));
    page_->setCursor(Qt::IBeamCursor);
    // The filter catches presses on the empty part of the page, which eventFilter turns into a
    // caret at the end of the text.
    page_->installEventFilter(this);
    auto *column = new QVBoxLayout(page_);
    column->setContentsMargins(20, 4, 20, 12);
    column->setSpacing(10);
    body_ = new RichBody(model_->controller(), {160, false, QStringLiteral("İletinizi yazın")}, page_);
    body_->installEventFilter(this);
    // The body is a scrolling editor, whose drag and drop events arrive at its viewport. A filter
    // on the body alone would miss them.
    body_->viewport()->installEventFilter(this);
    connect(body_, &RichBody::linkOpened, this, [this](const QString &href, const QString &text) {
        fireAndForget(openMailLink(model_->services(), this, href, text), QStringLiteral("Bağlantı"));
    });
    column->addWidget(body_);

    signaturePreview_ = new QWidget(page_);
    signaturePreview_->setObjectName(QStringLiteral("compose-signature-preview"));
    auto *sigColumn = new QVBoxLayout(signaturePreview_);
    sigColumn->setContentsMargins(kPreviewIndent, 0, 0, 0);
    sigColumn->setSpacing(4);
    auto *sigHead = new QHBoxLayout;
    sigHead->setSpacing(8);
    signatureCaption_ = new QLabel(signaturePreview_);
    // The caption contains a name typed by the user. Plain text keeps a name with angle brackets
    // from being shown as markup, which QLabel would otherwise detect by itself.
    signatureCaption_->setTextFormat(Qt::PlainText);
    signatureCaption_->setProperty("muted", true);
    signatureCaption_->setFont(Theme::font(theme.metrics.type.labelMedium));
    sigHead->addWidget(signatureCaption_);
    signatureEdit_ = linkButton(QStringLiteral("Düzenle"), QStringLiteral("compose-signature-preview-edit"), signaturePreview_);
    sigHead->addWidget(signatureEdit_);
    QToolButton *sigRemove = linkButton(QStringLiteral("Kaldır"), QStringLiteral("compose-signature-preview-remove"), signaturePreview_);
    sigHead->addWidget(sigRemove);
    sigHead->addStretch(1);
    sigColumn->addLayout(sigHead);
    signatureCard_ = new ComposeSignaturePaper(signaturePreview_);
    signatureCard_->setObjectName(QStringLiteral("compose-signature-card"));
    auto *cardColumn = new QVBoxLayout(signatureCard_);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    signatureView_ = new SignaturePreviewView(false, signatureCard_);
    signatureView_->setCursor(Qt::ArrowCursor);
    cardColumn->addWidget(signatureView_);
    // The margin is wanted only where the white paper is painted, in the dark theme; in the light
    // one the signature keeps the left edge of its caption.
    followTheme(signatureCard_, [card = signatureCard_](const Theme &t) {
        card->layout()->setContentsMargins(t.dark() ? QMargins(8, 8, 8, 8) : QMargins());
    });
    sigColumn->addWidget(signatureCard_, 0, Qt::AlignLeft);
    column->addWidget(signaturePreview_);

    quotePreview_ = new QWidget(page_);
    quotePreview_->setObjectName(QStringLiteral("compose-quote-preview"));
    auto *quoteColumn = new QVBoxLayout(quotePreview_);
    quoteColumn->setContentsMargins(kPreviewIndent, 0, 0, 0);
    quoteColumn->setSpacing(6);
    auto *divider = new QFrame(quotePreview_);
    divider->setProperty("role", QStringLiteral("hdivider"));
    divider->setFrameShape(QFrame::HLine);
    quoteColumn->addWidget(divider);
    auto *quoteHead = new QHBoxLayout;
    quoteHead->setSpacing(8);
    quoteCaption_ = new QLabel(quotePreview_);
    quoteCaption_->setProperty("muted", true);
    quoteCaption_->setFont(Theme::font(theme.metrics.type.labelMedium));
    quoteHead->addWidget(quoteCaption_);
    quoteRemove_ = linkButton(QStringLiteral("Kaldır"), QStringLiteral("compose-quote-remove"), quotePreview_);
    quoteHead->addWidget(quoteRemove_);
    quoteHead->addStretch(1);
    quoteColumn->addLayout(quoteHead);
    auto *quoteBox = new QFrame(quotePreview_);
    quoteBox->setObjectName(QStringLiteral("compose-quote-box"));
    auto *quoteBoxColumn = new QVBoxLayout(quoteBox);
    quoteBoxColumn->setContentsMargins(12, 2, 0, 2);
    quoteBoxColumn->setSpacing(4);
    quoteHeader_ = new QLabel(quoteBox);
    // The header and the lines come from the quoted mail, so both are shown literally and tags in
    // them stay visible as text.
    quoteHeader_->setTextFormat(Qt::PlainText);
    quoteHeader_->setWordWrap(true);
    quoteHeader_->setProperty("muted", true);
    quoteHeader_->setFont(Theme::font(theme.metrics.type.bodySmall, 500));
    quoteBoxColumn->addWidget(quoteHeader_);
    quoteLines_ = new QLabel(quoteBox);
    quoteLines_->setObjectName(QStringLiteral("compose-quote-lines"));
    quoteLines_->setTextFormat(Qt::PlainText);
    quoteLines_->setWordWrap(true);
    quoteLines_->setProperty("muted", true);
    quoteLines_->setFont(Theme::font(theme.metrics.type.bodySmall));
    quoteBoxColumn->addWidget(quoteLines_);
    quoteColumn->addWidget(quoteBox);
    column->addWidget(quotePreview_);
    column->addStretch(1);
    scroll_->setWidget(page_);
    // Installed at the very end, because a resize of the viewport calls fitBody, which needs the
    // body and both previews.
    scroll_->viewport()->installEventFilter(this);

    connect(signatureEdit_, &QToolButton::clicked, this, [this] { fireAndForget(model_->editSignature(), QStringLiteral("İmza")); });
    connect(sigRemove, &QToolButton::clicked, model_, &ComposeViewModel::removeSignature);
    // The link only switches the quote off. The ribbon's quote button turns it on again, and both
    // go through the same setter.
    connect(quoteRemove_, &QToolButton::clicked, this, [this] { model_->setIncludeQuote(false); });
    return scroll_;
}

QWidget *ComposeView::buildErrorBar()
{
    errorBar_ = new QFrame(form_);
    errorBar_->setObjectName(QStringLiteral("compose-error"));
    auto *row = new QHBoxLayout(errorBar_);
    row->setContentsMargins(20, 4, 8, 4);
    row->setSpacing(10);
    auto *icon = new QLabel(errorBar_);
    glyph(icon, QStringLiteral("error-outline"), &ThemeColors::onErrorContainer);
    row->addWidget(icon);
    error_ = new QLabel(errorBar_);
    error_->setObjectName(QStringLiteral("compose-error-text"));
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    row->addWidget(error_, 1);
    QToolButton *close = iconToolButton(QStringLiteral("close"), QStringLiteral("Kapat"), errorBar_);
    close->setObjectName(QStringLiteral("compose-error-close"));
    close->setIconSize(QSize(16, 16));
    glyph(close, QStringLiteral("close"), &ThemeColors::onErrorContainer);
    row->addWidget(close);
    // The bar is not hidden here. The model's error is cleared, and showFooter hides the bar when
    // it is handed an empty text.
    connect(close, &QToolButton::clicked, model_, &ComposeViewModel::clearError);
    return errorBar_;
}

QWidget *ComposeView::buildStatusBar()
{
    const Theme &theme = themeOf(this);
    auto *footer = new QWidget(form_);
    footer->setObjectName(QStringLiteral("compose-footer"));
    footer->setFixedHeight(28);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    hint_ = new ElidedLabel(footer);
    hint_->setObjectName(QStringLiteral("compose-hint"));
    hint_->setProperty("muted", true);
    hint_->setFont(Theme::font(theme.metrics.type.labelMedium));
    row->addWidget(hint_, 1);
    summary_ = new QLabel(footer);
    summary_->setObjectName(QStringLiteral("compose-attachment-summary"));
    summary_->setProperty("muted", true);
    summary_->setFont(Theme::font(theme.metrics.type.labelMedium));
    row->addWidget(summary_);
    return footer;
}

void ComposeView::buildDropOverlay()
{
    const Theme &theme = themeOf(this);
    dropOverlay_ = new QFrame(this);
    dropOverlay_->setObjectName(QStringLiteral("compose-drop-overlay"));
    // The overlay lies over the whole view while files are dragged, so it lets pointer events
    // through to the widgets beneath it.
    dropOverlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(dropOverlay_);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(6);
    auto *icon = new QLabel(dropOverlay_);
    glyph(icon, QStringLiteral("attach"), &ThemeColors::primary, 40);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("Dosyaları buraya bırakın"), dropOverlay_);
    text->setFont(Theme::font(theme.metrics.type.titleMedium, 600));
    column->addWidget(text, 0, Qt::AlignHCenter);
    auto *note = new QLabel(QStringLiteral("Mailinize ek olarak eklenir (toplam en çok 25 MB)"), dropOverlay_);
    note->setFont(Theme::font(theme.metrics.type.bodySmall));
    column->addWidget(note, 0, Qt::AlignHCenter);
    dropOverlay_->hide();
}

void ComposeView::fillSignatureMenu()
{
    // clear() deletes the actions the menu owns, and their connections go with them, so opening
    // the menu again and again does not pile up handlers.
    signatureMenu_->clear();
    const QColor primary = themeOf(this).colors.primary;
    const QFontMetrics metrics(signatureMenu_->font());
    for (const ComposeViewModel::SignatureEntry &entry : model_->signatureMenu()) {
        // An entry without a value is the divider; it gets no action and so cannot be triggered.
        if (entry.value.isEmpty()) {
            signatureMenu_->addSeparator();
            continue;
        }
        QAction *action = signatureMenu_->addAction(plainMenuText(metrics.elidedText(entry.text, Qt::ElideRight, kMenuTextWidth)));
        action->setData(entry.value);
        action->setToolTip(entry.text);
        if (entry.value == QLatin1String("edit"))
            action->setObjectName(QStringLiteral("compose-signature-edit"));
        else if (entry.value == QLatin1String("new"))
            action->setObjectName(QStringLiteral("compose-signature-new"));
        // An entry's own icon comes first, and the check icon marks the chosen signature where
        // there is none. The action itself is not checkable, so Qt draws no second mark; the state
        // is still there as the property "checkedEntry".
        if (!entry.icon.isEmpty())
            action->setIcon(themeIcon(entry.icon, themeOf(this).colors.onSurfaceVariant));
        else if (entry.checked)
            action->setIcon(themeIcon(QStringLiteral("check"), primary));
        action->setCheckable(false);
        action->setProperty("checkedEntry", entry.checked);
        // The value is copied because the entry belongs to a temporary list that ends with the
        // loop, while the action is triggered later.
        const QString value = entry.value;
        connect(action, &QAction::triggered, this, [this, value] { fireAndForget(model_->chooseSignature(value), QStringLiteral("İmza")); });
    }
}

ComposeView::~ComposeView()
{
    // The children go after this body, and a child that had the focus gives it up as it goes:
    // the application's focus change must not reach markFocusedRow over rows already deleted.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void ComposeView::markFocusedRow(QWidget *now)
{
    for (QFrame *row : std::as_const(rows_)) {
        // A row counts as focused when the focus is on it or on anything inside it, such as a
        // button at its end. With no focus widget at all, each row becomes unfocused.
        const bool focused = now && (row == now || row->isAncestorOf(now));
        if (row->property("focused").toBool() == focused)
            continue;
        row->setProperty("focused", focused);
        // A style sheet does not look at a dynamic property again when it changes, so the style is
        // taken off and applied anew. Rows whose state stays the same were skipped above, which
        // spares that work on each focus change.
        row->style()->unpolish(row);
        row->style()->polish(row);
    }
}

void ComposeView::focusEditorEnd()
{
    body_->setFocus(Qt::OtherFocusReason);
    // textCursor() returns a copy, so moving it has no effect on the editor until it is set back.
    QTextCursor cursor = body_->textCursor();
    cursor.movePosition(QTextCursor::End);
    body_->setTextCursor(cursor);
}

void ComposeView::fitBody()
{
    // isVisibleTo(page_) asks whether the preview would show once the page does. isVisible() would
    // be false for both as long as the window is not on screen, and the body would be sized as if
    // it stood alone.
    const bool previewFollows = signaturePreview_->isVisibleTo(page_) || quotePreview_->isVisibleTo(page_);
    // Alone on the page the body fills it, less the page's margins (its 12-point end gap among
    // them) and the spacing before the stretch after it.
    const auto *column = static_cast<QVBoxLayout *>(page_->layout());
    const QMargins margins = column->contentsMargins();
    // With a viewport 600 high, margins of 4 and 12 and a spacing of 10, the body gets 600 - 4 -
    // 12 - 10 = 574. At a height of 150 the result is 124 and the minimum of 160 applies. If a
    // preview follows, the least height is 150 whatever the viewport.
    const int free = scroll_->viewport()->height() - margins.top() - margins.bottom() - column->spacing();
    body_->setLeastHeight(previewFollows ? 150 : std::max(160, free));
}

// Each region names a holder for the last snapshot, a function that reads the snapshot from the
// model and one that shows it. A new part of the form needs a region here and, to be counted, a
// term in snapshotsApplied.
void ComposeView::bindRegions()
{
    binder_.region(titleShown_, [this] { return model_->titleBar(); }, [this](const ComposeTitleBar &s) { showTitleBar(s); });
    binder_.region(ribbonShown_, [this] { return model_->ribbon(); }, [this](const ComposeRibbon &s) { showRibbon(s); });
    binder_.region(addressShown_, [this] { return model_->addressBlock(); }, [this](const ComposeAddressBlock &s) { showAddressBlock(s); });
    binder_.region(attachmentsShown_, [this] { return model_->attachmentRow(); }, [this](const ComposeAttachmentRow &s) { rebuildCards(s); });
    binder_.region(pageShown_, [this] { return model_->page(); }, [this](const ComposePage &s) { showPage(s); });
    binder_.region(footerShown_, [this] { return model_->footer(); }, [this](const ComposeFooter &s) { showFooter(s); });
    binder_.region(undoShown_, [this] { return model_->undoBar(); }, [this](const ComposeUndoBar &s) { showUndoBar(s); });
    binder_.region(draggingShown_, [this] { return model_->dragging(); }, [this](bool dragging) {
        // The overlay follows the model's flag, which the drag handlers set. It is raised each
        // time because siblings may have come to lie above it.
        dropOverlay_->setVisible(dragging);
        if (dragging)
            dropOverlay_->raise();
    });
    binder_.bind(*model_, this);
}

int ComposeView::snapshotsApplied() const
{
    return titleShown_.applied() + ribbonShown_.applied() + addressShown_.applied() + attachmentsShown_.applied() +
           pageShown_.applied() + footerShown_.applied() + undoShown_.applied() + draggingShown_.applied();
}

void ComposeView::showTitleBar(const ComposeTitleBar &s)
{
    titleBar_->setVisible(!s.inWindow);
    title_->setText(s.title);
    fullscreen_->setToolTip(s.fullscreen ? QStringLiteral("Tam ekrandan çık") : QStringLiteral("Tam ekran"));
    fullscreen_->setAccessibleName(fullscreen_->toolTip());
    // The property is for the theme callback set up in buildTitleBar. Writing it redraws nothing,
    // so the icon is set here as well.
    fullscreen_->setProperty("full", s.fullscreen);
    fullscreen_->setIcon(themeIcon(s.fullscreen ? QStringLiteral("fullscreen-exit") : QStringLiteral("fullscreen"),
                                   themeOf(this).colors.onSurfaceVariant));
    fullscreen_->setEnabled(!s.undoing);
    // In a window of its own the composer has nowhere further to pop out to, so the button goes.
    // Elsewhere it shows if separate windows are supported and is merely disabled while popping
    // out is not possible.
    popOut_->setVisible(s.windowsSupported && !s.inWindow);
    popOut_->setEnabled(s.canPopOut);
    close_->setEnabled(s.canClose);
    close_->setToolTip(s.undoing ? QStringLiteral("Önce \"Geri al\" ya da \"Şimdi gönder\"i seçin") : QStringLiteral("Kapat"));
}

void ComposeView::showRibbon(const ComposeRibbon &s)
{
    attach_->setEnabled(s.canAttach);
    signature_->setEnabled(s.canChooseSignature);
    quote_->setVisible(s.reply);
    quote_->setChecked(s.includeQuote);
    quote_->setToolTip(s.includeQuote ? QStringLiteral("Önceki ileti maile eklenecek (kaldırmak için tıklayın)")
                                      : QStringLiteral("Önceki iletiyi maile ekle"));
}

void ComposeView::showAddressBlock(const ComposeAddressBlock &s)
{
    const bool input = !s.undoing;
    // findData gives -1 for an id that is not in the box, and -1 is also used for no sender.
    // Either way no item is selected and the placeholder text appears.
    const int at = s.senderId ? sender_->findData(QVariant::fromValue(*s.senderId)) : -1;
    sender_->setCurrentIndex(at);
    ccRow_->setVisible(s.ccShown);
    bccRow_->setVisible(s.bccShown);
    showCc_->setVisible(!s.ccShown);
    showBcc_->setVisible(!s.bccShown);
    for (QPushButton *pick : std::as_const(pickButtons_))
        pick->setEnabled(input);
    aiRow_->setVisible(s.reply);
    aiButton_->setText(s.aiAvailable ? QStringLiteral("Taslak yaz") : QStringLiteral("Tolvi AI kapalı"));
    aiButton_->setAccessibleName(aiButton_->text());
    aiButton_->setEnabled(s.aiAvailable && !s.aiDrafting && input);
    // While a draft is being written the spinner stands beside the button, so the button drops its
    // icon and shows its text alone.
    aiButton_->setToolButtonStyle(s.aiDrafting ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    aiSpinner_->setVisible(s.aiDrafting);
    // The button stays enabled during a countdown even if canSend is false then, matching the
    // condition of the send keys.
    send_->setEnabled(s.canSend || s.undoing);
    // The spinner's state from the last call tells whether anything changed, so this comparison
    // has to come before setVisible below. isVisibleTo is used because the spinner's own setting
    // counts, not whether the window is shown.
    if (sendSpinner_->isVisibleTo(send_) != s.sending)
        send_->setIcon(sendGlyph(s.sending, themeOf(this).colors.onPrimary));
    sendSpinner_->setVisible(s.sending);
}

void ComposeView::showPage(const ComposePage &s)
{
    signaturePreview_->setVisible(s.signatureShown);
    signatureCaption_->setText(QStringLiteral("İmza · ") + s.signatureName +
                               (s.signatureUnsaved ? QStringLiteral(" (kaydedilmedi)") : QString()));
    signatureEdit_->setVisible(s.canEditSignature);
    // The preview is loaded again only when its HTML differs, so snapshots that change something
    // else on the page leave it untouched.
    if (signatureView_->html() != s.signatureHtml)
        signatureView_->setSignature(s.signatureHtml, {});
    quotePreview_->setVisible(s.quoteShown);
    quoteCaption_->setText(s.quoteCaption);
    // The link is offered for replies only; without a reply the quote stays and its preview has no
    // way to remove it.
    quoteRemove_->setVisible(s.reply);
    quoteHeader_->setText(s.quoteHeader);
    quoteLines_->setText(s.quoteLines);
    // Comes last because fitBody asks which previews are shown, and that was decided above.
    fitBody();
}

void ComposeView::showFooter(const ComposeFooter &s)
{
    error_->setText(s.error);
    // An empty error text is the sign for no error, so the bar needs no flag of its own.
    errorBar_->setVisible(!s.error.isEmpty());
    hint_->setText(s.reply ? QStringLiteral("Ctrl+Enter: gönder · Tolvi AI taslakları otomatik gönderilmez; kontrol edip siz gönderirsiniz.")
                           : QStringLiteral("Ctrl+Enter: gönder · Dosya eklemek için pencereye sürükleyip bırakın"));
    summary_->setText(s.attachmentSummary);
}

void ComposeView::showUndoBar(const ComposeUndoBar &s)
{
    undoBar_->setVisible(s.undoing);
    undoText_->setText(QStringLiteral("Mail ") + QString::number(s.secondsLeft) + QStringLiteral(" sn içinde gönderilecek"));
    // Multiplying before dividing keeps the integer result useful: 3 of 10 seconds gives 3000 / 10
    // = 300 of 1000, where 3 / 10 would already be 0. A start of 0 is caught to avoid dividing by
    // it.
    undoProgress_->setValue(s.secondsAtStart > 0 ? s.secondsLeft * 1000 / s.secondsAtStart : 0);
    // While counting down the form shows through a cover that takes the pointer; the keys of
    // the view (Ctrl+Enter) still act.
    if (s.undoing && form_->isAncestorOf(focusWidget()))
        setFocus(Qt::OtherFocusReason);
    // The cover is fitted again here, so it matches the form before it is shown, and then raised
    // above widgets that were added to the form since.
    blocker_->setGeometry(form_->rect());
    blocker_->setVisible(s.undoing);
    blocker_->raise();
}

void ComposeView::rebuildCards(const ComposeAttachmentRow &s)
{
    // The row also appears without any file while the original attachments are being fetched, so
    // that the note about it has a place.
    attachRow_->setVisible(!s.files.isEmpty() || s.loadingFiles);
    // takeAt hands over the layout item but not its widget, so both have to be disposed of here.
    // The widget goes by deleteLater, since the rebuild may have been started by a click on that
    // very card's remove button.
    while (QLayoutItem *item = cards_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    QWidget *host = cards_->parentWidget();
    // The cards are made from the model's own list, so the index given to each card is the one
    // removeAttachment expects.
    const QList<OutgoingAttachment> &files = model_->attachments();
    for (int i = 0; i < files.size(); ++i)
        cards_->addWidget(attachmentCard(files[i], i, model_, s.removable, host));
    if (s.loadingFiles) {
        // The chip: a small turning circle and the text.
        auto *chip = new QWidget(host);
        chip->setObjectName(QStringLiteral("compose-loading-files"));
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(new BusySpinner(14, chip));
        auto *text = new QLabel(QStringLiteral("Orijinal ekler alınıyor…"), chip);
        text->setProperty("muted", true);
        row->addWidget(text);
        cards_->addWidget(chip);
    }
}

QCoro::Task<bool> ComposeView::confirmClose()
{
    // A mail in which nothing was typed closes without a question.
    if (!model_->hasTypedText())
        co_return true;
    QPointer<ComposeView> self(this);
    ConfirmRequest request;
    request.title = QStringLiteral("Mail kapatılsın mı?");
    request.text = QStringLiteral("Bu mail gönderilmedi. Kapatırsanız yazdıklarınız silinir.");
    request.acceptText = QStringLiteral("Sil ve kapat");
    request.cancelText = QStringLiteral("Yazmaya devam et");
    request.key = QStringLiteral("compose-close-question");
    auto asked = model_->services().confirm(this, request);
    const bool yes = co_await std::move(asked);
    // If the view was destroyed while the question stood, the answer counts as no, and the caller
    // has nothing left to close.
    co_return yes && self;
}

QCoro::Task<> ComposeView::closeAsked()
{
    // asking_ keeps a second request from opening another question while the first is still
    // unanswered.
    if (asking_ || !model_->canClose())
        co_return;
    QPointer<ComposeView> self(this);
    asking_ = true;
    auto asked = confirmClose();
    const bool yes = co_await std::move(asked);
    // asking_ is a member, so it may be reset only after this test.
    if (!self)
        co_return;
    asking_ = false;
    // canClose() is asked a second time because the model may have changed while the question was
    // open, for example into a countdown.
    if (yes && model_->canClose())
        Q_EMIT closeRequested();
}

QCoro::Task<> ComposeView::chooseFiles()
{
    QPointer<ComposeView> self(this);
    FileRequest request;
    request.title = QStringLiteral("Dosya ekle");
    request.several = true;
    request.key = QStringLiteral("compose-attach");
    auto picking = model_->services().pickFiles(this, std::move(request));
    const QStringList paths = co_await std::move(picking);
    // An empty list means the picker gave no file; then the model is left alone.
    if (!self || paths.isEmpty())
        co_return;
    auto added = model_->attachChosen(paths);
    co_await std::move(added);
}

bool ComposeView::focusNextPrevChild(bool next)
{
    // Rows, cards and previews are shown and made again while the composer is open, each new
    // control joining the end of the focus chain: Tab follows the order the screen shows.
    applyLayoutTabOrder(this);
    return QWidget::focusNextPrevChild(next);
}

void ComposeView::focusStart()
{
    // A reply starts in the body, ready for typing. Any other mail, a forwarded one included,
    // starts at the To field.
    if (model_->opening().replyTo)
        body_->setFocus(Qt::OtherFocusReason);
    else
        to_->setFocus(Qt::OtherFocusReason);
}

void ComposeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget is shown again after being hidden or minimised, so the flag limits the start-up
    // work to the first time; otherwise the focus would jump away from where the user was writing.
    if (started_)
        return;
    started_ = true;
    focusStart();
    // A zero timer runs once the event loop is reached again, after the show event has been
    // handled. The model is the timer's context object, so the call is dropped if the model is
    // gone by then.
    QTimer::singleShot(0, model_, [model = QPointer<ComposeViewModel>(model_)] {
        if (model)
            fireAndForget(model->afterFirstFrame(), QStringLiteral("Yazma"));
    });
}

bool ComposeView::eventFilter(QObject *watched, QEvent *event)
{
    // The form, the scroll viewport and the page are dealt with one after the other and leave
    // early; what reaches the switch below comes from the body or its viewport.
    if (watched == form_) {
        if (event->type() == QEvent::Resize)
            blocker_->setGeometry(form_->rect());
        return QWidget::eventFilter(watched, event);
    }
    if (watched == scroll_->viewport()) {
        if (event->type() == QEvent::Resize)
            fitBody();
        return QWidget::eventFilter(watched, event);
    }
    if (watched == page_) {
        // A press on the page beside the body and the previews puts the caret at the end.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            focusEditorEnd();
            // The press is consumed here, so the page does not handle it any further after the
            // caret has been placed.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // Files dragged onto the body are attachments, never their paths as text.
    switch (event->type()) {
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent *>(event));
        // True stops the event before the editor sees it. A drag without URLs, such as selected
        // text, returns false and reaches the editor as usual.
        return static_cast<QDragEnterEvent *>(event)->mimeData()->hasUrls();
    case QEvent::DragMove:
        // Moves are accepted here too; otherwise the editor would decide for itself whether files
        // may be dropped at that spot.
        if (static_cast<QDragMoveEvent *>(event)->mimeData()->hasUrls()) {
            event->accept();
            return true;
        }
        break;
    case QEvent::DragLeave:
        // The flag is cleared, but the event still goes on to the editor, which may have to end a
        // text drag of its own.
        dragLeaveEvent(static_cast<QDragLeaveEvent *>(event));
        break;
    case QEvent::Drop:
        if (static_cast<QDropEvent *>(event)->mimeData()->hasUrls()) {
            dropEvent(static_cast<QDropEvent *>(event));
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ComposeView::dragEnterEvent(QDragEnterEvent *event)
{
    // An event that is not accepted gets no further moves or drop, so a drag without URLs ends
    // here and the overlay never appears for it.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    model_->setDragging(true);
}

void ComposeView::dragLeaveEvent(QDragLeaveEvent *)
{
    model_->setDragging(false);
}

void ComposeView::dropEvent(QDropEvent *event)
{
    // No leave event follows a drop, so the flag has to be cleared here as well, or the overlay
    // would stay.
    model_->setDragging(false);
    QStringList paths;
    // Only URLs of local files become attachments; a web link dragged from a browser is left out
    // of the list.
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    fireAndForget(model_->attachPaths(paths), QStringLiteral("Ekler"));
}

void ComposeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay is in no layout, so it is fitted by hand, 12 in from each edge: a view of 800 by
    // 600 gives it 776 by 576.
    dropOverlay_->setGeometry(rect().adjusted(12, 12, -12, -12));
}
