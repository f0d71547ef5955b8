#include "ui/compose/compose_view.h"

#include "core/async.h"
#include "model/attachment_info.h"
#include "ui/compose/recipient_field.h"
#include "ui/compose/rich_body.h"
#include "ui/compose/rich_text_controller.h"
#include "ui/compose/rich_toolbar.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icon_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QPainter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

namespace {

// A button's glyph in a colour of the theme, drawn again after a light/dark switch.
void glyph(QAbstractButton *button, const QString &name, QColor ThemeColors::*colour, bool besideText = false)
{
    followTheme(button, [button, name, colour, besideText](const Theme &theme) {
        button->setIcon(besideText ? themeIconBesideText(name, theme.colors.*colour) : themeIcon(name, theme.colors.*colour));
    });
}

void glyph(QLabel *label, const QString &name, QColor ThemeColors::*colour)
{
    followTheme(label, [label, name, colour](const Theme &theme) {
        label->setPixmap(themeIcon(name, theme.colors.*colour).pixmap(20, 20));
    });
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("muted", true);
    label->setMinimumWidth(56);
    return label;
}

QLineEdit *field(const QString &key, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(key);
    return edit;
}

// One attached file: its type's icon, its name cut to one line, its size, a remove button.
QWidget *attachmentCard(const OutgoingAttachment &file, int index, ComposeViewModel *model, bool removable, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("compose-attachment"));
    card->setMaximumSize(280, 40);
    card->setMinimumHeight(40);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(8, 2, 2, 2);
    row->setSpacing(8);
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
    QObject::connect(remove, &QToolButton::clicked, model, [model, index] { model->removeAttachment(index); });
    row->addWidget(remove);
    return card;
}

} // namespace

// The cover of the form during a countdown.
class ComposeDimCover : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor cover = themeOf(this).colors.surface;
        cover.setAlphaF(0.45);
        painter.fillRect(rect(), cover);
    }
};


ComposeView::ComposeView(ComposeViewModel *model, QWidget *parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("compose-view"));
    setAttribute(Qt::WA_StyledBackground);
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    const Theme &theme = themeOf(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("compose-header"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 12, 12, 8);
    title_ = new QLabel(header);
    title_->setFont(Theme::font(theme.metrics.type.titleLarge, 600));
    headerRow->addWidget(title_, 1);
    popOut_ = iconToolButton(QStringLiteral("open-in-new"), QStringLiteral("Ayrı pencerede aç"), header);
    popOut_->setObjectName(QStringLiteral("compose-popout"));
    glyph(popOut_, QStringLiteral("open-in-new"), &ThemeColors::onSurfaceVariant);
    headerRow->addWidget(popOut_);
    close_ = iconToolButton(QStringLiteral("close"), QStringLiteral("Kapat"), header);
    close_->setObjectName(QStringLiteral("compose-close"));
    glyph(close_, QStringLiteral("close"), &ThemeColors::onSurfaceVariant);
    headerRow->addWidget(close_);
    layout->addWidget(header);

    undoBar_ = new QFrame(this);
    undoBar_->setObjectName(QStringLiteral("compose-undo-bar"));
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
    now->setObjectName(QStringLiteral("compose-send-now"));
    now->setProperty("variant", QStringLiteral("text"));
    undoRow->addWidget(now);
    auto *undo = new QPushButton(QStringLiteral("Geri al"), undoBar_);
    undo->setObjectName(QStringLiteral("compose-undo"));
    undo->setProperty("variant", QStringLiteral("tonal"));
    undoRow->addWidget(undo);
    undoColumn->addLayout(undoRow);
    undoProgress_ = new QProgressBar(undoBar_);
    undoProgress_->setObjectName(QStringLiteral("compose-undo-progress"));
    undoProgress_->setTextVisible(false);
    undoProgress_->setFixedHeight(3);
    undoProgress_->setRange(0, 1000);
    undoColumn->addWidget(undoProgress_);
    layout->addWidget(undoBar_);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("compose-error"));
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    layout->addWidget(error_);

    form_ = new QWidget(this);
    form_->setObjectName(QStringLiteral("compose-form"));
    auto *formColumn = new QVBoxLayout(form_);
    formColumn->setContentsMargins(20, 4, 20, 0);
    formColumn->setSpacing(6);
    const auto addRow = [&](const QString &label, QWidget *content, QWidget *trailing = nullptr) {
        auto *row = new QWidget(form_);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(fieldLabel(label, row));
        content->setParent(row);
        h->addWidget(content, 1);
        if (trailing) {
            trailing->setParent(row);
            h->addWidget(trailing);
        }
        formColumn->addWidget(row);
        return row;
    };
    sender_ = new QComboBox;
    sender_->setObjectName(QStringLiteral("compose-from"));
    addRow(QStringLiteral("Kimden"), sender_);
    to_ = new RecipientField(model_->state(), QStringLiteral("compose-to"));
    auto *ccBcc = new QWidget;
    auto *ccBccRow = new QHBoxLayout(ccBcc);
    ccBccRow->setContentsMargins(0, 0, 0, 0);
    ccBccRow->setSpacing(0);
    showCc_ = new QToolButton(ccBcc);
    showCc_->setText(QStringLiteral("Cc"));
    showCc_->setProperty("variant", QStringLiteral("link"));
    showBcc_ = new QToolButton(ccBcc);
    showBcc_->setText(QStringLiteral("Bcc"));
    showBcc_->setProperty("variant", QStringLiteral("link"));
    ccBccRow->addWidget(showCc_);
    ccBccRow->addWidget(showBcc_);
    addRow(QStringLiteral("Kime"), to_, ccBcc);
    cc_ = new RecipientField(model_->state(), QStringLiteral("compose-cc"));
    ccRow_ = addRow(QStringLiteral("Cc"), cc_);
    bcc_ = new RecipientField(model_->state(), QStringLiteral("compose-bcc"));
    bccRow_ = addRow(QStringLiteral("Bcc"), bcc_);
    subject_ = field(QStringLiteral("compose-subject"), nullptr);
    addRow(QStringLiteral("Konu"), subject_);
    aiField_ = field(QStringLiteral("compose-ai-instruction"), nullptr);
    aiField_->setPlaceholderText(QStringLiteral("Yanıt için bir yönerge yazın (isteğe bağlı)"));
    aiButton_ = new QPushButton(QStringLiteral("Taslak yaz"));
    aiButton_->setObjectName(QStringLiteral("compose-ai-draft"));
    aiButton_->setProperty("variant", QStringLiteral("outlined"));
    aiRow_ = addRow(QStringLiteral("Tolvi AI"), aiField_, aiButton_);

    auto *toolbar = new RichToolbar(model_->controller(), form_);
    toolbar->setContentsMargins(0, 4, 0, 0);
    formColumn->addWidget(toolbar);
    auto *scroll = new QScrollArea(form_);
    scroll->setObjectName(QStringLiteral("compose-scroll"));
    scroll->setProperty("flat", true);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget;
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    body_ = new RichBody(model_->controller(), {200, false, QStringLiteral("İletinizi yazın")}, page);
    body_->installEventFilter(this);
    body_->viewport()->installEventFilter(this);
    pageColumn->addWidget(body_);
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    formColumn->addWidget(scroll, 1);

    attachRow_ = new QWidget(form_);
    auto *attachColumn = new QVBoxLayout(attachRow_);
    attachColumn->setContentsMargins(0, 6, 0, 0);
    attachColumn->setSpacing(4);
    auto *attachLabel = new QLabel(QStringLiteral("Ekler"), attachRow_);
    attachLabel->setProperty("muted", true);
    attachColumn->addWidget(attachLabel);
    auto *cardsHost = new QWidget;
    cards_ = new FlowLayout(cardsHost, 6, 6);
    cards_->setContentsMargins(0, 0, 0, 0);
    auto *cardsScroll = new QScrollArea(attachRow_);
    cardsScroll->setProperty("flat", true);
    cardsScroll->setFrameShape(QFrame::NoFrame);
    cardsScroll->setWidgetResizable(true);
    cardsScroll->setMaximumHeight(104);
    cardsScroll->setWidget(cardsHost);
    attachColumn->addWidget(cardsScroll);
    formColumn->addWidget(attachRow_);
    layout->addWidget(form_, 1);
    blocker_ = new ComposeDimCover(form_);
    blocker_->setObjectName(QStringLiteral("compose-blocker"));
    blocker_->hide();
    form_->installEventFilter(this);

    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("compose-footer"));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 10, 20, 14);
    footerRow->setSpacing(8);
    send_ = new QPushButton(QStringLiteral("Gönder"), footer);
    send_->setObjectName(QStringLiteral("compose-send"));
    glyph(send_, QStringLiteral("send"), &ThemeColors::onPrimary, true);
    send_->setToolTip(QStringLiteral("Gönder (Ctrl+Enter)"));
    footerRow->addWidget(send_);
    attach_ = new QPushButton(QStringLiteral("Dosya ekle"), footer);
    attach_->setObjectName(QStringLiteral("compose-attach"));
    attach_->setProperty("variant", QStringLiteral("outlined"));
    glyph(attach_, QStringLiteral("attach"), &ThemeColors::primary, true);
    footerRow->addWidget(attach_);
    quote_ = new QCheckBox(QStringLiteral("Alıntıyı ekle"), footer);
    quote_->setObjectName(QStringLiteral("compose-quote"));
    footerRow->addWidget(quote_);
    footerRow->addStretch(1);
    summary_ = new QLabel(footer);
    summary_->setObjectName(QStringLiteral("compose-attachment-summary"));
    summary_->setProperty("muted", true);
    footerRow->addWidget(summary_);
    layout->addWidget(footer);

    dropArea_ = new QLabel(QStringLiteral("Dosyaları eklemek için buraya bırakın"), this);
    dropArea_->setObjectName(QStringLiteral("compose-drop"));
    dropArea_->setAlignment(Qt::AlignCenter);
    dropArea_->setFont(Theme::font(theme.metrics.type.titleMedium, 600));
    dropArea_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dropArea_->hide();

    connect(to_, &RecipientField::textEdited, model_, &ComposeViewModel::setTo);
    connect(cc_, &RecipientField::textEdited, model_, &ComposeViewModel::setCc);
    connect(bcc_, &RecipientField::textEdited, model_, &ComposeViewModel::setBcc);
    connect(subject_, &QLineEdit::textEdited, model_, &ComposeViewModel::setSubject);
    connect(aiField_, &QLineEdit::textEdited, model_, &ComposeViewModel::setAiInstruction);
    connect(aiField_, &QLineEdit::returnPressed, this, [this] { fireAndForget(model_->draftWithAi(), QStringLiteral("Taslak")); });
    connect(aiButton_, &QPushButton::clicked, this, [this] { fireAndForget(model_->draftWithAi(), QStringLiteral("Taslak")); });
    connect(showCc_, &QToolButton::clicked, model_, &ComposeViewModel::showCc);
    connect(showBcc_, &QToolButton::clicked, model_, &ComposeViewModel::showBcc);
    connect(quote_, &QCheckBox::toggled, model_, &ComposeViewModel::setIncludeQuote);
    connect(sender_, &QComboBox::activated, this, [this](int index) { model_->setSender(sender_->itemData(index).toLongLong()); });
    connect(send_, &QPushButton::clicked, this, [this] { fireAndForget(model_->send(), QStringLiteral("Gönder")); });
    connect(now, &QPushButton::clicked, model_, &ComposeViewModel::sendNow);
    connect(undo, &QPushButton::clicked, model_, &ComposeViewModel::undo);
    connect(attach_, &QPushButton::clicked, this, [this] { fireAndForget(chooseFiles(), QStringLiteral("Dosya ekle")); });
    connect(popOut_, &QToolButton::clicked, this, [this] { fireAndForget(model_->popOut(), QStringLiteral("Ayrı pencere")); });
    connect(close_, &QToolButton::clicked, this, &ComposeView::closeRequested);
    auto *sendKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    sendKeys->setContext(Qt::WidgetWithChildrenShortcut);
    auto *sendKeysEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    sendKeysEnter->setContext(Qt::WidgetWithChildrenShortcut);
    for (QShortcut *keys : {sendKeys, sendKeysEnter})
        connect(keys, &QShortcut::activated, this, [this] {
            if (model_->undoing() || model_->snapshot().canSend)
                fireAndForget(model_->send(), QStringLiteral("Gönder"));
        });
    connect(model_, &ComposeViewModel::changed, this, [this] { apply(model_->snapshot()); });

    for (const Account &account : model_->senders())
        sender_->addItem(account.displayName.isEmpty() ? account.email
                                                       : account.displayName + QStringLiteral(" <") + account.email + QLatin1Char('>'),
                         QVariant::fromValue(account.id.value_or(0)));
    to_->setText(model_->to());
    cc_->setText(model_->cc());
    bcc_->setText(model_->bcc());
    subject_->setText(model_->subject());
    quote_->setChecked(model_->snapshot().includeQuote);
    apply(model_->snapshot());
    // The view owns its model from here on: the model (with the body's document) goes after
    // the body and the toolbar that use it.
    model_->setParent(this);
}

void ComposeView::apply(const ComposeSnapshot &snapshot)
{
    shown_.apply(snapshot, [this](const ComposeSnapshot &s) {
        title_->setText(s.title);
        const int at = s.senderId ? sender_->findData(QVariant::fromValue(*s.senderId)) : -1;
        sender_->setCurrentIndex(at);
        sender_->setPlaceholderText(QStringLiteral("Gönderen hesap yok"));
        ccRow_->setVisible(s.ccShown);
        bccRow_->setVisible(s.bccShown);
        showCc_->setVisible(!s.ccShown);
        showBcc_->setVisible(!s.bccShown);
        aiRow_->setVisible(s.canDraftWithAi);
        aiButton_->setEnabled(!s.aiDrafting && !s.sending && !s.undoing);
        aiButton_->setText(s.aiDrafting ? QStringLiteral("Yazılıyor…") : QStringLiteral("Taslak yaz"));
        quote_->setVisible(s.hasQuote);
        error_->setText(s.error);
        error_->setVisible(!s.error.isEmpty());
        undoBar_->setVisible(s.undoing);
        undoText_->setText(QStringLiteral("Mail ") + QString::number(s.secondsLeft) + QStringLiteral(" sn içinde gönderilecek"));
        undoProgress_->setValue(s.secondsAtStart > 0 ? s.secondsLeft * 1000 / s.secondsAtStart : 0);
        // While counting down the form shows through a cover of the surface at 45 % (as if
        // drawn at 55 %) that takes the pointer; the keys of the view (Ctrl+Enter) still act.
        if (s.undoing && form_->isAncestorOf(focusWidget()))
            setFocus(Qt::OtherFocusReason);
        blocker_->setGeometry(form_->rect());
        blocker_->setVisible(s.undoing);
        blocker_->raise();
        send_->setEnabled(s.canSend || s.undoing);
        send_->setText(s.sending ? QStringLiteral("Gönderiliyor…") : QStringLiteral("Gönder"));
        attach_->setEnabled(s.canAttach);
        popOut_->setVisible(s.canPopOut || model_->opening().inWindow == false);
        popOut_->setEnabled(s.canPopOut);
        close_->setEnabled(s.canClose);
        close_->setToolTip(s.undoing ? QStringLiteral("Önce \"Geri al\" ya da \"Şimdi gönder\"i seçin") : QStringLiteral("Kapat"));
        summary_->setText(s.attachmentSummary);
        attachRow_->setVisible(!s.attachments.isEmpty() || s.loadingFiles);
        rebuildCards(s);
        dropArea_->setVisible(s.dragging);
        if (s.dragging)
            dropArea_->raise();
    });
}

void ComposeView::rebuildCards(const ComposeSnapshot &s)
{
    while (QLayoutItem *item = cards_->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    QWidget *host = cards_->parentWidget();
    for (int i = 0; i < s.attachments.size(); ++i)
        cards_->addWidget(attachmentCard(s.attachments[i], i, model_, !s.sending && !s.undoing, host));
    if (s.loadingFiles) {
        auto *chip = new QLabel(QStringLiteral("Orijinal ekler alınıyor…"), host);
        chip->setObjectName(QStringLiteral("compose-loading-files"));
        chip->setProperty("muted", true);
        cards_->addWidget(chip);
    }
}

QCoro::Task<> ComposeView::chooseFiles()
{
    QPointer<ComposeView> self(this);
    auto *dialog = new QFileDialog(this, QStringLiteral("Dosya ekle"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    auto finished = qCoro(dialog, &QFileDialog::finished);
    QPointer<QFileDialog> guard(dialog);
    const int result = co_await std::move(finished);
    if (!self || !guard || result != QDialog::Accepted)
        co_return;
    const QStringList paths = guard->selectedFiles();
    auto added = model_->attachChosen(paths);
    co_await std::move(added);
}

void ComposeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (started_)
        return;
    started_ = true;
    if (model_->opening().replyTo)
        body_->setFocus(Qt::OtherFocusReason);
    else
        to_->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, model_, [model = QPointer<ComposeViewModel>(model_)] {
        if (model)
            fireAndForget(model->afterFirstFrame(), QStringLiteral("Yazma"));
    });
}

bool ComposeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == form_) {
        if (event->type() == QEvent::Resize)
            blocker_->setGeometry(form_->rect());
        return QWidget::eventFilter(watched, event);
    }
    // Files dragged onto the body are attachments, never their paths as text.
    switch (event->type()) {
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent *>(event));
        return static_cast<QDragEnterEvent *>(event)->mimeData()->hasUrls();
    case QEvent::DragMove:
        if (static_cast<QDragMoveEvent *>(event)->mimeData()->hasUrls()) {
            event->accept();
            return true;
        }
        break;
    case QEvent::DragLeave:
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
    model_->setDragging(false);
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    fireAndForget(model_->attachPaths(paths), QStringLiteral("Ekler"));
}

void ComposeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    dropArea_->setGeometry(rect().adjusted(12, 12, -12, -12));
}
