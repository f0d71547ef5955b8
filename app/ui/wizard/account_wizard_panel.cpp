/*
 * Shows the add-account wizard as a dialog in a window overlay and passes the user's input back to
 * the wizard object, which holds the state and runs the flows. A changed() signal leads through
 * follow() to showSnapshot(), which builds new step widgets when the kind of step differs and
 * otherwise updates those that exist. The build functions record their widgets in f_, and
 * applyFields(), applyProgress() and the busy lock fill them from there, so a build has to come
 * first. Typed text goes the other way: a field sends the changed value to the wizard, and the
 * next snapshot brings it back.
 */
#include "ui/wizard/account_wizard_panel.h"

#include "discovery/discovery_config.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/window_overlay.h"
#include "ui/wizard/wizard_parts.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace wizard_parts;

namespace {

// Width of a step's body in pixels. Other widths follow from it: the scroll area is 12 wider
// (572), and with the panel's side margins of 24 each that gives 620, the maximum width
// showAccountWizard() sets as this value plus 60.
constexpr int kWizardContentWidth = 560;

const ThemeType kWizardType;

// The none case leaves the switch for the return below it, so a value outside the enum also gets a
// text. With no default label, a compiler can still warn when a new Security value is not handled
// here.
QString wizardSecurityLabel(Security security)
{
    switch (security) {
    case Security::ssl: return QStringLiteral("SSL/TLS");
    case Security::starttls: return QStringLiteral("STARTTLS");
    case Security::none: break;
    }
    return QStringLiteral("Yok (önerilmez)");
}

// The step's scroll area asks for the whole height of its step at its width; the overlay's bounds
// may give it less, and then it scrolls. A change of the step's layout (a notice shown, fonts
// polished) asks again and places the overlay anew.
class WizardStepScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // Call this for each new body, after setWidget() and after its width is fixed: the filter
    // compares with widget(), and sizeHint() measures at the body's current width.
    void watch(QWidget *body)
    {
        body->installEventFilter(this);
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        // Until a body with a layout is set there is nothing to measure, so the plain scroll
        // area's hint is used.
        QWidget *body = widget();
        if (!body || !body->layout())
            return QScrollArea::sizeHint();
        QLayout *layout = body->layout();
        // Wrapped labels get taller as the width shrinks, so the height is asked for at the body's
        // real width. A layout without such items just gives its total hint.
        const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(body->width())
                                                       : layout->totalSizeHint().height();
        return {QScrollArea::sizeHint().width(), height};
    }
    // A step may be squeezed to 160 pixels and scroll from there. A shorter step keeps its own
    // height as the minimum: 120 stays 120, while 500 becomes 160.
    QSize minimumSizeHint() const override { return {QScrollArea::minimumSizeHint().width(), qMin(sizeHint().height(), 160)}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends LayoutRequest to the body when its layout was invalidated, for example by a
        // label that was shown or hidden. The comparison with widget() ignores an old body that
        // still has this filter but was already taken out.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            // The overlay may be several parents up, so the loop climbs to the nearest one.
            // Without one, as while the panel is being constructed, only the geometry is updated.
            for (QWidget *above = parentWidget(); above; above = above->parentWidget())
                if (auto *overlay = qobject_cast<WindowOverlay *>(above)) {
                    // Queued, so the overlay measures after this event is handled and not in the
                    // middle of a layout pass. The overlay is also the context object, so the call
                    // is dropped if the overlay is destroyed first.
                    QMetaObject::invokeMethod(overlay, [overlay] { overlay->refit(); }, Qt::QueuedConnection);
                    break;
                }
        }
        // The base class filters the body's events too, to keep its scroll bars in line with the
        // body's size, so the event is passed on and not consumed.
        return QScrollArea::eventFilter(watched, event);
    }
};
} // namespace

// Builds the parts that stay for the panel's whole life: the title row, the notices, the scroll
// area, the busy row and the buttons. Only the widget inside the scroll area is replaced from step
// to step. The panel refers to the wizard and does not own it.
AccountWizardPanel::AccountWizardPanel(AccountWizard &wizard, QWidget *parent) : QFrame(parent), wizard_(wizard)
{
    setObjectName(QStringLiteral("account-wizard"));
    setProperty("role", QStringLiteral("dialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    back_ = iconToolButton(QStringLiteral("account-back"), QStringLiteral("Geri"), this);
    // The icon is drawn in a theme colour, so it is set in the theme callback; set just once, it
    // would keep the old colour after a theme change.
    followTheme(back_, [this](const Theme &theme) { back_->setIcon(themeIcon(QStringLiteral("arrow-back"), theme.colors.onSurface)); });
    connect(back_, &QToolButton::clicked, this, [this] { wizard_.back(); });
    head->addWidget(back_);
    presetIcon_ = new QLabel(this);
    presetIcon_->setFixedSize(24, 24);
    head->addWidget(presetIcon_);
    title_ = textLabel(QString(), kWizardType.titleLarge, 600, this);
    title_->setObjectName(QStringLiteral("account-title"));
    head->addWidget(title_, 1);
    layout->addLayout(head);

    auto *content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(12);
    // The info notice, the busy row and the error notice lie outside the scroll area, so they stay
    // in view however far a long step is scrolled.
    info_ = new Notice(false, content);
    info_->setObjectName(QStringLiteral("account-info"));
    contentLayout->addWidget(info_);
    scroll_ = new WizardStepScroll(content);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setProperty("flat", true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The 12 pixels beyond the body's width leave room for the vertical scroll bar. The horizontal
    // bar is off, so a body wider than this area would be cut with no way to reach the rest.
    scroll_->setFixedWidth(kWizardContentWidth + 12);
    contentLayout->addWidget(scroll_, 1);
    busyRow_ = new QWidget(content);
    auto *busy = new QHBoxLayout(busyRow_);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(8);
    busySpinner_ = new BusySpinner(16, busyRow_);
    busy->addWidget(busySpinner_);
    busyText_ = textLabel(QString(), kWizardType.bodySmall, 400, busyRow_, true);
    busyText_->setObjectName(QStringLiteral("account-busy"));
    busy->addWidget(busyText_, 1);
    contentLayout->addWidget(busyRow_);
    error_ = new Notice(true, content);
    error_->setObjectName(QStringLiteral("account-error"));
    contentLayout->addWidget(error_);
    layout->addWidget(content, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = textButton(QStringLiteral("account-cancel"), QStringLiteral("Vazgeç"), QStringLiteral("text"), {}, this);
    connect(cancel_, &QPushButton::clicked, this, [this] { wizard_.cancel(); });
    actions->addWidget(cancel_);
    primary_ = new QPushButton(this);
    primary_->setObjectName(QStringLiteral("account-submit"));
    // Enter in a bound field already submits through returnPressed, so the button does not act as
    // a default button as well.
    primary_->setDefault(false);
    connect(primary_, &QPushButton::clicked, this, [this] { wizard_.submit(); });
    actions->addWidget(primary_);
    // The spinner is a child of the button but in no layout: placePrimarySpinner() positions it by
    // hand, and the event filter installed below repeats that when the button's size changes. It
    // ignores the mouse so that clicks on it reach the button.
    primarySpinner_ = new BusySpinner(16, primary_);
    primarySpinner_->setObjectName(QStringLiteral("account-submit-spinner"));
    primarySpinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    primarySpinner_->hide();
    primary_->installEventFilter(this);
    layout->addLayout(actions);

    connect(&wizard_, &AccountWizard::changed, this, [this] { follow(); });
    // Icons and colours are worked out while a snapshot is applied. A theme change leaves the
    // snapshot as it was, so the remembered one is forgotten first to have the same snapshot
    // applied again.
    followTheme(this, [this](const Theme &) {
        shown_.forget();
        follow();
    });
    // Fills the panel at once from the wizard's present state; changed() tells only of later
    // changes.
    follow();
}

// Escape arrives here from a focused child that did not use it. Returning without the base call
// leaves the event accepted, so it does not travel on to the overlay. The overlay's own Escape
// handling is turned off in showAccountWizard(), which leaves the decision to cancel().
void AccountWizardPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        wizard_.cancel();
        return;
    }
    QFrame::keyPressEvent(event);
}

// The one way from the wizard's state to the widgets. shown_ gets the current snapshot together
// with the function that applies it; code that wants the same snapshot drawn again calls forget()
// first.
void AccountWizardPanel::follow()
{
    shown_.apply(wizard_.snapshot(), [this](const WizardSnapshot &s) { showSnapshot(s); });
}

// Brings the whole panel in line with one snapshot. The order matters: the body is built before
// its fields are filled, the enabled states are set before the focus is moved, and the overlay is
// refitted last, when the contents are final.
void AccountWizardPanel::showSnapshot(const WizardSnapshot &s)
{
    // These values decide which widgets a step consists of. A change of anything else, such as a
    // typed letter or the busy flag, keeps the body, and with it the cursor and the focus. Turning
    // useAppPassword on, for example, replaces the Gmail form, while a new error text does not.
    const Structure structure{s.step, s.provider, s.useAppPassword, s.googleConfigured, s.microsoftConfigured};
    const bool rebuilt = structure_ != structure;
    if (rebuilt) {
        structure_ = structure;
        buildBody(s);
    }
    back_->setVisible(wizard_.hasBack());
    back_->setEnabled(!s.busy);
    // The provider's icon belongs to the two steps that concern one provider; a provider in the
    // snapshot has no effect on the icon in the other steps.
    const bool withIcon = s.provider && (s.step == WizardStep::form || s.step == WizardStep::servers);
    presetIcon_->setVisible(withIcon);
    if (withIcon) {
        const MailProviderPreset preset = mailProviderPreset(*s.provider);
        presetIcon_->setPixmap(themeIcon(preset.icon, preset.color).pixmap(24, 24));
    }
    title_->setText(wizard_.title());
    info_->setVisible(s.infoText && s.step != WizardStep::progress);
    info_->setText(s.infoText.value_or(QString()));
    // A flow can be busy without a text; then this row stays hidden and the spinner in the primary
    // button alone shows the work.
    busyRow_->setVisible(s.busy && s.busyText.has_value());
    busyText_->setText(s.busyText.value_or(QString()));
    error_->setVisible(s.errorText.has_value());
    error_->setText(s.errorText.value_or(QString()));

    cancel_->setVisible(s.step != WizardStep::progress);
    // While a flow runs the button is locked, except during a browser sign-in, where it is the way
    // to end the wait. So busy alone disables it, and busy with signInCancellable leaves it
    // enabled.
    cancel_->setEnabled(!s.busy || s.signInCancellable);
    primary_->setVisible(wizard_.hasPrimary());
    if (wizard_.hasPrimary()) { // hidden without one, keeping its last name
        primary_->setText(wizard_.primaryLabel());
        primary_->setAccessibleName(wizard_.primaryLabel());
    }
    primary_->setEnabled(wizard_.primaryEnabled());
    // Has to follow the lines above: it reads the button's text to choose the icon and its enabled
    // state to choose the colour.
    applyPrimary(s);

    applyFields(s);
    // Runs for each applied snapshot, so widgets of a body built during a running flow start out
    // locked too. It also has to precede focusFirst() below, since a disabled widget cannot take
    // the focus. The pointers are guarded, hence the null check.
    for (const QPointer<QWidget> &w : f_.busyDisabled)
        if (w)
            w->setEnabled(!s.busy);
    applyProgress(s);
    // A flow that ended (a question answered, a failure) gives the focus back to the step,
    // which its disabled fields had lost.
    const bool settled = wasBusy_ && !s.busy && !(body_ && body_->isAncestorOf(QApplication::focusWidget()));
    // Updated after the comparison above, which needs the value from the previous snapshot to
    // notice that a flow has just ended.
    wasBusy_ = s.busy;
    // Qt's tab chain follows the order of creation, which would put a new body's fields behind the
    // back, cancel and primary buttons made in the constructor. So the order is set again after
    // each rebuild.
    if (rebuilt)
        applyLayoutTabOrder(this);
    if (rebuilt || settled)
        focusFirst();
    // The title, the notices and the step may all have changed size. During construction through
    // showAccountWizard() the panel has no parent yet; the cast then gives null and nothing is
    // refitted.
    if (auto *overlay = qobject_cast<WindowOverlay *>(parentWidget()))
        overlay->refit();
}

// Chooses between an icon and the turning spinner on the primary button. Both take the same place,
// so the text does not jump when a flow starts or ends.
void AccountWizardPanel::applyPrimary(const WizardSnapshot &s)
{
    const Theme &theme = themeOf(this);
    // The kind of action is read from the label's ending, so a label such as "Google ile oturum
    // aç" gets the browser icon and others the check mark. If the wording in primaryLabel()
    // changes, this text has to change with it.
    const bool signIn = primary_->text().endsWith(QStringLiteral(" ile oturum aç"));
    const QColor ink = primary_->isEnabled() ? theme.colors.onPrimary : theme.colors.onSurfaceVariant;
    if (!s.busy || !wizard_.hasPrimary()) {
        primarySpinner_->hide();
        primary_->setIcon(themeIcon(signIn ? QStringLiteral("open-in-browser") : QStringLiteral("check"), ink));
        return;
    }
    // An empty icon keeps the text where it stands; the spinner turns in the icon's place.
    QPixmap blank(primary_->iconSize() * primary_->devicePixelRatioF());
    // The pixmap was made in device pixels. With an icon size of 16 and a ratio of 1.5 it is 24
    // pixels wide, and setting the ratio makes it count as 16 again, so it takes just the space of
    // a real icon.
    blank.setDevicePixelRatio(primary_->devicePixelRatioF());
    // A new pixmap's contents are undefined until it is filled.
    blank.fill(Qt::transparent);
    primary_->setIcon(QIcon(blank));
    // Placed here as well as on a resize, because a new label can move the icon's place while the
    // button keeps its size.
    placePrimarySpinner();
    primarySpinner_->show();
    primarySpinner_->raise();
}

// Works out where the style draws the icon when icon and text are centred together. With the
// contents centred at x = 100, an icon of 16, the gap of 4 and a text of 80, the group is 100 wide
// and starts at 50; a spinner 16 wide then lands at x = 50. The difference of the two widths,
// halved, centres a spinner of another size on the icon.
void AccountWizardPanel::placePrimarySpinner()
{
    QStyleOptionButton option;
    option.initFrom(primary_);
    option.text = primary_->text();
    option.iconSize = primary_->iconSize();
    const QRect contents = primary_->style()->subElementRect(QStyle::SE_PushButtonContents, &option, primary_);
    // Stands for the gap between icon and text. If the style draws another gap, the spinner sits
    // beside the icon's place by half the difference.
    const int spacing = 4;
    const int width = option.iconSize.width() + spacing + primary_->fontMetrics().horizontalAdvance(option.text);
    const QSize spin = primarySpinner_->sizeHint();
    primarySpinner_->move(contents.center().x() - width / 2 + (option.iconSize.width() - spin.width()) / 2,
                          contents.center().y() - spin.height() / 2 + 1);
}

bool AccountWizardPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The spinner is in no layout, so it has to be moved when the button gets a new size, for
    // example on the first layout after its label changed. The event itself still goes on to the
    // button.
    if (watched == primary_ && event->type() == QEvent::Resize)
        placePrimarySpinner();
    return QFrame::eventFilter(watched, event);
}

// The first bound field comes first, then a usable primary button, then the body. The body is the
// last resort for steps without fields: it keeps the focus inside the panel, so that Escape still
// reaches keyPressEvent(). isVisible() is false until the window is shown, which is why
// showAccountWizard() calls this again after opening the overlay.
void AccountWizardPanel::focusFirst()
{
    if (f_.focus)
        f_.focus->setFocus(Qt::OtherFocusReason);
    else if (primary_->isVisible() && primary_->isEnabled())
        primary_->setFocus(Qt::OtherFocusReason);
    else if (body_)
        body_->setFocus(Qt::OtherFocusReason);
}

void AccountWizardPanel::applyFields(const WizardSnapshot &s)
{
    // The text is set only when it differs. A typed letter comes back here through setFields() and
    // changed(), and an unconditional setText() would move the cursor to the end in the middle of
    // a word and drop the undo history. setText() does not emit textEdited, so filling a field
    // does not report back to the wizard.
    for (const auto &[field, member] : f_.texts) {
        if (field && field->text() != s.fields.*member)
            field->setText(s.fields.*member);
    }
    for (const QPointer<QLineEdit> &field : f_.passwords) {
        if (field)
            field->setEchoMode(s.showPassword ? QLineEdit::Normal : QLineEdit::Password);
    }
    const Theme &theme = themeOf(this);
    // The eye shows what a click would do, not the present state: with the password visible it
    // offers to hide it. The accessible name changes along with the tooltip.
    for (const QPointer<QToolButton> &eye : f_.eyes) {
        if (!eye)
            continue;
        const QString tip = s.showPassword ? QStringLiteral("Şifreyi gizle") : QStringLiteral("Şifreyi göster");
        eye->setToolTip(tip);
        eye->setAccessibleName(tip);
        eye->setIcon(themeIcon(s.showPassword ? QStringLiteral("visibility-off") : QStringLiteral("visibility"),
                               theme.colors.onSurfaceVariant));
    }
    // A differing value makes the box emit toggled, which calls setKeepSession(). The value sent
    // is the one the snapshot already holds, so nothing new reaches the wizard.
    if (f_.keepSession)
        f_.keepSession->setChecked(s.keepSession);
    // The boxes exist only in the servers step and are null elsewhere. The search is by the int
    // stored as item data in buildServers(), so both places have to use the same conversion.
    // Setting the index does not emit activated, so it is not taken for a choice of the user.
    const auto setSecurity = [](QComboBox *box, Security security) {
        if (box)
            box->setCurrentIndex(box->findData(int(security)));
    };
    setSecurity(f_.imapSecurity, s.imapSecurity);
    setSecurity(f_.smtpSecurity, s.smtpSecurity);
    if (f_.serverLabel) {
        // The label's parent is the row it shares with the info icon; hiding the row hides the
        // icon too and leaves no gap.
        f_.serverLabel->parentWidget()->setVisible(s.serverLabel.has_value());
        f_.serverLabel->setText(QStringLiteral("Ayarlar: ") + s.serverLabel.value_or(QString()));
    }
}

// Draws the list of connection steps and the finished line. In the other steps f_.steps is empty
// and f_.ready is null, so the call does nothing there.
void AccountWizardPanel::applyProgress(const WizardSnapshot &s)
{
    const Theme &theme = themeOf(this);
    for (int i = 0; i < f_.steps.size(); ++i) {
        const auto &[mark, spinner, label] = f_.steps[i];
        if (!mark || !spinner || !label)
            continue;
        // Row i belongs to entry i of kConnectSteps because buildProgress() adds the rows in that
        // order. Another order there would mark the wrong rows.
        const ConnectStep step = kConnectSteps[std::size_t(i)];
        const bool done = s.doneSteps.contains(step);
        // Done wins over current: a step listed in doneSteps shows its check mark even while
        // currentStep still names it.
        const bool current = !done && s.currentStep == step;
        spinner->setVisible(current);
        mark->setVisible(!current);
        if (done) {
            // The last step is ticked in green, lighter on a dark theme, to set it apart from the
            // steps before it, which use the theme's primary colour.
            const QColor color = step != ConnectStep::ready ? theme.colors.primary
                                 : theme.dark()             ? QColor(QRgb(0xFF4ADE80))
                                                            : QColor(QRgb(0xFF15803D));
            mark->setPixmap(themeIcon(QStringLiteral("check-circle"), color).pixmap(22, 22));
        } else {
            mark->setPixmap(themeIcon(QStringLiteral("radio-unchecked"), theme.colors.outline).pixmap(22, 22));
        }
        label->setFont(Theme::font(kWizardType.bodyMedium, current ? 600 : 400));
        setStyleProperty(label, "step", done ? QStringLiteral("done") : current ? QStringLiteral("current") : QStringLiteral("waiting"));
    }
    if (f_.ready) {
        f_.ready->setVisible(!s.readyAddress.isEmpty());
        f_.ready->setText(s.readyAddress + QStringLiteral(" eklendi. Gelen kutusu açılıyor…"));
    }
}

// ---- the step views

void AccountWizardPanel::buildBody(const WizardSnapshot &s)
{
    // Emptied before anything is built: the old entries point into the body about to go, and with
    // the focus entry cleared the first field bound below becomes the one to focus.
    f_ = Fields{};
    // Created without a parent, as setWidget() takes it over further down. The build functions use
    // body_ as the parent of their widgets, so it has to be set before they run.
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("account-step"));
    auto *layout = new QVBoxLayout(body_);
    // The right margin keeps the contents clear of the scroll bar's side. It counts within the
    // fixed width, so 560 leaves 548 pixels for the fields.
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(8);
    switch (s.step) {
    case WizardStep::start: buildStart(s, layout); break;
    case WizardStep::providers: buildProviders(s, layout); break;
    case WizardStep::form: buildForm(s, layout); break;
    case WizardStep::servers: buildServers(layout); break;
    case WizardStep::progress: buildProgress(layout); break;
    }
    // Takes up spare height, so a short step stays at the top and its rows are not spread out.
    layout->addStretch(1);
    // The old body goes later: the change may come from inside one of its fields' signals.
    if (QWidget *old = scroll_->widget()) {
        // Hiding a focused widget would make Qt pass the focus to some other widget in the tab
        // chain. The panel holds it in between, until showSnapshot() calls focusFirst() for the
        // new step.
        if (old->isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
        releaseFocusRing(old);
        // The old body is taken out first because setWidget() deletes the widget it replaces at
        // once, and a signal of one of its fields may still be running.
        scroll_->takeWidget();
        old->hide();
        // takeWidget() leaves the body without an owner. With the panel as its parent it is
        // deleted even if the panel goes before the deferred deletion runs.
        old->setParent(this);
        old->deleteLater();
    }
    scroll_->setWidget(body_);
    // The width is fixed before watch(), as the scroll area's height is computed from the body's
    // width.
    body_->setFixedWidth(kWizardContentWidth);
    // The constructor creates scroll_ as this type, so the cast holds. The class has no Q_OBJECT
    // macro, so qobject_cast could not tell it from a plain QScrollArea.
    static_cast<WizardStepScroll *>(scroll_)->watch(body_);
}

// Ties a line edit to one text of the wizard in both directions: the entry in f_.texts lets
// applyFields() write it, and textEdited reports what the user types. The field also submits on
// Enter, is locked while busy, and takes the step's initial focus if it is the first one bound.
// The order of the calls in a build function therefore decides the focus.
void AccountWizardPanel::bindField(QLineEdit *field, QString WizardFields::*member)
{
    f_.texts << std::make_pair(QPointer<QLineEdit>(field), member);
    connect(field, &QLineEdit::textEdited, this, [this, member](const QString &text) {
        // Starts from a copy of the wizard's current texts and replaces one member, since
        // setFields() takes the whole set. Building it from this step's fields alone would clear
        // the texts that belong to other steps.
        WizardFields fields = wizard_.snapshot().fields;
        fields.*member = text;
        wizard_.setFields(fields);
    });
    connect(field, &QLineEdit::returnPressed, this, [this] { wizard_.submit(); });
    f_.busyDisabled << field;
    if (!f_.focus)
        f_.focus = field;
}

QLineEdit *AccountWizardPanel::emailField(QVBoxLayout *layout, const QString &label, const QString &key)
{
    QLineEdit *field = labelledField(layout, label, QStringLiteral("alternate-email"), key, body_);
    field->setPlaceholderText(QStringLiteral("ad.soyad@sirketiniz.com.tr"));
    // The hints keep input methods from capitalising or completing an address.
    field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    bindField(field, &WizardFields::email);
    return field;
}

// Adds the password field with a button at its end that shows or hides the text. Both are recorded
// in f_, so one showPassword flag drives the echo mode and the eye's icon together.
QLineEdit *AccountWizardPanel::passwordField(QVBoxLayout *layout, const QString &label)
{
    QLineEdit *field = labelledField(layout, label, QStringLiteral("lock"), QStringLiteral("account-password"), body_);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    bindField(field, &WizardFields::password);
    f_.passwords << field;
    auto *eye = new QToolButton(field);
    eye->setObjectName(QStringLiteral("account-password-eye"));
    // The button lies inside the line edit, whose text cursor it would otherwise inherit.
    eye->setCursor(Qt::ArrowCursor);
    // Reachable with Tab, but a click does not take the focus away from the password being typed.
    eye->setFocusPolicy(Qt::TabFocus);
    QAction *trailing = field->addAction(QIcon(), QLineEdit::TrailingPosition);
    trailing->setVisible(false); // room for the eye at the end of the text
    // A layout on the line edit itself keeps the button at the right end, 6 pixels from the edge,
    // whatever the field's width.
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 6, 0);
    row->addStretch(1);
    row->addWidget(eye);
    // Flips the value in the wizard, not in the widget; the field and the eye change when the new
    // snapshot is applied.
    connect(eye, &QToolButton::clicked, this, [this] { wizard_.setShowPassword(!wizard_.snapshot().showPassword); });
    f_.eyes << eye;
    f_.busyDisabled << eye;
    return field;
}

QLineEdit *AccountWizardPanel::nameField(QVBoxLayout *layout)
{
    QLineEdit *field =
        labelledField(layout, QStringLiteral("Görünen ad (isteğe bağlı)"), QStringLiteral("badge"), QStringLiteral("account-name"), body_);
    bindField(field, &WizardFields::name);
    return field;
}

// The first step takes the address and password for a Tolvi Mail account directly, with no choice
// of provider. The chips below lead to the other kinds of account. The email field is bound first
// and so gets the focus.
void AccountWizardPanel::buildStart(const WizardSnapshot &s, QVBoxLayout *layout)
{
    layout->addWidget(textLabel(QStringLiteral("Firmanızın Tolvi Mail adresini ve şifrenizi girin. Sunucu ayarı yapmanız gerekmez."),
                                kWizardType.bodyMedium, 400, body_));
    layout->addSpacing(4);
    emailField(layout, QStringLiteral("E-posta adresi"));
    passwordField(layout, QStringLiteral("Şifre"));

    auto *keep = new QCheckBox(QStringLiteral("Oturumu bu bilgisayarda açık tut"), body_);
    keep->setObjectName(QStringLiteral("account-keep-session"));
    connect(keep, &QCheckBox::toggled, this, [this](bool on) { wizard_.setKeepSession(on); });
    f_.keepSession = keep;
    f_.busyDisabled << keep;
    layout->addWidget(keep);
    // Only the service route keeps no password here; the other routes keep it in the keychain.
    auto *keepNote = textLabel(QStringLiteral("Kapalıysa uygulama her açıldığında şifre sorulur. Tolvi Mail hesaplarında "
                                              "şifreniz hiçbir zaman bilgisayara kaydedilmez; diğer hesapların şifresi bu "
                                              "bilgisayarın anahtar zincirinde saklanır."),
                               kWizardType.labelMedium, 400, body_, true);
    keepNote->setContentsMargins(26, 0, 0, 0);
    layout->addWidget(keepNote);

    layout->addSpacing(8);
    auto *divider = new QFrame(body_);
    divider->setProperty("role", QStringLiteral("divider"));
    layout->addWidget(divider);
    layout->addSpacing(4);
    layout->addWidget(textLabel(QStringLiteral("Başka bir hesap mı?"), kWizardType.labelMedium, 400, body_, true));
    auto *chips = new QWidget(body_);
    auto *flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const MailProvider provider : {MailProvider::gmail, MailProvider::outlook, MailProvider::yandex, MailProvider::imap}) {
        // Without a configured Microsoft sign-in the Outlook chip is marked as coming soon but
        // stays clickable; the Outlook form then explains this and offers the import.
        const bool soon = provider == MailProvider::outlook && !s.microsoftConfigured;
        const MailProviderPreset preset = mailProviderPreset(provider);
        QAbstractButton *chip = chipButton(QStringLiteral("chip-") + preset.key, preset.label, provider,
                                           soon ? QStringLiteral("soon-outlook") : QString(), chips);
        connect(chip, &QAbstractButton::clicked, this, [this, provider] { wizard_.openProvider(provider); });
        f_.busyDisabled << chip;
        flow->addWidget(chip);
    }
    QAbstractButton *all = chipButton(QStringLiteral("chip-all"), QStringLiteral("Tüm hesap türleri"), std::nullopt, QString(), chips);
    connect(all, &QAbstractButton::clicked, this, [this] { wizard_.showProviders(); });
    f_.busyDisabled << all;
    flow->addWidget(all);
    QAbstractButton *import = chipButton(QStringLiteral("chip-import"), QStringLiteral("Outlook'tan içe aktar"), std::nullopt,
                                         QString(), chips);
    auto *importIcon = new QLabel(import);
    importIcon->setPixmap(themeIcon(QStringLiteral("inbox"), mailProviderPreset(MailProvider::outlook).color).pixmap(16, 16));
    // Relies on chipButton() giving its button a QHBoxLayout; index 0 puts the icon ahead of the
    // text. Another layout type there would make this cast invalid.
    static_cast<QHBoxLayout *>(import->layout())->insertWidget(0, importIcon);
    // True closes the wizard before the import dialog opens. The import button in the Outlook form
    // passes false, and the dialog opens over the wizard.
    connect(import, &QAbstractButton::clicked, this, [this] { wizard_.openImport(true); });
    f_.busyDisabled << import;
    flow->addWidget(import);
    layout->addWidget(chips);
}

// Offers a tile for each entry of kMailProviders, in the order of that list. The Outlook tile
// follows the same rule as its chip in buildStart(): marked when Microsoft sign-in is not
// configured, yet still clickable.
void AccountWizardPanel::buildProviders(const WizardSnapshot &s, QVBoxLayout *layout)
{
    layout->addWidget(textLabel(QStringLiteral("Hangi hesabı eklemek istiyorsunuz? Birden fazla hesap ekleyebilirsiniz; hepsi "
                                               "aynı gelen kutusunda birleşir."),
                                kWizardType.bodyMedium, 400, body_));
    auto *tiles = new QWidget(body_);
    auto *flow = new FlowLayout(tiles, 12, 12);
    flow->setContentsMargins(0, 4, 0, 0);
    for (const MailProvider provider : kMailProviders) {
        const bool soon = provider == MailProvider::outlook && !s.microsoftConfigured;
        QAbstractButton *tile = providerTile(provider, soon, tiles);
        connect(tile, &QAbstractButton::clicked, this, [this, provider] { wizard_.openProvider(provider); });
        f_.busyDisabled << tile;
        flow->addWidget(tile);
    }
    layout->addWidget(tiles);
}

void AccountWizardPanel::buildForm(const WizardSnapshot &s, QVBoxLayout *layout)
{
    // A form without a chosen provider is treated as plain IMAP, so the switch below always has a
    // case to build.
    const MailProvider provider = s.provider.value_or(MailProvider::imap);
    const MailProviderPreset preset = mailProviderPreset(provider);
    const QString password = AccountWizard::passwordLabel(provider);
    const QString keychain = QStringLiteral("Şifre bu bilgisayarın anahtar zincirinde saklanır.");
    switch (provider) {
    case MailProvider::gmail: {
        // The two modes are a choice only when Google sign-in is configured. Otherwise the switch
        // is left out, and useAppPassword alone decides which of the two forms below is shown.
        if (s.googleConfigured) {
            auto *modes = new QWidget(body_);
            auto *row = new QHBoxLayout(modes);
            row->setContentsMargins(0, 0, 0, 4);
            row->setSpacing(0);
            auto *group = new QButtonGroup(modes);
            const auto part = [&](const QString &text, const QString &icon, const QString &key, bool appPassword) {
                QPushButton *b = textButton(key, text, QStringLiteral("segment"), icon, modes);
                b->setCheckable(true);
                // The checked part comes from the snapshot, so after the rebuild that a switch
                // causes, the new buttons show the chosen mode.
                b->setChecked(s.useAppPassword == appPassword);
                group->addButton(b);
                // The click changes useAppPassword, which is part of the structure, so the body
                // holding this very button is replaced while its signal is still being handled.
                // buildBody() allows for that by deleting the old body later.
                connect(b, &QPushButton::clicked, this, [this, appPassword] { wizard_.setUseAppPassword(appPassword); });
                f_.busyDisabled << b;
                row->addWidget(b, 1);
            };
            part(QStringLiteral("Google ile oturum aç"), QStringLiteral("login"), QStringLiteral("gmail-mode-oauth"), false);
            part(QStringLiteral("Uygulama şifresi"), QStringLiteral("key"), QStringLiteral("gmail-mode-apppw"), true);
            layout->addWidget(modes);
        }
        if (s.useAppPassword) {
            buildGmailGuide(layout);
            emailField(layout, QStringLiteral("E-posta adresi"));
            passwordField(layout, password);
            nameField(layout);
            auto *paste = textButton(QStringLiteral("gmail-paste"), QStringLiteral("Panodan yapıştır"), QStringLiteral("text"), QStringLiteral("paste"), body_);
            connect(paste, &QPushButton::clicked, this, [this] {
                // Spaces and line breaks around the copied text are cut off, those inside are
                // kept: "abcd efgh ijkl mnop" goes to the wizard with all its 19 characters. An
                // empty clipboard, or one without text, leaves the typed password as it is.
                const QString text = QApplication::clipboard()->text().trimmed();
                if (text.isEmpty())
                    return;
                WizardFields fields = wizard_.snapshot().fields;
                fields.password = text;
                // The text goes to the wizard and not straight into the field; applyFields() then
                // shows it like any other change.
                wizard_.setFields(fields);
            });
            f_.busyDisabled << paste;
            auto *row = new QHBoxLayout;
            row->addWidget(paste);
            row->addStretch(1);
            layout->addLayout(row);
            layout->addWidget(textLabel(keychain, kWizardType.labelMedium, 400, body_, true));
        } else {
            layout->addWidget(textLabel(QStringLiteral("Google'ın kendi giriş sayfası tarayıcıda açılır; izin verdiğinizde hesap "
                                                       "bağlanır. Şifreniz Tolvi Mail'e girilmez."),
                                        kWizardType.bodyMedium, 400, body_));
            emailField(layout, QStringLiteral("Gmail adresi (isteğe bağlı)"));
        }
        break;
    }
    case MailProvider::outlook: {
        layout->addWidget(textLabel(QStringLiteral("Outlook.com, Hotmail, Live ve Microsoft 365 hesapları Microsoft ile oturum "
                                                   "açılarak bağlanır. Şifreniz Tolvi Mail'e girilmez; Microsoft'un kendi giriş "
                                                   "sayfası tarayıcıda açılır."),
                                    kWizardType.bodyMedium, 400, body_));
        emailField(layout, QStringLiteral("E-posta adresi (isteğe bağlı, giriş sayfasına yazılır)"));
        // With no sign-in available the form still leads somewhere: the notice gives the reason,
        // and the button opens the import, which brings the mail in as an archive.
        if (!s.microsoftConfigured) {
            auto *soon = new Notice(false, body_);
            soon->setObjectName(QStringLiteral("outlook-soon"));
            soon->setText(QStringLiteral("Outlook ile oturum açma bu sürümde henüz etkin değil; Microsoft'un parola ile "
                                         "bağlanmaya izin vermemesi nedeniyle başka bir yolu yok. Şimdilik Outlook'taki "
                                         "mailleri içe aktararak arşiv olarak alabilirsiniz."));
            layout->addWidget(soon);
            auto *import = textButton(QStringLiteral("outlook-import"), QStringLiteral("Outlook'tan içe aktar"), QStringLiteral("outlined"), QStringLiteral("upload-file"), body_);
            connect(import, &QPushButton::clicked, this, [this] { wizard_.openImport(false); });
            layout->addWidget(import, 0, Qt::AlignLeft);
        }
        break;
    }
    case MailProvider::yandex: {
        auto *help = new Notice(false, body_);
        help->setObjectName(QStringLiteral("apppw-help"));
        help->setText(preset.helpText.value_or(QString()));
        layout->addWidget(help);
        // The button needs an address to open, so a preset without a help page shows just the help
        // text.
        if (preset.helpUrl) {
            auto *open = textButton(QStringLiteral("apppw-page"), preset.label + QStringLiteral(" uygulama şifresi sayfasını aç"), QStringLiteral("text"), QStringLiteral("open-in-browser"), body_);
            // Kept as a local value and copied into the click handler, which runs long after the
            // preset of this function is gone.
            const QUrl url(*preset.helpUrl);
            connect(open, &QPushButton::clicked, this, [this, url] { wizard_.openPage(url); });
            auto *row = new QHBoxLayout;
            row->addWidget(open);
            row->addStretch(1);
            layout->addLayout(row);
        }
        emailField(layout, QStringLiteral("E-posta adresi"));
        passwordField(layout, password);
        nameField(layout);
        layout->addWidget(textLabel(keychain, kWizardType.labelMedium, 400, body_, true));
        break;
    }
    // Both kinds use the same form, as does a snapshot without a provider through the fallback at
    // the top.
    case MailProvider::imap:
    case MailProvider::tolvi:
        layout->addWidget(textLabel(QStringLiteral("Adresinizi ve şifrenizi girin; sunucu ayarları otomatik bulunur. Şifreniz "
                                                   "yalnız kendi sağlayıcınızın sunucusuna gönderilir."),
                                    kWizardType.bodyMedium, 400, body_));
        emailField(layout, QStringLiteral("E-posta adresi"));
        passwordField(layout, password);
        nameField(layout);
        layout->addWidget(textLabel(keychain, kWizardType.labelMedium, 400, body_, true));
        break;
    }
}

// Adds the instructions above the fields of the app-password form. It binds no field, so the email
// field that buildForm() adds afterwards still gets the focus.
void AccountWizardPanel::buildGmailGuide(QVBoxLayout *layout)
{
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *key = new QLabel(body_);
    followTheme(key, [key](const Theme &theme) { key->setPixmap(themeIcon(QStringLiteral("key"), theme.colors.primary).pixmap(20, 20)); });
    head->addWidget(key);
    head->addWidget(textLabel(QStringLiteral("Gmail'i uygulama şifresiyle ekleyin"), kWizardType.titleSmall, 700, body_), 1);
    layout->addLayout(head);
    layout->addWidget(textLabel(QStringLiteral("Gmail şifreniz Tolvi Mail'e girilmez. Google'ın bu iş için oluşturduğu 16 harflik "
                                               "ayrı bir şifre kullanılır; istediğiniz an Google hesabınızdan silerek bağlantıyı "
                                               "kesebilirsiniz."),
                                kWizardType.bodySmall, 400, body_, true));
    const QString site = QString(discovery_config::kGoogleAppPasswordPage).section(QLatin1Char('/'), 0, 2);
    auto *twoStep = textButton(QStringLiteral("gmail-2fa-link"), QStringLiteral("2 adımlı doğrulamayı aç"), QStringLiteral("outlined"), {}, body_);
    connect(twoStep, &QPushButton::clicked, this, [this, site] { wizard_.openPage(QUrl(site + QStringLiteral("/signinoptions/twosv"))); });
    auto *appPassword = textButton(QStringLiteral("gmail-apppw-link"), QStringLiteral("Google'da uygulama şifresi al"), QStringLiteral("tonal"), {}, body_);
    connect(appPassword, &QPushButton::clicked, this, [this, site] { wizard_.openPage(QUrl(site + QStringLiteral("/apppasswords"))); });
    layout->addWidget(stepCard(1, QStringLiteral("2 adımlı doğrulama açık olmalı"),
                               QStringLiteral("Google, 2 adımlı doğrulaması kapalı hesaplara uygulama şifresi vermez. Zaten açıksa "
                                              "bu adımı atlayın."),
                               twoStep, body_));
    layout->addWidget(stepCard(2, QStringLiteral("Uygulama şifresi oluşturun"),
                               QStringLiteral("Açılan sayfada uygulama adı olarak \"Tolvi Mail\" yazıp Oluştur'a basın. Google, "
                                              "4'erli gruplar halinde 16 harf gösterir (örnek: abcd efgh ijkl mnop)."),
                               appPassword, body_));
    // The last card has no button, since its step is done in the fields right below the guide.
    layout->addWidget(stepCard(3, QStringLiteral("Şifreyi aşağıya yapıştırın"),
                               QStringLiteral("Gmail adresinizi ve Google'ın gösterdiği 16 harfi girin. Boşluklar önemli değil, "
                                              "kendiliğinden temizlenir."),
                               nullptr, body_));
    auto *note = new Notice(false, body_);
    note->setText(QStringLiteral("Sayfa açılmıyor ya da \"Bu ayar hesabınız için kullanılamıyor\" diyorsa: 2 adımlı doğrulama "
                                 "kapalıdır ya da Google Workspace yöneticiniz uygulama şifrelerini kapatmıştır; yöneticinize "
                                 "başvurun."));
    layout->addWidget(note);
    layout->addSpacing(4);
}

// Lets the user see and correct the server settings. The username is bound first and gets the
// focus; after it come one row for incoming and one for outgoing mail, made by the same lambda.
void AccountWizardPanel::buildServers(QVBoxLayout *layout)
{
    auto *labelRow = new QWidget(body_);
    auto *row = new QHBoxLayout(labelRow);
    row->setContentsMargins(0, 0, 0, 4);
    row->setSpacing(6);
    auto *icon = new QLabel(labelRow);
    followTheme(icon, [icon](const Theme &theme) { icon->setPixmap(themeIcon(QStringLiteral("info"), theme.colors.primary).pixmap(16, 16)); });
    row->addWidget(icon, 0, Qt::AlignTop);
    // Has to stay a direct child of labelRow: applyFields() shows and hides the row through the
    // label's parentWidget().
    f_.serverLabel = textLabel(QString(), kWizardType.bodySmall, 400, labelRow, true);
    f_.serverLabel->setObjectName(QStringLiteral("account-server-label"));
    row->addWidget(f_.serverLabel, 1);
    layout->addWidget(labelRow);

    bindField(labelledField(layout, QStringLiteral("Kullanıcı adı"), QStringLiteral("person"), QStringLiteral("account-username"), body_),
              &WizardFields::username);
    // Builds one row of host, port and security. The member pointers say which texts the two
    // fields edit, and the imap flag picks the setter and the entry in f_ for the security box.
    // Swapping these between the two calls would write one server's values into the other.
    const auto serverRow = [&](const QString &heading, const QString &key, QString WizardFields::*host,
                               QString WizardFields::*port, bool imap) {
        layout->addSpacing(4);
        layout->addWidget(textLabel(heading, kWizardType.titleSmall, 600, body_));
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        // A width of 0 means that the column takes the remaining space. With 548 pixels for the
        // contents, 80 for the port, 130 for the security and two gaps of 8, the host field gets
        // 322.
        const auto column = [&](const QString &caption, QWidget *w, int width) {
            auto *c = new QVBoxLayout;
            c->setSpacing(4);
            auto *l = textLabel(caption, kWizardType.labelMedium, 600, body_, true);
            l->setBuddy(w);
            c->addWidget(l);
            c->addWidget(w);
            c->addStretch(1);
            if (width)
                w->setFixedWidth(width);
            line->addLayout(c, width ? 0 : 1);
        };
        auto *hostField = new QLineEdit(body_);
        hostField->setObjectName(key + QStringLiteral("-host"));
        hostField->setAccessibleName(heading + QStringLiteral(" sunucu"));
        bindField(hostField, host);
        column(QStringLiteral("Sunucu"), hostField, 0);
        auto *portField = new QLineEdit(body_);
        portField->setObjectName(key + QStringLiteral("-port"));
        portField->setAccessibleName(heading + QStringLiteral(" port"));
        bindField(portField, port);
        column(QStringLiteral("Port"), portField, 80);
        auto *security = new QComboBox(body_);
        security->setObjectName(key + QStringLiteral("-security"));
        security->setAccessibleName(heading + QStringLiteral(" güvenlik"));
        for (const Security value : kSecurities)
            security->addItem(wizardSecurityLabel(value), int(value));
        security->setFixedHeight(hostField->sizeHint().height());
        // activated is emitted for a choice by the user, not for setCurrentIndex(), so settings
        // filled in by the wizard are not reported back as the user's edits.
        connect(security, &QComboBox::activated, this, [this, security, imap](int index) {
            const Security value = Security(security->itemData(index).toInt());
            if (imap)
                wizard_.setImapSecurity(value);
            else
                wizard_.setSmtpSecurity(value);
        });
        // The line edits are added to this list by bindField(); the box is not bound through it
        // and has to be added here to be locked while a flow runs.
        f_.busyDisabled << security;
        column(QStringLiteral("Güvenlik"), security, 130);
        (imap ? f_.imapSecurity : f_.smtpSecurity) = security;
        layout->addLayout(line);
    };
    serverRow(QStringLiteral("Gelen (IMAP)"), QStringLiteral("imap"), &WizardFields::imapHost, &WizardFields::imapPort, true);
    serverRow(QStringLiteral("Giden (SMTP)"), QStringLiteral("smtp"), &WizardFields::smtpHost, &WizardFields::smtpPort, false);
    layout->addSpacing(4);
    layout->addWidget(textLabel(QStringLiteral("Bağlantılar her zaman sertifika doğrulamasıyla kurulur; geçersiz sertifika kabul "
                                               "edilmez."),
                                kWizardType.labelMedium, 400, body_, true));
}

// Makes one row per connection step, all in the waiting look; applyProgress() sets the state
// afterwards. No field is bound here, so focusFirst() goes on to the primary button or the body.
void AccountWizardPanel::buildProgress(QVBoxLayout *layout)
{
    layout->setSpacing(10);
    for (const ConnectStep step : kConnectSteps) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *mark = new QLabel(body_);
        mark->setFixedSize(22, 22);
        // The mark and the spinner share the row, and applyProgress() shows one of them at a time.
        // Both are made for a size of 22, so the label keeps its place when they change over.
        auto *spinner = new BusySpinner(22, body_);
        auto *label = textLabel(connectStepLabel(step), kWizardType.bodyMedium, 400, body_);
        label->setObjectName(QStringLiteral("account-step-") + QString::number(int(step)));
        row->addWidget(mark);
        row->addWidget(spinner);
        row->addWidget(label, 1);
        layout->addLayout(row);
        // The order of the rows and of the three parts matters: applyProgress() matches rows to
        // kConnectSteps by index and unpacks them as mark, spinner and label.
        f_.steps << std::make_tuple(QPointer<QLabel>(mark), QPointer<BusySpinner>(spinner), QPointer<QLabel>(label));
    }
    layout->addSpacing(6);
    f_.ready = textLabel(QString(), kWizardType.bodyMedium, 600, body_);
    f_.ready->setObjectName(QStringLiteral("account-ready"));
    QSizePolicy keepRoom = f_.ready->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true); // the finished line appears without a scroll bar
    f_.ready->setSizePolicy(keepRoom);
    layout->addWidget(f_.ready);
}

// ---- the awaited call

QCoro::Task<> showAccountWizard(QWidget *context, AppState &state, WindowServices &services, WizardEnvironment environment)
{
    // Without a widget to lie over there is no overlay to open, so the task ends at once and no
    // wizard is created.
    if (!context)
        co_return;
    OverlayOptions options;
    options.closeOnOutsideClick = false;
    options.closeOnEscape = false; // Esc is "Vazgeç", which a running flow disables
    auto *overlay = new WindowOverlay(context, options);
    // The wizard is a child of the overlay, so it needs no deletion of its own and goes when the
    // overlay does.
    auto *wizard = new AccountWizard(state, services, std::move(environment), overlay);
    auto *panel = new AccountWizardPanel(*wizard);
    // The wizard knows nothing of the overlay; its signal is what ends it. Without this connection
    // the overlay would stay open after the wizard is done.
    QObject::connect(wizard, &AccountWizard::closeRequested, overlay, [overlay] { overlay->done(0); });
    // The width is the panel at full size: 572 for the scroll area and 24 for each side margin
    // make 620. A step taller than the height allows scrolls inside its area.
    overlay->setMaximumContentSize(QSize(kWizardContentWidth + 60, 760));
    overlay->setContent(panel);
    // The overlay is opened here and awaited further down, which leaves a moment between the two
    // to set the focus. Awaiting at once would put off focusFirst() until the wizard had closed.
    auto waiting = overlay->open();
    panel->focusFirst();
    // Tasks can be moved but not copied, hence the move. The caller's own wait ends when the
    // overlay's task does.
    co_await std::move(waiting);
}
