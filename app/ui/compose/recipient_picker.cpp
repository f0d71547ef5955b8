/*
 * Builds a modal-style chooser of recipients and runs it as an awaitable question. Text typed in
 * the search field goes to the view model, a click on a row flips that person's tick there, and
 * the model's changed signal leads back to follow(), which redraws from a fresh snapshot. The
 * widget's own copy of the rows serves to translate a clicked row number into a recipient.
 * pickRecipients() wraps the frame in an overlay and turns its two signals into a list or nothing.
 */
#include "ui/compose/recipient_picker.h"

#include "state/app_state.h"
#include "ui/contacts/person_list_view.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/window_overlay.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPickerWidth = 520;
constexpr int kPickerHeight = 440;
constexpr int kPickerAvatar = 28;

} // namespace

// model_ is a member that also has this frame as its QObject parent. Members are destroyed before
// the QFrame base deletes its children, so it has left the child list by then and is not deleted
// twice.
RecipientPicker::RecipientPicker(AppState &state, const QString &title, QWidget *parent) : QFrame(parent), model_(state, this)
{
    setObjectName(QStringLiteral("recipient-picker"));
    setProperty("role", QStringLiteral("dialog"));
    setAccessibleName(title);
    setFixedSize(kPickerWidth, kPickerHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, this);
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("recipient-picker-title"));
    QFont font = heading->font();
    font.setPixelSize(ThemeMetrics().type.titleLarge);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("recipient-picker-search"));
    search_->setAccessibleName(QStringLiteral("Ara"));
    search_->setPlaceholderText(QStringLiteral("Ad, adres ya da firma ara"));
    search_->setClearButtonEnabled(true);
    // The action starts without an icon; the callback below draws it in the colour of the theme it
    // is given.
    auto *icon = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    followTheme(search_, [icon](const Theme &t) { icon->setIcon(themeIcon(QStringLiteral("search"), t.colors.onSurfaceVariant)); });
    connect(search_, &QLineEdit::textChanged, &model_, &RecipientPickerViewModel::setSearch);
    // Focus given to the picker lands in the search field, so the user can type at once.
    setFocusProxy(search_);
    layout->addWidget(search_);
    list_ = new PersonListView(kPickerAvatar, {}, this);
    list_->setObjectName(QStringLiteral("recipient-picker-list"));
    list_->setAccessibleName(QStringLiteral("Kişiler"));
    connect(list_, &PersonListView::triggered, this, [this](int row) {
        // The row number is only meaningful against rows_, which follow() replaces together with
        // the list's items. The new tick is the opposite of the one shown.
        if (row >= 0 && row < rows_.size())
            model_.setTicked(rows_.at(row).recipient, !rows_.at(row).ticked);
    });
    layout->addWidget(list_, 1);
    empty_ = new QLabel(this);
    empty_->setObjectName(QStringLiteral("recipient-picker-empty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("muted", true);
    empty_->setWordWrap(true);
    // Same stretch as the list: follow() shows exactly one of the two, and it fills the middle.
    layout->addWidget(empty_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"), this);
    cancel->setObjectName(QStringLiteral("recipient-picker-cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    connect(cancel, &QPushButton::clicked, this, &RecipientPicker::cancelled);
    buttons->addWidget(cancel);
    accept_ = new QPushButton(this);
    accept_->setObjectName(QStringLiteral("recipient-picker-accept"));
    connect(accept_, &QPushButton::clicked, this, &RecipientPicker::accepted);
    buttons->addWidget(accept_);
    layout->addLayout(buttons);
    connect(&model_, &RecipientPickerViewModel::changed, this, &RecipientPicker::follow);
    // The model began its first read in its own constructor, before the connection above existed,
    // so the starting state is drawn by hand.
    follow();
}

void RecipientPicker::follow()
{
    const PickerSnapshot s = model_.snapshot();
    // Rows compare with their ticks, so a tick rebuilds the items too, while a change that leaves
    // the rows equal does not touch the list. The button below is refreshed either way, as its
    // count also covers people ticked in earlier searches.
    if (rows_ != s.rows) {
        rows_ = s.rows;
        QList<PersonItem> items;
        items.reserve(s.rows.size());
        for (const PickerRow &row : s.rows) {
            const Recipient &r = row.recipient;
            PersonItem item;
            item.key = QStringLiteral("recipient-picker-row:") + r.email;
            item.avatarName = r.label();
            item.title = r.label();
            // The address gets a line of its own only beside a name.
            item.second = r.name.isEmpty() ? QString() : r.email;
            item.ticked = row.ticked;
            items << std::move(item);
        }
        list_->people()->setItems(std::move(items));
    }
    empty_->setText(s.emptyText);
    empty_->setVisible(!s.emptyText.isEmpty());
    list_->setVisible(s.emptyText.isEmpty());
    accept_->setText(s.acceptText);
    accept_->setEnabled(s.acceptEnabled);
}

QCoro::Task<std::optional<QList<Recipient>>> pickRecipients(QWidget *context, AppState &state, QString title)
{
    // Without a widget to cover, the answer is the same as for a cancelled picker.
    if (!context)
        co_return std::nullopt;
    auto *overlay = new WindowOverlay(context);
    auto *picker = new RecipientPicker(state, title);
    QPointer<RecipientPicker> alive(picker);
    // 1 stands for accepted and 0 for cancelled; the finished handler below tests for 1 alone.
    QObject::connect(picker, &RecipientPicker::accepted, overlay, [overlay] { overlay->done(1); });
    QObject::connect(picker, &RecipientPicker::cancelled, overlay, [overlay] { overlay->done(0); });
    overlay->setMaximumContentSize(QSize(kPickerWidth, kPickerHeight));
    overlay->setFillsBounds(true);
    overlay->setContent(picker);
    // The ticks are read when the overlay reports; it deletes itself (and the picker) later.
    std::optional<QList<Recipient>> chosen;
    // Connected before open(), so no result can come without a receiver. With two people ticked, a
    // result of 1 stores a list of two; other results leave chosen without a value, which callers
    // can tell from an empty list.
    QObject::connect(overlay, &WindowOverlay::finished, picker, [&chosen, picker](int result) {
        if (result == 1)
            chosen = picker->model()->selected();
    });
    auto waiting = overlay->open();
    co_await std::move(waiting);
    co_return chosen;
}
