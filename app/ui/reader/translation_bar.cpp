/*
 * Draws the translation state of one mail and passes button clicks to the view model. showMail
 * gives the mail to viewModel_ and its snapshot to shown_, which calls back applySnapshot; that
 * hides the bar, or sets message, progress and buttons from the snapshot. The click handlers
 * change no widget themselves, so their outcome appears with a later showMail. The icons are kept
 * apart from the snapshot: applyTheme makes them before the bar shows and again when the
 * brightness changes.
 */
#include "ui/reader/translation_bar.h"

#include "state/app_state.h"
#include "ui/reader/insight_view_model.h"
#include "ui/reader/lang_menu.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme_style.h"
#include "ui/window_services.h"
#include "ui/widgets/buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QPushButton *barButton(const QString &key, const QString &text, QWidget *parent)
{
    QPushButton *button = textButton(key, text, QStringLiteral("text"), {}, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The bar keeps references to state and services and uses them in later clicks, so both have to
// outlive it.
TranslationBar::TranslationBar(AppState &state, WindowServices &services, QWidget *parent)
    : QWidget(parent), state_(state), services_(services), viewModel_(state)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("translation-bar"));
    outer->addWidget(frame_);
    auto *layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(14, 10, 10, 8);
    layout->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    icon_ = new QLabel(frame_);
    icon_->setFixedSize(18, 18);
    message_ = new QLabel(frame_);
    message_->setObjectName(QStringLiteral("translation-message"));
    // The message is shown literally, even if it contains characters that rich text would
    // interpret.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(icon_, 0, Qt::AlignTop);
    top->addWidget(message_, 1);
    layout->addLayout(top);

    progress_ = new QProgressBar(frame_);
    progress_->setObjectName(QStringLiteral("translation-progress"));
    progress_->setTextVisible(false);
    layout->addWidget(progress_);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch(1);
    cancel_ = barButton(QStringLiteral("translation-cancel"), QStringLiteral("İptal"), frame_);
    retry_ = barButton(QStringLiteral("translation-retry"), QStringLiteral("Tekrar dene"), frame_);
    otherLanguage_ = barButton(QStringLiteral("translation-lang-menu"), QStringLiteral("Başka dile çevir"), frame_);
    toggle_ = barButton(QStringLiteral("translation-toggle"), QStringLiteral("Orijinali göster"), frame_);
    close_ = barButton(QStringLiteral("translation-close"), QStringLiteral("Kapat"), frame_);
    // The order of this list is the order on screen. All five stay in the layout, and the hidden
    // ones take no room.
    for (QPushButton *button : {cancel_, retry_, otherLanguage_, toggle_, close_})
        buttons->addWidget(button);
    layout->addLayout(buttons);

    // Cancelling a running translation and closing the bar are the same step for the view model:
    // both clear the translation.
    connect(cancel_, &QPushButton::clicked, this, [this] { viewModel_.clearTranslation(); });
    connect(close_, &QPushButton::clicked, this, [this] { viewModel_.clearTranslation(); });
    connect(retry_, &QPushButton::clicked, this, [this] { viewModel_.retryTranslation(); });
    connect(toggle_, &QPushButton::clicked, this, [this] { viewModel_.toggleTranslation(); });
    // The mail is asked for at the time of the click, so the menu works on the one last given to
    // showMail.
    connect(otherLanguage_, &QPushButton::clicked, this,
            [this] { popupLangMenu(state_, services_, viewModel_.mail(), otherLanguage_); });
    // Stays hidden until a snapshot with a value arrives.
    hide();
}

TranslationBar::~TranslationBar() = default;

void TranslationBar::showMail(const MailItem &mail)
{
    // Comes before the snapshot and happens even if that turns out unchanged: the retry, toggle
    // and clear calls carry no mail, so the view model has to know which one they concern.
    viewModel_.setMail(mail);
    shown_.apply(viewModel_.translationBar(mail), [this](const std::optional<TranslationBarView> &view) { applySnapshot(view); });
}

void TranslationBar::applySnapshot(const std::optional<TranslationBarView> &view)
{
    // An empty view only hides the bar; the old texts stay in the widgets and are brought up to
    // date before it shows again.
    if (!view) {
        hide();
        return;
    }
    // The first snapshot with a value gets its icons here, without waiting for a palette change.
    applyTheme();
    if (message_->text() != view->message)
        message_->setText(view->message);
    setStyleProperty(message_, "error", view->errorText);
    const bool running = view->state == TranslationBarView::State::running;
    progress_->setVisible(running);
    // With 2 of 5 batches done the range is 0..5 and the value 2; with a total of 0 or less both
    // are 0. When nothing runs the bar is hidden and keeps its old values.
    if (running) {
        // A range of 0..0 makes the bar indeterminate until the number of batches is known.
        progress_->setRange(0, view->total > 0 ? view->total : 0);
        progress_->setValue(view->total > 0 ? view->done : 0);
    }
    // Which buttons show is decided by the view model, not worked out here from the state.
    cancel_->setVisible(view->cancel);
    retry_->setVisible(view->retry);
    otherLanguage_->setVisible(view->otherLanguage);
    // The toggle's text is optional, and having one is what makes the button visible. Without one
    // the old text stays on the hidden button.
    toggle_->setVisible(view->toggle.has_value());
    if (view->toggle && toggle_->text() != *view->toggle) {
        toggle_->setText(*view->toggle);
        toggle_->setAccessibleName(*view->toggle);
    }
    close_->setVisible(view->close);
    show();
}

void TranslationBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void TranslationBar::applyTheme()
{
    const Theme &theme = themeOf(this);
    // styled_ is empty at first and an empty optional equals no brightness, so the first call
    // always goes through. Later calls with the same brightness return before making any pixmap.
    if (styled_ == theme.brightness)
        return;
    styled_ = theme.brightness;
    icon_->setPixmap(themeIcon(QStringLiteral("translate"), theme.colors.primary).pixmap(18, 18));
    otherLanguage_->setIcon(themeIcon(QStringLiteral("arrow-drop-down"), theme.colors.primary));
    otherLanguage_->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
}
