/*
 * Builds the widgets of the section once and afterwards only updates them from snapshots. A choice
 * of mode or account goes to the view model; its changed() and the state's aspects both lead to
 * follow(), which passes a fresh snapshot through shown_ to showSnapshot(). The three text fields
 * stay outside this loop: the constructor fills the address and the model name, and save() reads
 * all three when a button is clicked, so a snapshot cannot overwrite what is being typed.
 * paintStatus() works from the last snapshot, so a theme change can recolour the row without a new
 * one.
 */
#include "ui/settings/ai_tab.h"

#include "state/app_state.h"
#include "ui/settings/settings_sections.h"
#include "ui/settings/ai_tab_layout.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/keyboard_focus.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kAiSpinnerSize = 16;
constexpr int kStatusIconSize = 18;

// The label becomes the accessible name here, and the constructor reads it back for the visible
// label above the field, so the two cannot differ.
QLineEdit *aiSettingsField(const char *name, const QString &label, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(label);
    return edit;
}

} // namespace

// model_ is made before any widget and starts its status read at once, so the read may be under
// way while the widgets are still being built.
AiTab::AiTab(AppState &state, QWidget *parent) : QWidget(parent), model_(state)
{
    setObjectName(QStringLiteral("settings-ai"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(settingsTabMargins());
    column->setSpacing(kSettingsTabSpacing);

    modes_ = new QButtonGroup(this);
    for (const AiMode mode : kAiModes) {
        auto *radio = new QRadioButton(aiModeLabel(mode), this);
        radio->setObjectName(QStringLiteral("ai-mode-") + aiModeName(mode));
        radio->setAccessibleName(aiModeLabel(mode));
        // The button's id is the mode's number. The click handler and showSnapshot() both cast
        // between the two, so the ids must stay equal to the enum's values.
        modes_->addButton(radio, int(mode));
        column->addWidget(radio, 0, Qt::AlignLeft); // as wide as its label, so is its focus ring
    }
    // idClicked answers a click, not setChecked(), so showing a snapshot does not send the mode
    // back to the model.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { model_.chooseMode(AiMode(id)); });

    // Mode tolvi.
    tolviBlock_ = new QWidget(this);
    auto *tolvi = new QVBoxLayout(tolviBlock_);
    tolvi->setContentsMargins(0, 4, 0, 0);
    tolvi->setSpacing(kSettingsTabSpacing);
    tolvi->addWidget(settingsText(AiTabViewModel::kTolviText, tolviBlock_, "ai-tolvi-text"));
    noAccount_ = settingsText(AiTabViewModel::kNoAccountText, tolviBlock_, "ai-no-account");
    noAccount_->setProperty("error", true);
    tolvi->addWidget(noAccount_);
    accountRow_ = new QWidget(tolviBlock_);
    auto *accountLine = new QVBoxLayout(accountRow_);
    accountLine->setContentsMargins(0, 0, 0, 0);
    accountLine->setSpacing(4);
    auto *accountLabel = settingsText(AiTabViewModel::kAccountLabel, accountRow_, "ai-account-label");
    account_ = new QComboBox(accountRow_);
    account_->setObjectName(QStringLiteral("ai-account"));
    account_->setAccessibleName(AiTabViewModel::kAccountLabel);
    // A temporary field is made just to be measured; it is gone at the end of the statement.
    account_->setMinimumHeight(QLineEdit().sizeHint().height()); // as tall as the section's fields
    accountLabel->setBuddy(account_);
    accountLine->addWidget(accountLabel);
    accountLine->addWidget(account_);
    tolvi->addWidget(accountRow_);
    // activated comes from a user's choice alone. The clear(), addItems() and setCurrentIndex() of
    // showSnapshot() therefore do not reach chooseAccount().
    connect(account_, &QComboBox::activated, this, [this](int index) { model_.chooseAccount(index); });
    statusRow_ = new QWidget(tolviBlock_);
    statusRow_->setObjectName(QStringLiteral("ai-status"));
    auto *statusLine = new QHBoxLayout(statusRow_);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(8);
    statusIcon_ = new QLabel(statusRow_);
    statusIcon_->setFixedSize(kStatusIconSize, kStatusIconSize);
    statusText_ = new QLabel(statusRow_);
    statusText_->setObjectName(QStringLiteral("ai-status-text"));
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setWordWrap(true);
    statusLine->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusLine->addWidget(statusText_, 1);
    tolvi->addWidget(statusRow_);
    column->addWidget(tolviBlock_);

    // Mode direct.
    directBlock_ = new QWidget(this);
    auto *direct = new QVBoxLayout(directBlock_);
    direct->setContentsMargins(0, 4, 0, 0);
    direct->setSpacing(kSettingsTabSpacing);
    direct->addWidget(settingsText(AiTabViewModel::kDirectText, directBlock_, "ai-direct-text"));
    url_ = aiSettingsField("ai-direct-url", AiTabViewModel::kUrlLabel, directBlock_);
    url_->setText(model_.loadedUrl());
    modelName_ = aiSettingsField("ai-model", AiTabViewModel::kModelLabel, directBlock_);
    modelName_->setText(model_.loadedModel());
    // Starts empty even when a key is stored: nothing reads the stored key back into the field,
    // and a save with a blank field leaves that key as it is.
    key_ = aiSettingsField("ai-key", AiTabViewModel::kKeyLabel, directBlock_);
    key_->setEchoMode(QLineEdit::Password);
    // Password mode hides the characters on screen; the hints ask the input method as well not to
    // predict, capitalise or keep them.
    key_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    for (QLineEdit *edit : {url_, modelName_, key_}) {
        direct->addWidget(settingsFieldLabel(edit->accessibleName(), edit, directBlock_));
        direct->addWidget(edit);
    }
    column->addWidget(directBlock_);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    save_ = new QPushButton(QStringLiteral("Kaydet"), this);
    save_->setObjectName(QStringLiteral("ai-save"));
    save_->setAccessibleName(save_->text());
    saveTest_ = new QPushButton(QStringLiteral("Kaydet ve test et"), this);
    saveTest_->setObjectName(QStringLiteral("ai-save-test"));
    saveTest_->setAccessibleName(saveTest_->text());
    saveTest_->setProperty("variant", QStringLiteral("outlined"));
    // The button keeps the width of its text while the ring stands in for it.
    saveTest_->setMinimumWidth(saveTest_->sizeHint().width());
    // A child of the button, so it is placed in the button's own coordinates and lies over its
    // face.
    spinner_ = new BusySpinner(kAiSpinnerSize, saveTest_);
    spinner_->hide();
    buttons->addWidget(save_);
    buttons->addWidget(saveTest_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(save_, &QPushButton::clicked, this, [this] { save(false); });
    connect(saveTest_, &QPushButton::clicked, this, [this] { save(true); });

    result_ = settingsText(QString(), this, "ai-result");
    // Lets the user copy a failure or an answer by mouse or keyboard.
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(result_);

    column->addStretch(1);
    auto *privacy = settingsText(AiTabViewModel::kPrivacyText, this, "ai-privacy");
    privacy->setProperty("muted", true);
    privacy->setFont(Theme::font(themeOf(this).metrics.type.labelMedium));
    column->addWidget(privacy);

    // paintStatus() returns early while there is no snapshot, so this may be set up before the
    // first one is shown.
    followTheme(this, [this](const Theme &) { paintStatus(); });
    listenTo(state, AiTabViewModel::kAspects, this, [this](StateAspects) { follow(); });
    connect(&model_, &AiTabViewModel::changed, this, &AiTab::follow);
    // Comes last because showSnapshot() touches nearly every widget made above. It also picks up
    // whatever the model changed before its signal was connected.
    follow();
}

void AiTab::follow()
{
    // Both sources of change end here, and the snapshot is built anew from the model each time, so
    // it does not matter which of them called.
    shown_.apply(model_.snapshot(), [this](const AiTabSnapshot &s) { showSnapshot(s); });
}

// Writes the whole snapshot to the widgets, whatever part of it changed, so each step must be
// harmless when repeated with the same values.
void AiTab::showSnapshot(const AiTabSnapshot &s)
{
    // button() gives null for a mode without a radio button, and the selection then stays.
    // Checking one button unchecks the previous one, as the group is exclusive.
    if (QAbstractButton *chosen = modes_->button(int(s.mode)); chosen && !chosen->isChecked())
        chosen->setChecked(true);
    tolviBlock_->setVisible(s.mode == AiMode::tolvi);
    directBlock_->setVisible(s.mode == AiMode::direct);

    // Without candidates the hint shows and the account row is hidden; with one, both are hidden,
    // as there is nothing to choose; with two or more, the account row shows.
    noAccount_->setVisible(s.candidates.isEmpty());
    accountRow_->setVisible(s.choosable);
    // The box is refilled only when its texts differ from the candidates. Clearing it on every
    // snapshot would drop the selection and disturb a list the user has open.
    QStringList listed;
    for (int i = 0; i < account_->count(); ++i)
        listed << account_->itemText(i);
    if (listed != s.candidates) {
        account_->clear();
        account_->addItems(s.candidates);
    }
    // A refill selects the first entry by itself, so the chosen one is set after it. An index of
    // -1 leaves the box alone.
    if (s.chosen >= 0 && account_->currentIndex() != s.chosen)
        account_->setCurrentIndex(s.chosen);
    statusRow_->setVisible(!s.candidates.isEmpty());
    statusText_->setText(s.statusText);
    statusRow_->setAccessibleName(s.statusText);
    setStyleProperty(statusText_, "error", s.status == AiStatusLook::unavailable);
    paintStatus();

    // Disabling a focused button the plain way makes Qt move the focus on, which would happen here
    // to the button that has just started a test.
    setEnabledKeepingFocus(save_, s.canSave);
    setEnabledKeepingFocus(saveTest_, s.canTest);
    saveTest_->setText(s.testing ? QString() : QStringLiteral("Kaydet ve test et"));
    // Centres the ring by the button's present size: in a button of 160 by 40 it goes to (160 -
    // 16) / 2 = 72 and (40 - 16) / 2 = 12. It is worked out again with each snapshot because the
    // layout may have resized the button.
    spinner_->move((saveTest_->width() - kAiSpinnerSize) / 2, (saveTest_->height() - kAiSpinnerSize) / 2);
    spinner_->setVisible(s.testing);

    result_->setVisible(s.result.has_value());
    result_->setText(s.result.value_or(QString()));
}

// The icon and the accent colour of the status row follow the theme; the error look is the
// sheet's.
void AiTab::paintStatus()
{
    // Called from showSnapshot() too, so the snapshot being shown must already be the last one by
    // then; otherwise the row would be painted with the look before it.
    const std::optional<AiTabSnapshot> &s = shown_.last();
    if (!s)
        return;
    const Theme &theme = themeOf(this);
    // Only unavailable has a look of its own; checking and ready share the icon and the primary
    // colour.
    const bool unavailable = s->status == AiStatusLook::unavailable;
    const QColor ink = unavailable ? theme.colors.error : theme.colors.primary;
    statusIcon_->setPixmap(themeIcon(unavailable ? QStringLiteral("info") : QStringLiteral("check-circle"), ink)
                               .pixmap(kStatusIconSize, kStatusIconSize));
    // Starts from the label's own palette, so its other colours are kept.
    QPalette palette = statusText_->palette();
    palette.setColor(QPalette::WindowText, ink);
    statusText_->setPalette(palette);
}

// The texts are read at the click and passed by value, so typing during a running save or test
// does not change what is stored.
void AiTab::save(bool test)
{
    fireAndForget(model_.save(url_->text(), modelName_->text(), key_->text(), test), QStringLiteral("yapay zekâ ayarları"));
}

QWidget *makeAiTab(const SettingsEnvironment &env, QWidget *parent)
{
    return new AiTab(env.state, parent);
}
