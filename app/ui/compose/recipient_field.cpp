/*
 * Draws an address field as chips followed by a line edit, with a suggestion panel below it. Input
 * goes one way: typing, keys, clicks and loss of focus call the view model, which changes its
 * state and emits changed. follow then brings chips, input text and suggestions in line with the
 * model, so the widgets hold no addresses of their own. The event filter on the input is where
 * keys are taken before the line edit sees them and where focus changes commit typed text.
 */
#include "ui/compose/recipient_field.h"

#include "state/app_state.h"
#include "ui/contacts/person_list_model.h"
#include "ui/contacts/person_row_delegate.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/flow_layout.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kChipHeight = 26;
constexpr int kChipLabelWidth = 260;
constexpr int kFieldMinHeight = 40;
constexpr int kFieldMaxHeight = 96;
constexpr int kInputMinWidth = 160;
constexpr int kSuggestionsWidth = 460;
constexpr int kSuggestionsHeight = 300;
constexpr int kSuggestionAvatar = 28;
constexpr int kSuggestionLimit = 8; // of each source, as the state suggests

const QString kInvalidTip = QStringLiteral("Geçerli bir e-posta adresi değil: ");

} // namespace

// ---- The chip

RecipientChip::RecipientChip(const Recipient &recipient, QWidget *parent) : QFrame(parent)
{
    // Decides three things below: the "invalid" property for the style, the tooltip text and the
    // colour of the remove icon.
    const bool valid = recipient.valid();
    setObjectName(QStringLiteral("recipient-chip:") + recipient.email);
    setProperty("role", QStringLiteral("recipient-chip"));
    setProperty("invalid", !valid);
    setFixedHeight(kChipHeight);
    setToolTip(valid ? recipient.email : kInvalidTip + recipient.email);
    setAccessibleName(recipient.label());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 3, 0);
    row->setSpacing(2);
    auto *label = new ElidedLabel(this);
    label->setObjectName(QStringLiteral("recipient-chip-label"));
    QFont font = label->font();
    font.setPixelSize(ThemeMetrics().type.bodySmall);
    label->setFont(font);
    label->setText(recipient.label());
    label->setMaximumWidth(kChipLabelWidth);
    label->setMinimumHeight(24);
    // Lets a double click on the text reach the chip itself, whose handler asks for editing.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label);
    auto *remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("recipient-chip-remove"));
    remove->setAccessibleName(QStringLiteral("Kaldır"));
    remove->setToolTip(QStringLiteral("Kaldır"));
    // Pressing the button must not pull the focus out of the input, as losing it commits whatever
    // is typed there.
    remove->setFocusPolicy(Qt::NoFocus);
    remove->setAutoRaise(true);
    remove->setFixedSize(20, 20);
    remove->setIconSize(QSize(14, 14));
    followTheme(remove, [remove, valid](const Theme &t) {
        remove->setIcon(themeIcon(QStringLiteral("close"), valid ? t.colors.onSurfaceVariant : t.colors.onErrorContainer));
    });
    connect(remove, &QToolButton::clicked, this, &RecipientChip::removeRequested);
    row->addWidget(remove);
}

void RecipientChip::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT editRequested();
}

// ---- The field

RecipientField::RecipientField(AppState &state, const QString &fieldKey, QWidget *parent)
    : RecipientField(
          [state = &state](QString query, LatestRead::Ticket ticket) {
              // The closure holds a plain pointer to the state, so the state must outlive this
              // field.
              return state->lookups().addresses(std::move(query), kSuggestionLimit, ticket);
          },
          fieldKey, parent)
{
}

RecipientField::RecipientField(RecipientFieldViewModel::Suggest suggest, const QString &fieldKey, QWidget *parent)
    : QFrame(parent), model_(new RecipientFieldViewModel(std::move(suggest), this))
{
    // build connects the input to model_ and creates the widgets that follow uses, so it runs
    // after the model exists and before the first follow.
    build(fieldKey);
    connect(model_, &RecipientFieldViewModel::changed, this, &RecipientField::follow);
    connect(model_, &RecipientFieldViewModel::outerEdited, this, &RecipientField::textEdited);
    follow();
}

RecipientField::~RecipientField()
{
    // If the window was destroyed first, it took the panel along; the QPointer is then null and
    // the delete does nothing.
    delete panel_; // it lives in the window, not in the field
}

void RecipientField::build(const QString &fieldKey)
{
    setObjectName(fieldKey + QStringLiteral("-chips"));
    setProperty("role", QStringLiteral("recipient-field"));
    setFocusPolicy(Qt::NoFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(fieldKey + QStringLiteral("-scroll"));
    scroll_->setProperty("flat", true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    canvas_ = new QWidget;
    canvas_->setObjectName(QStringLiteral("recipient-canvas"));
    // The canvas fills the scroll area, so clicks between the chips land there and not in the
    // field's own mousePressEvent.
    canvas_->installEventFilter(this);
    flow_ = new FlowLayout(canvas_, 4, 4);
    flow_->setCentersRows(true);
    flow_->setContentsMargins(6, 7, 6, 7);
    input_ = new QLineEdit(canvas_);
    input_->setObjectName(fieldKey);
    input_->setAccessibleName(fieldKey);
    input_->setProperty("role", QStringLiteral("recipient-input"));
    input_->setFrame(false);
    QFont font = input_->font();
    font.setPixelSize(ThemeMetrics().type.bodyMedium);
    input_->setFont(font);
    input_->setMinimumWidth(kInputMinWidth);
    input_->setFixedHeight(kChipHeight);
    input_->installEventFilter(this);
    flow_->addWidget(input_);
    scroll_->setWidget(canvas_);
    outer->addWidget(scroll_);
    setFocusProxy(input_);
    // textEdited fires for the user's typing only. The setText in follow therefore does not come
    // back into the model as new input.
    connect(input_, &QLineEdit::textEdited, model_, &RecipientFieldViewModel::typed);
    // textChanged also covers text set by follow. The input widens with its content: text 300
    // pixels wide asks for 324, while 100 pixels stays at the minimum of 160. A wider input may
    // wrap to another row, so the height is worked out again.
    connect(input_, &QLineEdit::textChanged, this, [this](const QString &text) {
        input_->setMinimumWidth(std::max(kInputMinWidth, input_->fontMetrics().horizontalAdvance(text) + 24));
        fitHeight();
    });
}

void RecipientField::setText(const QString &text)
{
    model_->setOuterText(text);
}

QListView *RecipientField::suggestionList() const
{
    // The panel is kept once built, so its visibility, not its existence, tells whether the list
    // is shown.
    return panel_ && panel_->isVisible() ? list_ : nullptr;
}

QList<RecipientChip *> RecipientField::chipWidgets() const
{
    return chipWidgets_;
}

void RecipientField::follow()
{
    shownChips_.apply(model_->chips(), [this](const QList<Recipient> &chips) { applyChips(chips); });
    // setText moves the caret, so it is skipped when both already agree; otherwise typing in the
    // middle of a word would throw the caret to the end. They differ when the model has cut
    // something, for example after a separator turned the text into a chip.
    if (input_->text() != model_->input())
        input_->setText(model_->input()); // the caret goes to its end
    applySuggestions();
}

void RecipientField::applyChips(const QList<Recipient> &chips)
{
    QList<QLayoutItem *> items;
    // takeAt hands over the layout item but not its widget, so the loop below frees both. The
    // input is spared, since it lives as long as the field and is added again after the new chips.
    while (flow_->count() > 0)
        items << flow_->takeAt(0);
    for (QLayoutItem *item : items) {
        if (item->widget() != input_)
            delete item->widget();
        delete item;
    }
    chipWidgets_.clear();
    for (qsizetype i = 0; i < chips.size(); ++i) {
        auto *chip = new RecipientChip(chips.at(i), canvas_);
        // A chip knows its position only by this captured number. It holds because the whole row
        // is rebuilt from the new list, so no chip survives with a shifted index.
        const int index = int(i);
        connect(chip, &RecipientChip::removeRequested, model_, [this, index] { model_->remove(index); });
        connect(chip, &RecipientChip::editRequested, model_, [this, index] {
            model_->edit(index);
            input_->setFocus(Qt::MouseFocusReason);
        });
        flow_->addWidget(chip);
        // A child added to a parent that is already visible stays hidden until it is shown.
        chip->show();
        chipWidgets_ << chip;
    }
    flow_->addWidget(input_);
    fitHeight();
}

void RecipientField::fitHeight()
{
    // The field's own width: the scroll area inside is laid out only after this resize.
    const int room = width() - 2 * frameWidth() - 4;
    // Wrapping is computed for at least the input's minimum width, so a field not yet laid out
    // does not ask for an absurd height.
    const int wanted = flow_->heightForWidth(std::max(room, kInputMinWidth));
    // One row needs 26 for the chip plus 7 above and below, which is the minimum of 40. Beyond 96
    // the field stops growing and scrolls.
    scroll_->setFixedHeight(std::clamp(wanted, kFieldMinHeight, kFieldMaxHeight));
    // Keeps the input in view once the rows no longer fit.
    scroll_->ensureWidgetVisible(input_, 0, 0);
}

void RecipientField::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // A new width changes how the chips wrap, and the panel hangs from the field's lower edge, so
    // both are worked out again.
    fitHeight();
    placeSuggestions();
}

void RecipientField::mousePressEvent(QMouseEvent *event)
{
    input_->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void RecipientField::applySuggestions()
{
    const QList<AddressSuggestion> &suggestions = model_->suggestions();
    // An answer may arrive after the user has moved on, so suggestions without focus in the input
    // stay hidden.
    const bool show = input_->hasFocus() && !suggestions.isEmpty();
    if (!show) {
        if (panel_)
            panel_->hide();
        return;
    }
    if (!panel_) {
        // Built on first use, when the field already sits in its window. As the window's child the
        // panel is not clipped by the field or its neighbours.
        panel_ = new QFrame(window());
        panel_->setObjectName(objectName() + QStringLiteral("-suggestions"));
        panel_->setProperty("role", QStringLiteral("suggestion-panel"));
        panel_->setFocusPolicy(Qt::NoFocus);
        auto *layout = new QVBoxLayout(panel_);
        layout->setContentsMargins(0, 6, 0, 6);
        list_ = new QListView(panel_);
        list_->setObjectName(QStringLiteral("recipient-suggestions"));
        list_->setAccessibleName(QStringLiteral("Öneriler"));
        // With the focus left in the input, a click on a row does not first commit the half-typed
        // text.
        list_->setFocusPolicy(Qt::NoFocus);
        list_->setFrameShape(QFrame::NoFrame);
        list_->setProperty("flat", true);
        list_->setMouseTracking(true);
        list_->setUniformItemSizes(true);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        rowDelegate_ = new PersonRowDelegate(kSuggestionAvatar, {}, list_);
        list_->setItemDelegate(rowDelegate_);
        rows_ = new PersonListModel(list_);
        list_->setModel(rows_);
        connect(list_, &QListView::clicked, model_, [this](const QModelIndex &index) { model_->choose(index.row()); });
        layout->addWidget(list_);
    }
    QList<PersonItem> rows;
    for (const auto &[email, name] : suggestions) {
        // A suggestion without a name shows its address as the title and leaves the second line
        // empty, so the address is not shown twice.
        const QString title = name.isEmpty() ? email : name;
        rows.append({.key = QStringLiteral("suggestion:") + email, .avatarName = title, .title = title,
                     .second = name.isEmpty() ? QString() : email, .tip = email});
    }
    rows_->setItems(std::move(rows));
    // Only after setItems, because the highlighted row refers to the new rows.
    list_->setCurrentIndex(rows_->index(model_->highlighted(), 0));
    list_->scrollTo(list_->currentIndex());
    placeSuggestions();
    panel_->show();
    panel_->raise();
}

void RecipientField::placeSuggestions()
{
    // follow and resizeEvent can run before any suggestion was shown, when there is no panel to
    // place.
    if (!panel_ || !rows_)
        return;
    QWidget *top = panel_->parentWidget();
    // The panel uses the window's coordinates, so the point two pixels below the field is mapped
    // there.
    const QPoint below = mapTo(top, QPoint(0, height() + 2));
    // A field 200 wide gets a panel of 280, one of 600 gets 460. The right edge of the window may
    // cut it further below.
    const int width = std::min(kSuggestionsWidth, std::max(this->width(), 280));
    const int rowHeight = rowDelegate_->rowHeight();
    // With rows 40 high, three rows need 136, while eight would need 336 and are held at 300,
    // where the list scrolls.
    const int height = std::min(kSuggestionsHeight, int(rows_->rowCount()) * rowHeight + 16);
    const int room = top->height() - below.y() - 8;
    // Limited to the space left in the window, yet at least one row high.
    panel_->setGeometry(below.x(), below.y(), std::min(width, top->width() - below.x()), std::max(std::min(height, room), rowHeight));
}

// Returning true swallows the key; false lets the line edit handle it as usual.
bool RecipientField::onKey(QKeyEvent *event)
{
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (event->key()) {
    case Qt::Key_Backspace:
        // Swallowed only when the model took a chip away. With text in the input it returns false,
        // and the line edit deletes a character.
        return plain && model_->backspace();
    case Qt::Key_Down:
    case Qt::Key_Up:
        model_->moveHighlight(event->key() == Qt::Key_Down ? 1 : -1);
        return true;
    case Qt::Key_Tab:
        // Shift+Tab skips the pick; the typed text is then committed as it stands when the focus
        // leaves.
        if (plain && !(event->modifiers() & Qt::ShiftModifier))
            model_->commitOrPick();
        return false; // the focus moves on
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter with Ctrl, Alt or Meta is passed on, so it commits nothing here.
        if (!plain)
            return false;
        model_->commitOrPick();
        return true; // the input keeps the focus
    default:
        return false;
    }
}

bool RecipientField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == input_) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return onKey(static_cast<QKeyEvent *>(event));
        case QEvent::FocusIn:
            setStyleProperty(this, "focused", true);
            // Suggestions still held from before reappear when the focus comes back.
            applySuggestions();
            break;
        case QEvent::FocusOut:
            setStyleProperty(this, "focused", false);
            // After the focus has moved: a window closing takes the focus on its way out, and
            // no chip is built into a window being destroyed.
            QTimer::singleShot(0, this, [this] {
                // The focus may have returned by the time the timer runs, and then the typed text
                // stays. With this as the context, a field destroyed earlier never gets the call.
                if (!input_->hasFocus())
                    model_->commit();
            });
            // The input no longer has the focus here, so this hides the panel.
            applySuggestions();
            break;
        default:
            break;
        }
    } else if (watched == canvas_ && event->type() == QEvent::MouseButtonPress) {
        input_->setFocus(Qt::MouseFocusReason);
    }
    return QFrame::eventFilter(watched, event);
}
