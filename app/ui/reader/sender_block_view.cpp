/*
 * Turns a SenderBlock into widgets in two stages. showBlock drops a block equal to the one on
 * screen, derives a Shape from any other and calls build only when that shape differs from the
 * last one; fill then writes the texts. The pointers of the optional widgets double as flags:
 * build clears them and sets just those the shape calls for, and fill tests them before writing.
 * The widgets, shape_ and shown_ therefore have to change together, and fill needs a build before
 * it.
 */
#include "ui/reader/sender_block_view.h"

#include "ui/reader/reader_label.h"
#include "ui/reader/sender_date_line.h"
#include "ui/theme/icons.h"
#include "ui/theme/sender_avatar.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/line_limited_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kSideColumn = 200; // the wide form's date and account

// Sets both text roles, and leaves the widget alone when both already hold the colour, so that
// showing another mail of the same account does not go through setPalette again.
void setAccountColor(QWidget *widget, const QColor &color)
{
    QPalette p = widget->palette();
    if (p.color(QPalette::WindowText) == color && p.color(QPalette::Text) == color)
        return;
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

} // namespace

SenderBlockView::SenderBlockView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sender-block"));
}

// Reduces a block to what decides which widgets exist; the texts themselves do not count. A narrow
// block with an address and an account title gives addressLine true and account false, because the
// narrow form puts the account into the date line instead of a label of its own.
SenderBlockView::Shape SenderBlockView::shapeOf(const SenderBlock &block)
{
    Shape s;
    s.narrow = block.narrow;
    s.addressLine = block.narrow && !block.address.isEmpty();
    s.cc = !block.cc.isEmpty();
    s.account = !block.narrow && !block.accountTitle.isEmpty();
    return s;
}

void SenderBlockView::showBlock(const SenderBlock &block)
{
    // built_ is tested as well because a first block may equal the default shown_, and its shape
    // the default shape_; without the flag such a block would leave the view with no widgets.
    if (built_ && block == shown_)
        return;
    const Shape shape = shapeOf(block);
    if (!built_ || shape != shape_)
        build(shape);
    built_ = true;
    shape_ = shape;
    shown_ = block;
    fill(block);
}

void SenderBlockView::build(const Shape &shape)
{
    // The old layout goes first, since a widget holds one layout at a time and a new one is
    // installed below. It takes its spacers along, addGap_ among them, but not the widgets, which
    // are children of this view and are deleted next.
    delete layout();
    // Direct children only: each of them deletes its own children, so a recursive list would
    // delete those twice.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    // Only the pointers that some shapes leave unset are cleared; the avatar, the name, the gap,
    // the button and the first recipients label are made anew for every shape.
    address_ = nullptr;
    addressLine_ = nullptr;
    cc_ = nullptr;
    dateLine_ = nullptr;
    date_ = nullptr;
    account_ = nullptr;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    avatar_ = new SenderAvatar(QString(), 40, this);
    row->addWidget(avatar_, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(0);
    name_ = readerTextLabel(this, ThemeMetrics().type.bodyMedium, 600, false);
    name_->setObjectName(QStringLiteral("sender-name"));
    first->addWidget(name_);
    if (!shape.narrow) {
        address_ = readerTextLabel(this, ThemeMetrics().type.bodySmall, 400, false);
        address_->setObjectName(QStringLiteral("sender-address"));
        setStyleProperty(address_, "muted", true);
        first->addWidget(address_);
    }
    // "Rehbere ekle" is there for every mail, shown once the sender is known to be no contact
    // (the answer comes after the block is first shown).
    addGap_ = new QSpacerItem(0, 0);
    first->addSpacerItem(addGap_);
    add_ = new QToolButton(this);
    add_->setObjectName(QStringLiteral("add-contact"));
    add_->setText(QStringLiteral("Rehbere ekle"));
    add_->setAccessibleName(add_->text());
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The lambda holds the button itself rather than this view, so it stays tied to this button
    // when a later build puts another one into add_.
    followTheme(add_, [add = add_](const Theme &t) { add->setIcon(themeIcon(QStringLiteral("person-add"), t.colors.primary)); });
    add_->setIconSize(QSize(16, 16));
    add_->setProperty("variant", QStringLiteral("link"));
    add_->setCursor(Qt::PointingHandCursor);
    // Hidden here to agree with the zero width of the gap; fill changes the two together and takes
    // the button's visibility as the state of both.
    add_->setVisible(false);
    first->addWidget(add_);
    connect(add_, &QToolButton::clicked, this, &SenderBlockView::addContactClicked);
    // Takes the spare width, so that the name, the address and the button stay together at the
    // left.
    first->addStretch(1);
    lines->addLayout(first);
    if (shape.addressLine) {
        addressLine_ = new ElidedLabel(this);
        addressLine_->setObjectName(QStringLiteral("sender-address-line"));
        addressLine_->setFont(Theme::font(ThemeMetrics().type.bodySmall));
        setStyleProperty(addressLine_, "muted", true);
        lines->addWidget(addressLine_);
    }
    // The recipients at most two lines each, cut anew at every width.
    const auto recipients = [&](const QString &key) {
        auto *label = new LineLimitedLabel(2, this);
        label->setObjectName(key);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFont(Theme::font(ThemeMetrics().type.bodySmall));
        setStyleProperty(label, "muted", true);
        lines->addWidget(label);
        return label;
    };
    to_ = recipients(QStringLiteral("sender-to"));
    if (shape.cc)
        cc_ = recipients(QStringLiteral("sender-cc"));
    if (shape.narrow) {
        dateLine_ = new SenderDateLine(this);
        dateLine_->setObjectName(QStringLiteral("sender-date"));
        dateLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        dateLine_->setFont(Theme::font(ThemeMetrics().type.labelMedium));
        setStyleProperty(dateLine_, "muted", true);
        lines->addWidget(dateLine_);
    }
    // The stretch of 1 gives spare width to the text column; the side column of the wide form is
    // added without one.
    row->addLayout(lines, 1);
    if (!shape.narrow) {
        auto *side = new QVBoxLayout;
        side->setSpacing(2);
        date_ = readerTextLabel(this, ThemeMetrics().type.labelMedium);
        date_->setObjectName(QStringLiteral("sender-date"));
        date_->setAlignment(Qt::AlignRight);
        date_->setMaximumWidth(kSideColumn);
        setStyleProperty(date_, "muted", true);
        side->addWidget(date_);
        if (shape.account) {
            account_ = new ElidedLabel(this);
            account_->setObjectName(QStringLiteral("sender-account"));
            account_->setFont(Theme::font(ThemeMetrics().type.labelMedium, 600));
            account_->setMaximumWidth(kSideColumn);
            side->addWidget(account_, 0, Qt::AlignRight);
        }
        side->addStretch(1);
        row->addLayout(side);
    }
}

void SenderBlockView::fill(const SenderBlock &block)
{
    avatar_->setName(block.avatarName);
    // isVisibleTo tells whether the button would show if this view did, so the comparison also
    // holds while the view or its window is hidden, when isVisible would be false for every
    // button.
    if (add_->isVisibleTo(this) != block.addContact) {
        // A spacer that is already in a layout gets its new size only after the layout is
        // invalidated, hence the call below.
        addGap_->changeSize(block.addContact ? 8 : 0, 0);
        add_->setVisible(block.addContact);
        if (layout())
            layout()->invalidate();
    }
    name_->setText(block.name);
    // A wide block has address_, a narrow one with an address has addressLine_, and a narrow one
    // without an address has neither.
    if (address_)
        address_->setText(block.address);
    if (addressLine_)
        addressLine_->setText(block.address);
    to_->setFullText(block.to);
    if (cc_)
        cc_->setFullText(block.cc);
    if (dateLine_)
        dateLine_->setParts(block.date, block.accountTitle, block.accountColor);
    // A date measuring 131.2 pixels gives a minimum width of 132, rounded up so that it still
    // fits; one measuring 260 is held to 200, which keeps the minimum from passing the maximum set
    // in build.
    if (date_) {
        date_->setText(block.date);
        // The column is as wide as the date needs, up to 200: a wrapped label would ask less.
        date_->setMinimumWidth(std::min(kSideColumn, int(std::ceil(QFontMetricsF(date_->font()).horizontalAdvance(block.date)))));
    }
    if (account_) {
        account_->setText(block.accountTitle);
        setAccountColor(account_, block.accountColor);
    }
}
