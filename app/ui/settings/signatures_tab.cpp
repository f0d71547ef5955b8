/*
 * Shows the signatures of one account as cards and passes the user's actions on to the view model.
 * Each button or chip starts a coroutine of the model through run(); changes come back through
 * refresh(), called by the model's callback and by the state listener. refresh() hands the header
 * to applyHead() and the cards to applyCards(), which reuses the widget of a signature by its id.
 * Widgets are set with their signals blocked where a signal could be taken for a user's action.
 */
#include "ui/settings/signatures_tab.h"

#include "core/async.h"
#include "state/app_state.h"
#include "ui/settings/settings_sections.h"
#include "ui/settings/signatures_tab_link.h"
#include "ui/signature/signature_preview.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/buttons.h"
#include "ui/window_services.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// One signature's card: its name, the two default chips, its four actions and its preview.
class SignatureCardWidget : public QFrame {
public:
    // Builds the card without content; present() must follow to give it a name, chip states,
    // object names and a preview. The card connects no action itself: the tab does that through
    // the public members.
    explicit SignatureCardWidget(QWidget *parent) : QFrame(parent)
    {
        setProperty("role", QStringLiteral("card"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 16);
        layout->setSpacing(10);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        name = new QLabel(this);
        name->setTextFormat(Qt::PlainText);
        name->setFont(Theme::font(ThemeMetrics().type.titleSmall, 600));
        row->addWidget(name, 1);
        asNew = chip(QStringLiteral("Yeni iletilerde"));
        asReply = chip(QStringLiteral("Yanıtlarda"));
        row->addWidget(asNew);
        row->addWidget(asReply);
        row->addSpacing(8);
        link = action(QStringLiteral("link"), QStringLiteral("Diğer hesaplara bağla"));
        copy = action(QStringLiteral("copy"), QStringLiteral("Kopyala ve düzenle"));
        edit = action(QStringLiteral("edit"), QStringLiteral("Düzenle"));
        remove = action(QStringLiteral("delete"), QStringLiteral("Sil"));
        for (QToolButton *button : {link, copy, edit, remove})
            row->addWidget(button);
        layout->addLayout(row);
        auto *white = new QFrame(this);
        white->setObjectName(QStringLiteral("signature-preview-card"));
        auto *inside = new QVBoxLayout(white);
        inside->setContentsMargins(14, 12, 14, 12);
        preview = new SignaturePreviewView(false, white);
        inside->addWidget(preview);
        layout->addWidget(white);
        // Repaints when the theme changes. The icons are drawn in theme colours, so they have to
        // be made again for the new one.
        followTheme(this, [this](const Theme &t) { paintIcons(t); });
    }

    // Shows the card's signature; the keys follow its name.
    void present(const SignatureCard &card)
    {
        const Theme &theme = themeOf(this);
        // The object names contain the signature's name, so they are set on every call: after a
        // rename the same widget has to answer to the new name.
        setObjectName(QStringLiteral("signature-card-") + card.name);
        name->setText(card.name);
        setChip(asNew, card.defaultNew, QStringLiteral("signature-default-new-") + card.name);
        setChip(asReply, card.defaultReply, QStringLiteral("signature-default-reply-") + card.name);
        link->setObjectName(QStringLiteral("signature-link-") + card.name);
        copy->setObjectName(QStringLiteral("signature-copy-") + card.name);
        edit->setObjectName(QStringLiteral("signature-edit-") + card.name);
        remove->setObjectName(QStringLiteral("signature-delete-") + card.name);
        // Has to come after both setChip() calls. They block the chips' signals, and the check
        // icon is chosen from the checked state they leave.
        paintIcons(theme);
        // Compares with the HTML the preview already holds, so a change of name or default alone
        // starts no new layout.
        if (preview->html() != card.html) // laid out on the pool: a large signature would hold the window
            fireAndForget(preview->layOutSignature(card.html, {}), QStringLiteral("İmza önizlemesi"));
    }

    // Public because SignaturesTab connects the chips and buttons to its model. The widgets are
    // children of the card and are deleted with it.
    QLabel *name = nullptr;
    QToolButton *asNew = nullptr;
    QToolButton *asReply = nullptr;
    QToolButton *link = nullptr;
    QToolButton *copy = nullptr;
    QToolButton *edit = nullptr;
    QToolButton *remove = nullptr;
    SignaturePreviewView *preview = nullptr;

private:
    QToolButton *chip(const QString &text)
    {
        auto *button = new QToolButton(this);
        button->setText(text);
        button->setAccessibleName(text);
        button->setCheckable(true);
        button->setProperty("chip", true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(16, 16));
        return button;
    }
    QToolButton *action(const QString &icon, const QString &tip)
    {
        QToolButton *button = iconToolButton(icon, tip, this);
        button->setAutoRaise(true);
        return button;
    }
    static void setChip(QToolButton *chip, bool on, const QString &key)
    {
        chip->setObjectName(key);
        // setChecked() emits toggled when the state changes, and the tab answers toggled by
        // storing a new default. Without the blocker, showing the model's state would write it
        // back as if the user had clicked.
        const QSignalBlocker quiet(chip);
        chip->setChecked(on);
    }
    // The actions' icons, and a check before the label of a selected chip.
    void paintIcons(const Theme &theme)
    {
        const QColor ink = theme.colors.onSurfaceVariant;
        link->setIcon(themeIcon(QStringLiteral("link"), ink));
        copy->setIcon(themeIcon(QStringLiteral("copy"), ink));
        edit->setIcon(themeIcon(QStringLiteral("edit"), ink));
        remove->setIcon(themeIcon(QStringLiteral("delete"), theme.colors.error));
        // An unchecked chip gets an empty icon, which removes a check left from an earlier state.
        for (QToolButton *chip : {asNew, asReply})
            chip->setIcon(chip->isChecked() ? themeIcon(QStringLiteral("check"), theme.colors.primary) : QIcon());
    }
};

SignaturesTab::SignaturesTab(AppState &state, WindowServices &services, QWidget *parent, SignatureLinkAsk link) : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-signatures"));
    // A caller can supply its own way to ask for the accounts to link; an empty one is replaced by
    // the dialog of askSignatureLink(). The tab is held by a QPointer, which turns null if the tab
    // is destroyed before the question is asked.
    if (!link) {
        link = [self = QPointer<QWidget>(this)](SignatureLinkRequest request) -> QCoro::Task<std::optional<SignatureLinkChoice>> {
            return askSignatureLink(self, std::move(request));
        };
    }
    // Made before the connections and the first refresh() below, which all use model_.
    model_ = std::make_unique<SignaturesTabViewModel>(state, services, std::move(link));
    model_->setOnChange([this] { refresh(); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *empty = new QLabel(QStringLiteral("Önce bir hesap ekleyin."), this);
    empty->setObjectName(QStringLiteral("signature-no-account"));
    empty->setTextFormat(Qt::PlainText);
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("muted", true);
    // empty_ and body_ share the outer layout, and applyHead() shows exactly one of them,
    // depending on whether there are accounts.
    empty_ = empty;
    outer->addWidget(empty_);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("signature-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal scrolling the content has to fit the width, which is why the longer texts
    // below wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = scroll;
    auto *content = new QWidget;
    content->setProperty("flat", true);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *label = new QLabel(QStringLiteral("Hesap"), content);
    label->setProperty("muted", true);
    header->addWidget(label);
    account_ = new QComboBox(content);
    account_->setObjectName(QStringLiteral("signature-account"));
    account_->setAccessibleName(QStringLiteral("Hesap"));
    // Sizes the box for 16 characters instead of its longest address, so a long address cannot
    // widen the page; the stretch in the header gives it the remaining width.
    account_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    account_->setMinimumContentsLength(16);
    label->setBuddy(account_);
    header->addWidget(account_, 1);
    auto *add = new QPushButton(QStringLiteral("Yeni imza"), content);
    add->setObjectName(QStringLiteral("signature-new"));
    followTheme(add, [add](const Theme &t) { add->setIcon(themeIconBesideText(QStringLiteral("add"), t.colors.onPrimary)); });
    add->setIconSize(iconBesideTextSize(18));
    auto *html = new QPushButton(QStringLiteral("HTML ile ekle"), content);
    html->setObjectName(QStringLiteral("signature-new-html"));
    html->setProperty("variant", QStringLiteral("outlined"));
    followTheme(html, [html](const Theme &t) { html->setIcon(themeIconBesideText(QStringLiteral("code"), t.colors.primary)); });
    html->setIconSize(iconBesideTextSize(18));
    header->addWidget(add);
    header->addWidget(html);
    column->addLayout(header);

    note_ = new QLabel(content);
    note_->setObjectName(QStringLiteral("signature-note"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setProperty("muted", true);
    note_->setFont(Theme::font(ThemeMetrics().type.labelMedium));
    column->addWidget(note_);
    error_ = new QLabel(content);
    error_->setObjectName(QStringLiteral("signature-error"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->setProperty("error", true);
    error_->hide();
    column->addWidget(error_);

    none_ = new QLabel(QStringLiteral("Bu hesapta imza yok. \"Yeni imza\" ile hazır şablonlardan oluşturun."), content);
    none_->setObjectName(QStringLiteral("signature-none"));
    none_->setTextFormat(Qt::PlainText);
    none_->setAlignment(Qt::AlignCenter);
    none_->setWordWrap(true);
    none_->setProperty("muted", true);
    none_->setContentsMargins(0, 40, 0, 40);
    column->addWidget(none_);
    // Holds only the card widgets, so a position in it equals a position in the model's list;
    // applyCards() relies on that.
    list_ = new QVBoxLayout;
    list_->setSpacing(12);
    column->addLayout(list_);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(body_);

    // activated comes only from the user's choice, not from setCurrentIndex(), so applyHead()
    // selecting an account does not choose it again.
    connect(account_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = account_->itemData(index);
        if (id.isValid())
            model_->chooseAccount(id.toLongLong());
    });
    connect(add, &QPushButton::clicked, this, [this] { run(model_->create(false)); });
    connect(html, &QPushButton::clicked, this, [this] { run(model_->create(true)); });

    // The first refresh() fills the page and needs all the widgets above. Later ones follow
    // changes in the aspects the view model names; this is the listener's context.
    listenTo(state, SignaturesTabViewModel::kAspects, this, [this](StateAspects) { refresh(); });
    refresh();
}

SignaturesTab::~SignaturesTab() = default;

// Starts an action of the model without waiting for it. The click handler returns at the first
// suspension, and the outcome reaches the page through refresh().
void SignaturesTab::run(QCoro::Task<> task)
{
    fireAndForget(std::move(task), QStringLiteral("imzalar"));
}

// Takes the header and the cards from the model anew and hands each to its holder, with the
// function that puts it on the widgets.
void SignaturesTab::refresh()
{
    head_.apply(model_->head(), [this](const SignaturesHead &head) { applyHead(head); });
    cards_.apply(model_->cards(), [this](const QList<SignatureCard> &cards) { applyCards(cards); });
}

void SignaturesTab::applyHead(const SignaturesHead &head)
{
    const bool any = !head.accounts.isEmpty();
    empty_->setVisible(!any);
    body_->setVisible(any);
    {
        const QSignalBlocker quiet(account_);
        // Compares ids and addresses in order and refills the box only on a difference. The loop
        // stops at the first mismatch, and a different count skips it entirely.
        bool same = account_->count() == head.accounts.size();
        for (int i = 0; same && i < head.accounts.size(); ++i)
            same = account_->itemData(i).toLongLong() == head.accounts[i].id && account_->itemText(i) == head.accounts[i].email;
        if (!same) {
            account_->clear();
            for (const SignatureLinkTarget &a : head.accounts)
                account_->addItem(accountDotIcon(a.color), a.email, a.id);
        }
        // Set even when the entries stayed the same, because the shown account can change alone.
        // It follows the refill, since clear() drops the current index.
        account_->setCurrentIndex(head.shown);
    }
    note_->setText(head.note);
    error_->setText(head.error);
    error_->setVisible(!head.error.isEmpty());
}

// Matches the widgets to the new list by signature id. Each card takes its widget out of
// cardWidgets_ or gets a new one; what remains there has no card any more. With widgets 1, 2, 3
// and new cards 3, 1, widget 3 moves to the front, 1 already stands second and 2 is deleted. The
// ids must be unique in the list, as kept holds one widget per id.
void SignaturesTab::applyCards(const QList<SignatureCard> &cards)
{
    none_->setVisible(cards.isEmpty());
    QHash<qint64, SignatureCardWidget *> kept;
    for (int i = 0; i < cards.size(); ++i) {
        const SignatureCard &card = cards[i];
        SignatureCardWidget *widget = cardWidgets_.take(card.id);
        if (!widget) {
            widget = new SignatureCardWidget(list_->parentWidget());
            // The handlers run long after this call, so they capture the id by value and not the
            // card. They are connected once, when the widget is made, and stay right because a
            // widget is reused only for the same id.
            const qint64 id = card.id;
            connect(widget->asNew, &QToolButton::toggled, this, [this, id](bool on) { run(model_->setDefaultNew(id, on)); });
            connect(widget->asReply, &QToolButton::toggled, this, [this, id](bool on) { run(model_->setDefaultReply(id, on)); });
            connect(widget->link, &QToolButton::clicked, this, [this, id] { run(model_->link(id)); });
            connect(widget->copy, &QToolButton::clicked, this, [this, id] { run(model_->duplicate(id)); });
            connect(widget->edit, &QToolButton::clicked, this, [this, id] { run(model_->edit(id)); });
            connect(widget->remove, &QToolButton::clicked, this, [this, id] { run(model_->remove(id)); });
        }
        // indexOf() gives -1 for a new widget, so it is inserted here too. A widget already in
        // place is left alone, which spares a new layout.
        if (list_->indexOf(widget) != i) {
            list_->removeWidget(widget);
            list_->insertWidget(i, widget);
        }
        widget->present(card);
        // A child added to a parent that is already visible stays hidden until it is shown.
        widget->setVisible(true);
        kept.insert(card.id, widget);
    }
    for (SignatureCardWidget *gone : std::as_const(cardWidgets_)) {
        list_->removeWidget(gone);
        // Deleted later, since this can run inside a signal of one of the card's own buttons.
        // Hiding it removes it from view until then.
        gone->deleteLater();
        gone->hide();
    }
    // Drops the pointers to the removed widgets, so that a later call cannot take one of them.
    cardWidgets_ = kept;
}

QWidget *makeSignaturesTab(const SettingsEnvironment &env, QWidget *parent)
{
    // Passes no link function, so the constructor's own question is used.
    return new SignaturesTab(env.state, env.services, parent);
}
