// The sign-in clients card of the accounts section.
#include "core/async.h"
#include "ui/settings/accounts_tab.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/wizard/wizard_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using wizard_parts::textLabel;

namespace {

// Builds a caption with its edit field below it and adds both to the layout. The label doubles as
// the field's accessible name and the key becomes its object name. Both widgets belong to the
// parent, so callers keep the returned pointer without owning it.
QLineEdit *clientField(QVBoxLayout *layout, const QString &label, const QString &key, QWidget *parent)
{
    QLabel *caption = textLabel(label, ThemeMetrics().type.bodySmall, 600, parent);
    layout->addWidget(caption);
    auto *field = new QLineEdit(parent);
    field->setObjectName(key);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    layout->addWidget(field);
    return field;
}

// The mark starts empty: applyCard() gives it its picture and accessible name. The fixed 16 by 16
// size reserves the space beforehand, so the row does not shift when the picture arrives.
QLabel *clientMark(const QString &key, QWidget *parent)
{
    auto *mark = new QLabel(parent);
    mark->setObjectName(key);
    mark->setFixedSize(16, 16);
    return mark;
}

} // namespace

// Builds the card's widgets and stores the ones that change later in members; their texts, marks
// and header arrow stay empty here. applyCard() and loadCard() dereference those members
// unchecked, so the constructor has to call this before it binds the card region or starts the
// load.
QWidget *AccountsTab::buildCard()
{
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("oauth-clients"));
    card->setProperty("role", QStringLiteral("card"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *key = new QLabel(card);
    key->setFixedSize(22, 22);
    // The key picture depends on the theme alone, so it has its own callback here. The marks and
    // the arrow also depend on the card's state and are drawn in applyCard().
    followTheme(key, [key](const Theme &t) { key->setPixmap(themeIcon(QStringLiteral("key"), t.colors.onSurfaceVariant).pixmap(22, 22)); });
    head->addWidget(key, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(textLabel(QStringLiteral("Hesap bağlantıları (Google / Microsoft ile oturum açma)"), ThemeMetrics().type.bodyMedium, 600, card));
    auto *marks = new QHBoxLayout;
    marks->setSpacing(4);
    googleMark_ = clientMark(QStringLiteral("oauth-google-mark"), card);
    marks->addWidget(googleMark_);
    marks->addWidget(textLabel(QStringLiteral("Google"), ThemeMetrics().type.bodySmall, 400, card, true));
    marks->addSpacing(10);
    microsoftMark_ = clientMark(QStringLiteral("oauth-microsoft-mark"), card);
    marks->addWidget(microsoftMark_);
    marks->addWidget(textLabel(QStringLiteral("Microsoft"), ThemeMetrics().type.bodySmall, 400, card, true));
    marks->addStretch(1);
    titles->addLayout(marks);
    head->addLayout(titles, 1);
    cardHeader_ = new QToolButton(card);
    cardHeader_->setObjectName(QStringLiteral("oauth-clients-expand"));
    cardHeader_->setCheckable(true);
    cardHeader_->setToolTip(QStringLiteral("Hesap bağlantıları"));
    cardHeader_->setAccessibleName(QStringLiteral("Hesap bağlantıları"));
    cardHeader_->setIconSize(QSize(20, 20));
    head->addWidget(cardHeader_, 0, Qt::AlignVCenter);
    layout->addLayout(head);

    cardBody_ = new QWidget(card);
    auto *body = new QVBoxLayout(cardBody_);
    // The left margin of 34 is the 22 pixel key icon plus the 12 pixel spacing of the header row,
    // which lines the body up with the title. Change the three numbers together.
    body->setContentsMargins(34, 6, 0, 0);
    body->setSpacing(6);
    QLabel *text = textLabel(AccountsTabViewModel::cardText(), ThemeMetrics().type.bodySmall, 400, cardBody_, true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(text);
    googleId_ = clientField(body, QStringLiteral("Google istemci kimliği (Client ID)"), QStringLiteral("oauth-google-id"), cardBody_);
    googleSecret_ = clientField(body, QStringLiteral("Google istemci gizli anahtarı (Client secret)"), QStringLiteral("oauth-google-secret"), cardBody_);
    googleSecret_->setEchoMode(QLineEdit::Password);
    // The echo mode hides the text on screen only; these hints also ask input methods not to
    // predict, capitalise or remember what is typed.
    googleSecret_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    microsoftId_ = clientField(body, QStringLiteral("Microsoft uygulama (istemci) kimliği"), QStringLiteral("oauth-microsoft-id"), cardBody_);
    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 6, 0, 0);
    actions->setSpacing(12);
    save_ = new QPushButton(QStringLiteral("Kaydet"), cardBody_);
    save_->setObjectName(QStringLiteral("oauth-save"));
    actions->addWidget(save_);
    saved_ = textLabel(QString(), ThemeMetrics().type.bodySmall, 600, cardBody_);
    saved_->setObjectName(QStringLiteral("oauth-saved"));
    saved_->setWordWrap(false);
    actions->addWidget(saved_);
    actions->addStretch(1);
    body->addLayout(actions);
    cardFailure_ = textLabel(QString(), ThemeMetrics().type.bodySmall, 400, cardBody_);
    cardFailure_->setObjectName(QStringLiteral("oauth-failure"));
    cardFailure_->setProperty("error", true);
    body->addWidget(cardFailure_);
    // Starts hidden to agree with the unchecked header button; from then on the toggled handler
    // alone changes its visibility.
    cardBody_->hide();
    layout->addWidget(cardBody_);

    connect(cardHeader_, &QToolButton::toggled, this, [this](bool open) {
        cardBody_->setVisible(open);
        // Whether the card is open is known only to the button, so toggling changes nothing in the
        // view model and brings no refresh. The direct call is what swaps the arrow icon.
        applyCard(model_->card());
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        // The texts go out as typed; saveCard() trims them and treats blank ones as absent. The
        // braces fill OAuthCardFields by position, so the order of the three has to follow that
        // struct.
        fireAndForget(model_->saveCard({googleId_->text(), googleSecret_->text(), microsoftId_->text()}), QStringLiteral("Hesap bağlantıları"));
    });
    return card;
}

// Writes one snapshot into the marks, the arrow, the save button and the two messages. It leaves
// the three edit fields alone, so a refresh during typing does not overwrite the input.
void AccountsTab::applyCard(const OAuthCardValues &c)
{
    const Theme &theme = themeOf(this);
    auto mark = [&](QLabel *label, bool set) {
        label->setPixmap(set ? themeIcon(QStringLiteral("check-circle"), successColor(theme)).pixmap(16, 16)
                             : themeIcon(QStringLiteral("radio-unchecked"), theme.colors.onSurfaceVariant).pixmap(16, 16));
        label->setAccessibleName(set ? QStringLiteral("ayarlı") : QStringLiteral("ayarlı değil"));
    };
    mark(googleMark_, c.googleSet);
    mark(microsoftMark_, c.microsoftSet);
    cardHeader_->setIcon(themeIcon(cardHeader_->isChecked() ? QStringLiteral("expand-less") : QStringLiteral("expand-more"),
                                   theme.colors.onSurfaceVariant));
    // Saving waits for the first load to end, because an earlier save would send fields that are
    // still empty. It is also held back while a save is running.
    setEnabledKeepingFocus(save_, c.loaded && !c.saving);
    saved_->setText(c.saved);
    saved_->setVisible(!c.saved.isEmpty());
    cardFailure_->setText(c.failure);
    // An empty message is hidden, not just blank, because a visible empty label would still take
    // up a row and its spacing in the layout.
    cardFailure_->setVisible(!c.failure.isEmpty());
}

// Fills the edit fields once, when the tab is built. The lambda captures nothing and takes the tab
// and the model as parameters: those are copied into the coroutine, while captures would die with
// the temporary lambda at the first suspension.
void AccountsTab::loadCard()
{
    fireAndForget(
        [](QPointer<AccountsTab> self, AccountsTabViewModel *model) -> QCoro::Task<> {
            QCoro::Task<std::optional<OAuthCardFields>> loading = model->loadCard();
            const std::optional<OAuthCardFields> fields = co_await std::move(loading);
            // The tab may have been destroyed during the wait, and the model returns no fields
            // when it or the state is gone. A failed read of the secret still returns fields, with
            // the secret empty.
            if (!self || !fields)
                co_return;
            self->googleId_->setText(fields->googleId);
            self->googleSecret_->setText(fields->googleSecret);
            self->microsoftId_->setText(fields->microsoftId);
        }(this, model_.get()),
        QStringLiteral("Hesap bağlantıları"));
}
