/*
 * Builds the notification section once, in the constructor, and afterwards only updates its
 * widgets. An edit goes from a widget's signal to the model; the model's change callback and the
 * state listener both lead to refresh(), which passes the model's current view through shown_ to
 * apply(). apply() blocks signals while it sets switches and boxes, so showing a value does not
 * store it again. Model calls that return a task go through run(), which does not wait for them.
 * The factory at the end also settles which notifier the tab uses and who owns it.
 */
#include "ui/settings/notify_settings_tab.h"

#include "core/async.h"
#include "notify/notify_sound.h"
#include "state/app_state.h"
#include "ui/alerts/new_mail_notifier.h"
#include "ui/program/mail_notifier.h"
#include "ui/settings/settings_sections.h"
#include "ui/settings/signatures_tab_link.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/buttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// A section's title in the theme's primary colour with its small symbol before it.
class NotifySectionHeading : public QWidget {
public:
    NotifySectionHeading(QString icon, QString title, QWidget *parent) : QWidget(parent), icon_(std::move(icon)), title_(std::move(title))
    {
        // The title is painted and not held by a label, so assistive tools can learn it only from
        // this name.
        setAccessibleName(title_);
        // Set on the widget itself because sizeHint() measures with font() and paintEvent() draws
        // with it; the two must agree or the title is cut off.
        setFont(Theme::font(ThemeMetrics().type.titleSmall, 600));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The text starts at 26 (an 18 pixel icon and a gap of 8) and 2 pixels are spare. With a
        // font 16 high the height is max(20, 16) + 4 = 24.
        return {28 + metrics.horizontalAdvance(title_), qMax(20, metrics.height()) + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Looked up at each paint, so a repaint is enough to pick up another theme's colour.
        const QColor ink = themeOf(this).colors.primary;
        const int mid = height() / 2;
        paintIcon(painter, QRectF(0, mid - 9, 18, 18), icon_, ink);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRect(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
    }

private:
    QString icon_;
    QString title_;
};

namespace {

QLabel *notifyLine(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Keeps Qt from guessing at rich text, so any markup characters are shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("muted", true);
    label->setFont(Theme::font(ThemeMetrics().type.bodySmall));
    return label;
}

// A labelled drop-down: the label above the box.
QWidget *notifyField(const QString &label, QComboBox *box, const QString &key, QWidget *parent)
{
    auto *field = new QWidget(parent);
    auto *layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = new QLabel(label, field);
    caption->setProperty("muted", true);
    caption->setFont(Theme::font(ThemeMetrics().type.labelMedium));
    caption->setBuddy(box);
    // The callers create the box without a parent; from here the field owns it and deletes it
    // along with itself.
    box->setParent(field);
    box->setObjectName(key);
    box->setAccessibleName(label);
    box->setMinimumWidth(200);
    layout->addWidget(caption);
    layout->addWidget(box);
    return field;
}

// Where the sound's volume and the system's new-mail sound are set: the Control Panel on
// Windows; elsewhere the note names no settings that do not exist there.
QString notifySoundNote()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Ses, Windows ses düzeyiyle çalar. \"Windows yeni posta sesi\" Denetim Masası > Ses ayarından değiştirilebilir.");
#else
    return QStringLiteral("Ses, sistemin ses düzeyiyle çalar.");
#endif
}

// Stores each enum value as the item's data. Handlers read that data and apply() searches for it
// with findData(), so the order of the array decides only the order of the rows, not what is
// stored.
template <typename Value, std::size_t N>
void fillNotifyBox(QComboBox *box, const std::array<Value, N> &values)
{
    for (Value value : values)
        box->addItem(notifyLabel(value), int(value));
}

} // namespace

NotifySettingsTab::NotifySettingsTab(AppState &state, WindowServices &services, NotifySettingsTabParts parts, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-notify"));
    // Created before the widgets because the sound box below is filled from the model's view.
    model_ = std::make_unique<NotifySettingsTabViewModel>(state, services, std::move(parts));
    // refresh() writes to widgets all over the section, so nothing that makes the model report a
    // change may run before they have been built.
    model_->setOnChange([this] { refresh(); });
    const Theme &theme = themeOf(this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("notify-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no sideways scrolling the content has to fit the viewport's width, which is why the
    // notes wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    content->setProperty("flat", true);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);
    scroll->setWidget(content);
    // Adds to the column at the moment of the call, so the order of the calls is the order on
    // screen.
    const auto section = [&](const QString &icon, const QString &title) {
        column->addSpacing(12);
        column->addWidget(new NotifySectionHeading(icon, title, content));
    };

    // The main switch and the test.
    auto *top = new QHBoxLayout;
    auto *mainSwitch = new QVBoxLayout;
    mainSwitch->setSpacing(2);
    enabled_ = new QCheckBox(QStringLiteral("Yeni mail bildirimleri"), content);
    enabled_->setObjectName(QStringLiteral("notify-enabled"));
    enabled_->setFont(Theme::font(theme.metrics.type.bodyMedium, 600));
    mainSwitch->addWidget(enabled_);
    mainSwitch->addWidget(notifyLine(QStringLiteral("Gelen kutusuna yeni mail düştüğünde haber ver."), content));
    top->addLayout(mainSwitch, 1);
    test_ = new QPushButton(QStringLiteral("Bildirimi dene"), content);
    test_->setObjectName(QStringLiteral("notify-test"));
    test_->setProperty("variant", QStringLiteral("outlined"));
    // The icon is drawn in the theme's primary colour, so it is set in the theme callback and not
    // just once. The callback holds its own copy of the button's pointer and does not need the
    // tab.
    followTheme(test_, [test = test_](const Theme &t) { test->setIcon(themeIconBesideText(QStringLiteral("bell"), t.colors.primary)); });
    test_->setIconSize(iconBesideTextSize(18));
    top->addWidget(test_, 0, Qt::AlignTop);
    column->addLayout(top);
    // whileOn_ gathers the widgets that apply() enables only while notifications are on. The main
    // switch must stay out of it, or it could not be used to turn them on again.
    whileOn_ << test_;

    // The style.
    section(QStringLiteral("bell"), QStringLiteral("Bildirim türü"));
    // styles_ must keep the order of kNotifyStyles, since apply() pairs the two by index. The
    // radios share content as their parent, and that is what makes Qt treat them as one exclusive
    // group.
    for (NotifyStyle style : kNotifyStyles) {
        auto *radio = new QRadioButton(notifyLabel(style), content);
        radio->setObjectName(QStringLiteral("notify-style-") + enumName(style));
        auto *note = notifyLine(notifyDescription(style), content);
        note->setContentsMargins(26, 0, 0, 2);
        auto *choice = new QVBoxLayout;
        choice->setSpacing(0);
        choice->addWidget(radio);
        choice->addWidget(note);
        column->addLayout(choice);
        styles_ << radio;
        styleNotes_ << note;
        whileOn_ << radio << note;
        // Changing the style toggles two radios, the old one off and the new one on. Only the one
        // turned on stores its style, so a change reaches the model once.
        connect(radio, &QRadioButton::toggled, this, [this, style](bool on) {
            if (on)
                model_->setStyle(style);
        });
    }
    // One container for everything that concerns a visible notification, so apply() can hide it in
    // one step for the sound-only style.
    timing_ = new QWidget(content);
    auto *timing = new QVBoxLayout(timing_);
    timing->setContentsMargins(0, 4, 0, 0);
    timing->setSpacing(8);
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(16);
    position_ = new QComboBox;
    fillNotifyBox(position_, kNotifyPositions);
    positionBox_ = notifyField(QStringLiteral("Konum"), position_, QStringLiteral("notify-position"), timing_);
    // Left empty here: the durations come with the view, and apply() fills the box.
    seconds_ = new QComboBox;
    boxes->addWidget(positionBox_);
    boxes->addWidget(notifyField(QStringLiteral("Ekranda kalma süresi"), seconds_, QStringLiteral("notify-seconds"), timing_));
    boxes->addStretch(1);
    timing->addLayout(boxes);
    focused_ = new QCheckBox(QStringLiteral("Tolvi Mail öndeyken de masaüstü uyarısı göster"), timing_);
    focused_->setObjectName(QStringLiteral("notify-focused"));
    focusedNote_ = notifyLine(QStringLiteral("Kapalıysa uygulama açıkken bildirim pencerenin içinde görünür."), timing_);
    focusedNote_->setContentsMargins(26, 0, 0, 0);
    timing->addWidget(focused_);
    timing->addWidget(focusedNote_);
    column->addWidget(timing_);
    whileOn_ << position_ << seconds_ << focused_ << focusedNote_;

    // The sound.
    section(QStringLiteral("volume-up"), QStringLiteral("Ses"));
    auto *soundRow = new QHBoxLayout;
    soundRow->setSpacing(8);
    sound_ = new QComboBox;
    // The sounds on offer come from the model, not from a fixed array as with the other boxes, and
    // are read once, here.
    for (NotifySound sound : model_->view().sounds)
        sound_->addItem(notifyLabel(sound), int(sound));
    auto *soundField = notifyField(QStringLiteral("Bildirim sesi"), sound_, QStringLiteral("notify-sound"), content);
    soundRow->addWidget(soundField);
    play_ = iconToolButton(QStringLiteral("notify-play"), QStringLiteral("Dinle"), content);
    followTheme(play_, [play = play_](const Theme &t) { play->setIcon(themeIcon(QStringLiteral("play-arrow"), t.colors.primary)); });
    play_->setAutoRaise(true);
    soundRow->addWidget(play_, 0, Qt::AlignBottom);
    soundRow->addStretch(1);
    column->addLayout(soundRow);
    customRow_ = new QWidget(content);
    auto *custom = new QHBoxLayout(customRow_);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(8);
    customPath_ = new ElidedLabel(customRow_);
    customPath_->setObjectName(QStringLiteral("notify-custom-path"));
    customPath_->setMaximumWidth(440);
    custom->addWidget(customPath_);
    pickFile_ = new QPushButton(QStringLiteral("Dosya seç"), customRow_);
    pickFile_->setObjectName(QStringLiteral("notify-pick-file"));
    pickFile_->setProperty("variant", QStringLiteral("outlined"));
    followTheme(pickFile_, [pick = pickFile_](const Theme &t) { pick->setIcon(themeIconBesideText(QStringLiteral("folder-open"), t.colors.primary)); });
    pickFile_->setIconSize(iconBesideTextSize(18));
    custom->addWidget(pickFile_);
    custom->addStretch(1);
    column->addWidget(customRow_);
    soundError_ = new QLabel(content);
    soundError_->setObjectName(QStringLiteral("notify-sound-error"));
    soundError_->setTextFormat(Qt::PlainText);
    soundError_->setWordWrap(true);
    soundError_->setProperty("error", true);
    column->addWidget(soundError_);
    column->addWidget(notifyLine(notifySoundNote(), content));
    whileOn_ << sound_ << play_ << customPath_ << pickFile_;

    // Which mails and how much of them.
    section(QStringLiteral("mail"), QStringLiteral("Hangi mailler, ne kadar bilgi"));
    auto *which = new QHBoxLayout;
    which->setSpacing(16);
    filter_ = new QComboBox;
    fillNotifyBox(filter_, kNotifyFilters);
    content_ = new QComboBox;
    fillNotifyBox(content_, kNotifyContents);
    which->addWidget(notifyField(QStringLiteral("Bildirilecek mailler"), filter_, QStringLiteral("notify-filter"), content));
    which->addWidget(notifyField(QStringLiteral("Bildirimde gösterilecek içerik"), content_, QStringLiteral("notify-content"), content));
    which->addStretch(1);
    column->addLayout(which);
    whileOn_ << filter_ << content_;

    // Quiet hours.
    section(QStringLiteral("schedule"), QStringLiteral("Sessiz saatler"));
    quiet_ = new QCheckBox(QStringLiteral("Belirli saatlerde bildirim gösterme ve ses çalma"), content);
    quiet_->setObjectName(QStringLiteral("notify-quiet"));
    column->addWidget(quiet_);
    quietTimes_ = new QWidget(content);
    auto *times = new QHBoxLayout(quietTimes_);
    times->setContentsMargins(26, 0, 0, 0);
    times->setSpacing(8);
    quietStart_ = new QPushButton(quietTimes_);
    quietStart_->setObjectName(QStringLiteral("notify-quiet-start"));
    quietEnd_ = new QPushButton(quietTimes_);
    quietEnd_->setObjectName(QStringLiteral("notify-quiet-end"));
    // The buttons get no text here; apply() writes the start and end times on them.
    for (QPushButton *button : {quietStart_, quietEnd_}) {
        button->setProperty("variant", QStringLiteral("outlined"));
        followTheme(button, [button](const Theme &t) { button->setIcon(themeIconBesideText(QStringLiteral("schedule"), t.colors.primary)); });
        button->setIconSize(iconBesideTextSize(18));
        times->addWidget(button);
    }
    times->addStretch(1);
    column->addWidget(quietTimes_);
    whileOn_ << quiet_ << quietStart_ << quietEnd_;

    // The accounts.
    accountsSection_ = new QWidget(content);
    auto *accounts = new QVBoxLayout(accountsSection_);
    accounts->setContentsMargins(0, 12, 0, 0);
    accounts->setSpacing(6);
    accounts->addWidget(new NotifySectionHeading(QStringLiteral("alternate-email"), QStringLiteral("Hesaplar"), accountsSection_));
    // Starts out empty and is filled by applyAccounts(). As a layout of its own it lets the rows
    // be replaced while the heading above them stays.
    accountRows_ = new QVBoxLayout;
    accountRows_->setSpacing(4);
    accounts->addLayout(accountRows_);
    column->addWidget(accountsSection_);
    column->addStretch(1);

    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) { model_->setEnabled(on); });
    connect(test_, &QPushButton::clicked, this, [this] { run(model_->test()); });
    // activated comes only from the user's choice, not from setCurrentIndex(). The handlers for
    // the boxes turn the row into its item data, because a row number is not the stored value.
    connect(position_, &QComboBox::activated, this,
            [this](int index) { model_->setPosition(NotifyPosition(position_->itemData(index).toInt())); });
    connect(seconds_, &QComboBox::activated, this, [this](int index) { model_->setSeconds(seconds_->itemData(index).toInt()); });
    connect(focused_, &QCheckBox::toggled, this, [this](bool on) { model_->setShowWhenFocused(on); });
    connect(sound_, &QComboBox::activated, this, [this](int index) {
        // The user's pick has already moved the box, while the model's view may still equal the
        // one last applied. Forgetting that one makes refresh() write the box again. run() does
        // not wait, so what is shown is the sound stored at this moment, even if the task is still
        // busy.
        run(model_->chooseSound(NotifySound(sound_->itemData(index).toInt())));
        // The box shows the stored sound again until a pick changes it.
        shown_.forget();
        refresh();
    });
    connect(play_, &QToolButton::clicked, this, [this] { model_->play(); });
    connect(pickFile_, &QPushButton::clicked, this, [this] { run(model_->pickCustomSound()); });
    connect(filter_, &QComboBox::activated, this, [this](int index) { model_->setFilter(NotifyFilter(filter_->itemData(index).toInt())); });
    connect(content_, &QComboBox::activated, this,
            [this](int index) { model_->setContent(NotifyContent(content_->itemData(index).toInt())); });
    connect(quiet_, &QCheckBox::toggled, this, [this](bool on) { model_->setQuietHours(on); });
    connect(quietStart_, &QPushButton::clicked, this, [this] { run(model_->pickQuietStart()); });
    connect(quietEnd_, &QPushButton::clicked, this, [this] { run(model_->pickQuietEnd()); });

    // The second way into refresh(), beside the model's own callback: changes made elsewhere in
    // the state. With the tab as context, the listener belongs to the tab.
    listenTo(state, NotifySettingsTabViewModel::kAspects, this, [this](StateAspects) { refresh(); });
    // The first fill. Until here the switches, the durations and the accounts hold no stored
    // values.
    refresh();
}

NotifySettingsTab::~NotifySettingsTab() = default;

// Takes over the task and returns without its result, so code after a call must not count on the
// task having finished.
void NotifySettingsTab::run(QCoro::Task<> task)
{
    fireAndForget(std::move(task), QStringLiteral("bildirim ayarları"));
}

void NotifySettingsTab::refresh()
{
    shown_.apply(model_->view(), [this](const NotifySettingsView &view) { apply(view); });
}

void NotifySettingsTab::apply(const NotifySettingsView &view)
{
    const NotifySettings &s = view.settings;
    // Runs one setter with the widget's signals blocked. Without this, setChecked() would emit
    // toggled and the handler would send the value just read back to the model as if the user had
    // changed it.
    const auto quietly = [](QWidget *w, auto set) {
        const QSignalBlocker block(w);
        set();
    };
    quietly(enabled_, [&] { enabled_->setChecked(s.enabled); });
    // Checking one radio makes Qt uncheck the former one, whose signals are not blocked at that
    // moment. Its toggled(false) does reach the handler, which ignores it.
    for (int i = 0; i < styles_.size(); ++i)
        quietly(styles_[i], [&] { styles_[i]->setChecked(kNotifyStyles[std::size_t(i)] == s.style); });
    // A sound alone puts nothing on the screen, so there is no duration or position to choose.
    timing_->setVisible(s.style != NotifyStyle::soundOnly);
    // The position and the switch for a focused window apply to desktop alerts only; the duration
    // stays for the other visible styles too.
    const bool desktop = s.style == NotifyStyle::desktop;
    positionBox_->setVisible(desktop);
    focused_->setVisible(desktop);
    focusedNote_->setVisible(desktop);
    quietly(position_, [&] { position_->setCurrentIndex(position_->findData(int(s.position))); });
    quietly(seconds_, [&] {
        // The rows are rebuilt only if the seconds differ in number, value or order, so an
        // ordinary refresh leaves the box's list alone. Labels are not compared: a new text for
        // the same seconds does not cause a rebuild.
        bool same = seconds_->count() == view.durations.size();
        for (int i = 0; same && i < view.durations.size(); ++i)
            same = seconds_->itemData(i).toInt() == view.durations[i].seconds;
        if (!same) {
            seconds_->clear();
            for (const NotifyDurationEntry &entry : view.durations)
                seconds_->addItem(entry.label, entry.seconds);
        }
        // duration is a row in durations, not a number of seconds, so the rows must be in place
        // before it is selected.
        seconds_->setCurrentIndex(view.duration);
    });
    quietly(focused_, [&] { focused_->setChecked(s.showWhenFocused); });
    quietly(sound_, [&] { sound_->setCurrentIndex(sound_->findData(int(view.sound))); });
    // Goes by the sound in the settings, whereas the box above shows the view's own sound value.
    customRow_->setVisible(s.sound == NotifySound::custom);
    customPath_->setText(view.customPath);
    // The label is at most 440 pixels wide and may shorten its text, so the tooltip carries the
    // path from the settings.
    customPath_->setToolTip(s.customSoundPath);
    soundError_->setText(view.soundError);
    soundError_->setVisible(!view.soundError.isEmpty());
    quietly(filter_, [&] { filter_->setCurrentIndex(filter_->findData(int(s.filter))); });
    quietly(content_, [&] { content_->setCurrentIndex(content_->findData(int(s.content))); });
    quietly(quiet_, [&] { quiet_->setChecked(s.quietHours); });
    quietTimes_->setVisible(s.quietHours);
    quietStart_->setText(view.quietStart);
    quietEnd_->setText(view.quietEnd);
    applyAccounts(view.accounts);
    // Comes after applyAccounts(), because newly made account rows start out enabled and would
    // otherwise stay usable while notifications are off.
    for (QWidget *w : std::as_const(whileOn_))
        w->setEnabled(s.enabled);
    // The account switches have a list of their own since applyAccounts() deletes and replaces
    // them; in whileOn_ their old pointers would be left dangling.
    for (QCheckBox *w : std::as_const(accountSwitches_))
        w->setEnabled(s.enabled);
}

// Rebuilds the rows only when the accounts themselves change and otherwise just sets the ticks.
void NotifySettingsTab::applyAccounts(const QList<NotifyAccountSwitch> &accounts)
{
    accountsSection_->setVisible(!accounts.isEmpty());
    // Compares id, address and colour by position, so an added, removed or reordered account
    // causes a rebuild. The on state is left out on purpose: ticking a row can lead back here
    // while that row is still emitting toggled, and a rebuild would then delete it in the middle
    // of its own signal.
    bool same = accounts.size() == accountsShown_.size();
    for (int i = 0; same && i < accounts.size(); ++i)
        same = accounts[i].id == accountsShown_[i].id && accounts[i].email == accountsShown_[i].email
            && accounts[i].color == accountsShown_[i].color;
    if (!same) {
        // Deleting a row also takes it out of its layout. The list still holds the dead pointers
        // afterwards, so it has to be cleared before the new rows go in.
        qDeleteAll(accountSwitches_);
        accountSwitches_.clear();
        for (const NotifyAccountSwitch &account : accounts) {
            auto *row = new QCheckBox(account.email, accountsSection_);
            row->setObjectName(QStringLiteral("notify-account:") + account.email);
            row->setAccessibleName(account.email);
            row->setIcon(accountDotIcon(account.color));
            // The handler outlives this loop, so it captures a copy of the id and not the
            // reference to the account.
            const qint64 id = account.id;
            connect(row, &QCheckBox::toggled, this, [this, id](bool on) { model_->setAccountNotified(id, on); });
            accountRows_->addWidget(row);
            accountSwitches_.append(row);
        }
    }
    // Stored even without a rebuild, so it matches the accounts last given, on states included.
    accountsShown_ = accounts;
    // The switches now match accounts in number and order, either just rebuilt or found equal
    // above, so one index serves both lists.
    for (int i = 0; i < accounts.size(); ++i) {
        const QSignalBlocker block(accountSwitches_[i]);
        accountSwitches_[i]->setChecked(accounts[i].on);
    }
}

// Uses the window's notifier if there is one; otherwise the tab gets one that lives exactly as
// long as the tab does.
QWidget *makeNotifySettingsTab(const SettingsEnvironment &env, QWidget *parent)
{
    NotifySettingsTabParts parts;
    parts.notifier = env.window.notifier;
    std::unique_ptr<MailNotifier> own;
    if (!parts.notifier) {
        // Outside the main window (no alert layer): a notifier of the tab's own over the same setting.
        own = std::make_unique<NewMailNotifier>(env.state);
        parts.notifier = own.get();
    }
    // The parts carry only a plain pointer to a notifier made here. Until the tab exists, own
    // still holds it and would delete it if the constructor threw.
    auto *tab = new NotifySettingsTab(env.state, env.services, std::move(parts), parent);
    // As a child of the tab the notifier is deleted by the tab's base destructor, which runs after
    // the tab's members are destroyed, so the model goes before the notifier it was given.
    if (own)
        own->setParent(tab);
    // The parent is the owner now, so the unique_ptr must let go or the notifier would be deleted
    // on return. With the window's notifier own is empty and this does nothing.
    own.release();
    return tab;
}
