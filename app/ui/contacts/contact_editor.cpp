/*
 * Builds the form for one contact on top of a view model and shows it in an overlay that a
 * coroutine waits on. Typed text goes straight into the model's text table without a signal, while
 * account, favourite, saving state and error travel in its snapshot and come back to the widgets
 * through follow(). Saving runs as a detached coroutine that asks for closing only once the
 * contact is stored. The scroll area is sized from the real height of the fields, so that step
 * does nothing until the form is visible and is repeated whenever follow() applies a snapshot.
 */
#include "ui/contacts/contact_editor.h"

#include "core/async.h"
#include "state/app_state.h"
#include "ui/theme/theme.h"
#include "ui/widgets/window_overlay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Width of the fields' page in pixels. The scroll area's minimum width and the overlay's width
// limit are both computed from it.
constexpr int kEditorWidth = 480;

QLabel *editorLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty("muted", true);
    QFont font = label->font();
    font.setPixelSize(ThemeMetrics().type.labelMedium);
    label->setFont(font);
    return label;
}

} // namespace

ContactEditor::ContactEditor(AppState &state, std::optional<Contact> initial, QWidget *parent)
    : QFrame(parent), model_(state, std::move(initial), this)
{
    setObjectName(QStringLiteral("contact-editor"));
    setProperty("role", QStringLiteral("dialog"));
    // A reference to the model's own snapshot, not a copy. Building the form leaves it unchanged,
    // since each input gets its starting value before its signal is connected.
    const ContactEditorSnapshot &s = model_.snapshot();
    setAccessibleName(s.title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(14);
    title_ = new QLabel(s.title, this);
    title_->setObjectName(QStringLiteral("contact-editor-title"));
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setPixelSize(ThemeMetrics().type.titleLarge);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    outer->addWidget(title_);

    auto *scroll = new QScrollArea(this);
    scroll->setProperty("flat", true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false); // the fields keep their height; the area scrolls
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    page->setFixedWidth(kEditorWidth);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    int row = 0;
    if (s.showAccounts) {
        grid->addWidget(editorLabel(QStringLiteral("Hangi hesabın rehberi"), page), row++, 0, 1, 2);
        account_ = new QComboBox(page);
        account_->setObjectName(QStringLiteral("contact-account"));
        account_->setAccessibleName(QStringLiteral("Hangi hesabın rehberi"));
        for (const EditorAccountChoice &choice : s.accounts)
            account_->addItem(choice.email, choice.id);
        // findData gives -1 when the account is not among the choices, which leaves the box with
        // nothing selected.
        account_->setCurrentIndex(account_->findData(s.accountId));
        // activated is raised by the user's choice alone, so the setCurrentIndex call in follow()
        // does not come back here as a new choice.
        connect(account_, &QComboBox::activated, this, [this](int index) { model_.setAccount(account_->itemData(index).toLongLong()); });
        grid->addWidget(account_, row++, 0, 1, 2);
        grid->setRowMinimumHeight(row++, 8);
    }
    // Each field: its label above its input; wide fields take both columns.
    const auto field = [&](const QString &key, const QString &label, int column, int span) {
        grid->addWidget(editorLabel(label, page), row, column, 1, span);
        QWidget *input = nullptr;
        if (key == QStringLiteral("notes")) {
            auto *notes = new QPlainTextEdit(page);
            notes->setPlainText(model_.text(key));
            // Tab moves on to the next field instead of typing a tab character into the notes.
            notes->setTabChangesFocus(true);
            // Room for three lines of text plus 22 pixels for frame and margins: a line spacing of
            // 18 gives 3 * 18 + 22 = 76.
            notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 3 + 22);
            // Connected after setPlainText, because textChanged also fires for text set by code
            // and would write the starting text back to the model.
            connect(notes, &QPlainTextEdit::textChanged, this, [this, notes, key] { model_.setText(key, notes->toPlainText()); });
            input = notes;
        } else {
            auto *line = new QLineEdit(model_.text(key), page);
            connect(line, &QLineEdit::textEdited, this, [this, key](const QString &text) { model_.setText(key, text); });
            // Enter goes through the button rather than to the model, so it does nothing while the
            // button is disabled during a save. save_ is created further down, but is read only
            // when the key is pressed.
            connect(line, &QLineEdit::returnPressed, this, [this] { save_->click(); });
            input = line;
        }
        input->setObjectName(QStringLiteral("contact-") + key);
        input->setAccessibleName(label);
        grid->addWidget(input, row + 1, column, 1, span);
        inputs_.insert(key, input);
    };
    field(QStringLiteral("name"), QStringLiteral("Ad soyad"), 0, 2);
    // A field takes two grid rows, label and input, and the lambda leaves row as it was. Two
    // fields can therefore share a pair of rows, as company and title do, before row moves on by
    // 2.
    row += 2;
    field(QStringLiteral("email"), QStringLiteral("Mail adresi"), 0, 2);
    row += 2;
    field(QStringLiteral("company"), QStringLiteral("Firma"), 0, 1);
    field(QStringLiteral("title"), QStringLiteral("Unvan"), 1, 1);
    row += 2;
    field(QStringLiteral("phone"), QStringLiteral("Telefon"), 0, 1);
    field(QStringLiteral("mobile"), QStringLiteral("Cep telefonu"), 1, 1);
    row += 2;
    field(QStringLiteral("notes"), QStringLiteral("Notlar"), 0, 2);
    row += 2;
    favorite_ = new QCheckBox(QStringLiteral("Sık kullanılan"), page);
    favorite_->setObjectName(QStringLiteral("contact-favorite"));
    favorite_->setChecked(s.favorite);
    connect(favorite_, &QCheckBox::toggled, &model_, &ContactEditorViewModel::setFavorite);
    grid->setRowMinimumHeight(row++, 6);
    grid->addWidget(favorite_, row++, 0, 1, 2);
    error_ = new QLabel(page);
    error_->setObjectName(QStringLiteral("contact-error"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setProperty("error", true);
    grid->addWidget(error_, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    scroll->setWidget(page);
    // The vertical bar's width is added so that the bar does not cover the fields when it appears;
    // the horizontal bar is off, so covered parts could not be scrolled to.
    scroll->setMinimumWidth(kEditorWidth + scroll->verticalScrollBar()->sizeHint().width() + 2);
    scroll_ = scroll;
    page_ = page;
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Vazgeç"), this);
    cancel_->setObjectName(QStringLiteral("contact-cancel"));
    cancel_->setProperty("variant", QStringLiteral("text"));
    connect(cancel_, &QPushButton::clicked, this, &ContactEditor::closeRequested);
    buttons->addWidget(cancel_);
    save_ = new QPushButton(QStringLiteral("Kaydet"), this);
    save_->setObjectName(QStringLiteral("contact-save"));
    connect(save_, &QPushButton::clicked, this, [this] {
        // The lambda captures nothing and takes its pointer as a parameter: parameters are kept in
        // the coroutine's frame, while captures would vanish with the temporary lambda at the
        // first wait.
        fireAndForget([](QPointer<ContactEditor> self) -> QCoro::Task<> {
            auto saving = self->model_.save();
            const bool saved = co_await std::move(saving);
            // The form may have been destroyed during the wait, so self is tested again. After a
            // failed save the form stays open and follow() shows the error.
            if (saved && self)
                Q_EMIT self->closeRequested();
        }(QPointer<ContactEditor>(this)), QStringLiteral("Kişi"));
    });
    buttons->addWidget(save_);
    outer->addLayout(buttons);
    setFocusProxy(inputs_.value(QStringLiteral("name")));
    connect(&model_, &ContactEditorViewModel::changed, this, &ContactEditor::follow);
    // Brings the widgets in line with the first snapshot, which also hides the empty error line.
    // The form is not visible yet, so the fitting is left to showEvent().
    follow();
}

void ContactEditor::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    fitFields();
}

void ContactEditor::fitFields()
{
    if (!isVisible())
        return;
    // Measured once styled: as high as the fields, unless the window is lower, where the
    // fields scroll.
    page_->adjustSize();
    const int wanted = page_->height();
    // The minimum is the fields' height, capped by the window's height less 200 but never capped
    // below 160. With fields of 560, a window of 700 gives 500 and a window of 300 gives 160; a
    // window of 900 gives the full 560.
    scroll_->setMinimumHeight(std::min(wanted, std::max(160, window()->height() - 200)));
    scroll_->setMaximumHeight(wanted + 2);
    // The overlay has to lay out again for the new height limits. Under another parent, or none,
    // the cast gives null and this is skipped.
    if (auto *overlay = qobject_cast<WindowOverlay *>(parentWidget()))
        overlay->refit();
}

void ContactEditor::follow()
{
    shown_.apply(model_.snapshot(), [this](const ContactEditorSnapshot &s) {
        error_->setText(s.error);
        error_->setVisible(!s.error.isEmpty());
        // Must come after the error's text and visibility are set, since both change the height
        // being measured.
        fitFields();
        cancel_->setEnabled(!s.saving);
        save_->setEnabled(!s.saving);
        // If this flips the tick, toggled calls setFavorite() with the value the snapshot already
        // holds, and the model drops it as no change, so no loop starts.
        favorite_->setChecked(s.favorite);
        if (account_)
            account_->setCurrentIndex(account_->findData(s.accountId));
    });
}

QCoro::Task<> showContactEditorDialog(QWidget *context, AppState &state, std::optional<Contact> initial)
{
    if (!context)
        co_return;
    auto *overlay = new WindowOverlay(context);
    auto *editor = new ContactEditor(state, std::move(initial));
    QObject::connect(editor, &ContactEditor::closeRequested, overlay, [overlay] { overlay->done(1); });
    // The extra 80 covers the side margins of 24 each, the scroll bar and its 2 pixels: with a bar
    // of 14 the form needs 480 + 14 + 2 + 48 = 544 of the 560.
    overlay->setMaximumContentSize(QSize(kEditorWidth + 80, 760));
    overlay->setContent(editor);
    auto waiting = overlay->open();
    co_await std::move(waiting);
}
