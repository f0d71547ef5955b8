/*
 * Builds the settings window: a searchable navigation on the left and one section at a time in a
 * scroll area on the right. The view model holds the chosen index and the search matches; its
 * signals run showSection() and showMatches(), so clicks and typing reach the widgets through the
 * model. Sections are made by a table of factories when shown and deleted when left, so they keep
 * no widget state between visits. showSettingsDialog() puts the dialog into an overlay, and the
 * dialog filters events of the overlay's parent to follow its size.
 */
#include "ui/settings/settings_dialog.h"

#include "ui/settings/settings_sections.h"
#include "ui/settings/settings_update_check.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/keyboard_focus.h"
#include "ui/widgets/window_overlay.h"
#include "ui/wizard/wizard_parts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using SectionFactory = QWidget *(*)(const SettingsEnvironment &, QWidget *);

// In the order of the navigation.
constexpr SectionFactory kSectionFactories[SettingsDialogViewModel::kSectionCount] = {
    makeAccountsTab, makeSignaturesTab, makeAiTab, makeNotifySettingsTab, makeRulesTab, makeGeneralTab, makeShortcutsTab,
};

QFrame *settingsDivider(const QString &key, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(key);
    line->setProperty("role", QStringLiteral("divider"));
    return line;
}

} // namespace

SettingsDialog::SettingsDialog(AppState &state, WindowServices &services, int tab, SettingsWindowParts window, QWidget *parent)
    : QFrame(parent), state_(state), services_(services), window_(window), model_(tab, this)
{
    setObjectName(QStringLiteral("settings-dialog"));
    setProperty("role", QStringLiteral("dialog"));
    setAccessibleName(QStringLiteral("Ayarlar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 14, 14, 14);
    header->setSpacing(12);
    QLabel *title = wizard_parts::textLabel(QStringLiteral("Ayarlar"), ThemeMetrics().type.titleLarge, 600, this);
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(new SettingsUpdateCheck(window_.updates, services, this));
    QToolButton *close = iconToolButton(QStringLiteral("settings-close"), QStringLiteral("Kapat"), this);
    followTheme(close, [close](const Theme &t) { close->setIcon(themeIcon(QStringLiteral("close"), t.colors.onSurfaceVariant)); });
    connect(close, &QToolButton::clicked, this, &SettingsDialog::closeRequested);
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(settingsDivider(QStringLiteral("settings-header-divider"), this));

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The navigation is built before the first showSection() below, which checks its entries and
    // would otherwise find none.
    body->addWidget(buildNavigation());
    auto *split = new QFrame(this);
    split->setObjectName(QStringLiteral("settings-split"));
    split->setProperty("role", QStringLiteral("settings-split"));
    split->setFixedWidth(1);
    body->addWidget(split);
    content_ = new QScrollArea(this);
    content_->setObjectName(QStringLiteral("settings-content"));
    content_->setProperty("flat", true);
    content_->setWidgetResizable(true);
    content_->setFrameShape(QFrame::NoFrame);
    content_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own: Tab goes from the navigation into the section, which the area
    // scrolls into view.
    content_->setFocusPolicy(Qt::NoFocus);
    body->addWidget(content_, 1);
    layout->addLayout(body, 1);

    connect(&model_, &SettingsDialogViewModel::indexChanged, this, &SettingsDialog::showSection);
    connect(&model_, &SettingsDialogViewModel::matchesChanged, this, &SettingsDialog::showMatches);
    // The model got its starting tab before the signals were connected, so the first state is
    // shown by hand.
    showMatches();
    showSection(model_.index());
}

QWidget *SettingsDialog::buildNavigation()
{
    navigation_ = new QWidget(this);
    navigation_->setObjectName(QStringLiteral("settings-nav"));
    auto *column = new QVBoxLayout(navigation_);
    column->setContentsMargins(12, 14, 12, 14);
    column->setSpacing(2);
    search_ = new QLineEdit(navigation_);
    search_->setObjectName(QStringLiteral("settings-search"));
    search_->setAccessibleName(QStringLiteral("Ayarlarda ara"));
    search_->setPlaceholderText(QStringLiteral("Ayarlarda ara…"));
    search_->setClearButtonEnabled(true);
    // The icon is left empty here and set by the theme callback below, together with that of the
    // clear action.
    QAction *magnifier = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    // Qt's own clear action, drawn with the theme's icon.
    auto *clear = search_->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
    followTheme(search_, [magnifier, clear](const Theme &t) {
        magnifier->setIcon(themeIcon(QStringLiteral("search"), t.colors.onSurfaceVariant));
        if (clear)
            clear->setIcon(themeIcon(QStringLiteral("close"), t.colors.onSurfaceVariant));
    });
    connect(search_, &QLineEdit::textChanged, &model_, &SettingsDialogViewModel::setSearch);
    search_->installEventFilter(this);
    // Focus given to the dialog as a whole lands in the search field.
    setFocusProxy(search_);
    column->addWidget(search_);
    column->addSpacing(10);
    const QList<SettingsSectionEntry> &sections = SettingsDialogViewModel::sections();
    for (int i = 0; i < sections.size(); ++i) {
        auto *entry = new QToolButton(navigation_);
        entry->setObjectName(QStringLiteral("settings-nav-") + QString::number(i));
        entry->setProperty("role", QStringLiteral("settings-nav"));
        entry->setText(sections.at(i).title);
        entry->setAccessibleName(sections.at(i).title);
        entry->setCheckable(true);
        // The checked entry follows the model's index, set in showSection(), and not the buttons'
        // own grouping.
        entry->setAutoExclusive(false);
        entry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        entry->setIconSize(QSize(20, 20));
        entry->setCursor(Qt::PointingHandCursor);
        const QString icon = sections.at(i).icon;
        followTheme(entry, [entry, icon](const Theme &t) {
            QIcon drawn = themeIcon(icon, t.colors.onSurfaceVariant);
            // The On pixmap is used while the entry is checked, so the icon changes colour with
            // the selection without a further call.
            drawn.addPixmap(themeIcon(icon, t.colors.onSecondaryContainer).pixmap(20, 20), QIcon::Normal, QIcon::On);
            entry->setIcon(drawn);
        });
        // A checkable button flips itself before clicked is sent, so a click on the current
        // section would leave it unchecked. Setting the state from the model again puts that right
        // even when the index did not change.
        connect(entry, &QToolButton::clicked, this, [this, i] {
            model_.select(i);
            entries_.at(i)->setChecked(model_.index() == i);
        });
        entry->installEventFilter(this);
        entries_.append(entry);
        column->addWidget(entry);
    }
    noMatch_ = wizard_parts::textLabel(QStringLiteral("Eşleşen ayar bölümü yok"), ThemeMetrics().type.bodySmall, 400, navigation_, true);
    noMatch_->setObjectName(QStringLiteral("settings-nav-empty"));
    noMatch_->setContentsMargins(8, 6, 8, 6);
    column->addWidget(noMatch_);
    column->addStretch(1);
    return navigation_;
}

void SettingsDialog::showMatches()
{
    const QList<int> &matches = model_.matches();
    // Entries are hidden and not removed, so a position in entries_ stays the section's index,
    // which the matches and showSection() rely on.
    for (int i = 0; i < entries_.size(); ++i)
        entries_.at(i)->setVisible(matches.contains(i));
    noMatch_->setVisible(matches.isEmpty());
}

void SettingsDialog::showSection(int index)
{
    for (int i = 0; i < entries_.size(); ++i)
        entries_.at(i)->setChecked(i == index);
    // The old section may be the sender of what changed the index: it goes after this turn.
    const bool hadFocus = section_ && section_->isAncestorOf(focusWidget());
    if (QWidget *old = content_->takeWidget()) {
        // Without this the focus would vanish with the section; it moves to the navigation entry
        // of the new one.
        if (hadFocus)
            entries_.at(index)->setFocus(Qt::OtherFocusReason);
        releaseFocusRing(old);
        old->hide();
        // takeWidget() hands ownership to the caller, so the old section must be deleted here.
        old->deleteLater();
    }
    SettingsEnvironment environment{state_, services_, this, window_};
    // The table is indexed by section number, so its order has to match that of sections(). The
    // section is made without a parent because setWidget() takes ownership of it.
    QWidget *made = kSectionFactories[SettingsDialogViewModel::clampTab(index)](environment, nullptr);
    // A section that names itself keeps its name, as the rules do with "settings-rules"; one
    // without a name at index 5 becomes "settings-section-5".
    made->setObjectName(made->objectName().isEmpty() ? QStringLiteral("settings-section-") + QString::number(index) : made->objectName());
    content_->setWidget(made);
    section_ = made;
    // Run after each exchange, since the new section's widgets were not there when the order was
    // last set.
    applyLayoutTabOrder(this);
}

void SettingsDialog::fitNavigation()
{
    // The width is worked out from the whole window and not from the dialog's own size.
    const QWidget *window = this->window();
    navigation_->setFixedWidth(SettingsDialogViewModel::navigationWidth(window ? window->width() : width()));
}

void SettingsDialog::resizeEvent(QResizeEvent *event)
{
    fitNavigation();
    QFrame::resizeEvent(event);
}

bool SettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *overlay = qobject_cast<WindowOverlay *>(parentWidget());
    // The overlay's parent sets the limit for the dialog, so the maximum follows each resize.
    // Returning false lets the event go on to the other filters and to the widget itself.
    if (overlay && watched == overlay->parentWidget() && event->type() == QEvent::Resize) {
        overlay->setMaximumContentSize(SettingsDialogViewModel::maximumSize(static_cast<QWidget *>(watched)->size()));
        return false;
    }
    // Up and Down move between the navigation's shown entries (and from the search field into
    // them).
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            QList<QAbstractButton *> shown;
            for (QAbstractButton *entry : entries_)
                if (entry->isVisibleTo(navigation_))
                    shown.append(entry);
            if (shown.isEmpty())
                return false;
            // The search field is no QToolButton, so the cast gives null and the index is -1.
            const int at = shown.indexOf(static_cast<QAbstractButton *>(qobject_cast<QToolButton *>(watched)));
            int next = 0;
            if (at >= 0)
                next = std::clamp(at + (key->key() == Qt::Key_Down ? 1 : -1), 0, int(shown.size()) - 1);
            else if (key->key() == Qt::Key_Up)
                return false;
            shown.at(next)->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

QCoro::Task<> showSettingsDialog(QWidget *context, AppState &state, WindowServices &services, int tab, SettingsWindowParts window)
{
    // Without a context there is nothing to lay the overlay over, and the task ends at once.
    if (!context)
        co_return;
    auto *overlay = new WindowOverlay(context, OverlayOptions{true, true});
    // The overlay is the dialog's parent because eventFilter() finds it through parentWidget().
    auto *dialog = new SettingsDialog(state, services, tab, window, overlay);
    QObject::connect(dialog, &SettingsDialog::closeRequested, overlay, [overlay] { overlay->done(1); });
    overlay->setWindowMargin(24);
    overlay->setFillsBounds(true);
    // Sets the first limit by hand; the filter installed below only sees later resizes.
    overlay->setMaximumContentSize(SettingsDialogViewModel::maximumSize(overlay->parentWidget()->size()));
    // Installed after the overlay's own filter, so it runs first: the bounds are new when the
    // overlay places the panel.
    overlay->parentWidget()->installEventFilter(dialog);
    overlay->setContent(dialog);
    auto waiting = overlay->open();
    co_await std::move(waiting);
}
