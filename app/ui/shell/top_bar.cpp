/*
 * Connects the top row's widgets to the state and to the window's commands. Typed text goes from
 * the search field to the view model; the state comes back through follow(), which applies a
 * changed snapshot to the sidebar button, the sync button and the field. The two directions don't
 * loop, because clearing the field from code doesn't count as an edit. restyle() rebuilds the
 * icons from the theme, and both it and follow() call showSyncIcon(), which decides between the
 * sync icon and the spinner.
 */
#include "ui/shell/top_bar.h"

#include "ui/commands/window_commands.h"
#include "ui/shell/search_field.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/buttons.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int kFieldMaxWidth = 680;
constexpr int kFieldHeight = 38;
constexpr int kButton = 36;

const QString kShowSidebar = QStringLiteral("Kenar çubuğunu göster");
const QString kSync = QStringLiteral("Şimdi eşitle");
const QString kPalette = QStringLiteral("Komut paleti");
const QString kAssistant = QStringLiteral("Tolvi AI");

QToolButton *iconButton(QWidget *parent, const QString &key, const QString &glyph, const QString &tip)
{
    QToolButton *button = iconToolButton(key, tip, parent);
    // Kept on the button so that restyle() can rebuild the icon in the current colours; it reads
    // this for the sidebar and palette buttons.
    button->setProperty("glyph", glyph);
    button->setFixedSize(kButton, kButton);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The spinner is created as a child of sync_, which works because the class declares sync_ before
// syncSpinner_: members are initialised in declaration order, not in the order written here.
TopBar::TopBar(AppState &state, WindowCommands &commands, QWidget *parent)
    : QWidget(parent), viewModel_(state), commands_(commands),
      showSidebar_(iconButton(this, QStringLiteral("top-show-sidebar"), QStringLiteral("menu"), kShowSidebar)),
      search_(new SearchField(this)), sync_(iconButton(this, QStringLiteral("top-sync"), QStringLiteral("sync"), kSync)),
      syncSpinner_(new BusySpinner(16, sync_)),
      palette_(iconButton(this, QStringLiteral("top-palette"), QStringLiteral("bolt"), kPalette)),
      assistant_(iconButton(this, QStringLiteral("top-ai"), QStringLiteral("sparkle"), kAssistant))
{
    setObjectName(QStringLiteral("top-bar"));
    setFixedHeight(kHeight);
    setAutoFillBackground(false);

    search_->setObjectName(QStringLiteral("global-search"));
    const QString keys = WindowCommands::keysText(commands_.action(QStringLiteral("search")));
    search_->setPlaceholderText(QStringLiteral("Tüm maillerde ara: gönderen, konu, içerik, ekler…   (") + keys + QLatin1Char(')'));
    search_->setAccessibleName(QStringLiteral("Tüm maillerde ara"));
    search_->setMaximumWidth(kFieldMaxWidth);
    search_->setFixedHeight(kFieldHeight);
    search_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *lens = new QAction(search_);
    lens->setObjectName(QStringLiteral("search-icon"));
    // Has to be the first action added: restyle() finds the lens as the first of the field's
    // actions.
    search_->addAction(lens, QLineEdit::LeadingPosition);
    clear_ = new QAction(search_);
    clear_->setObjectName(QStringLiteral("search-clear"));
    clear_->setText(QStringLiteral("Aramayı temizle"));
    clear_->setToolTip(clear_->text());
    clear_->setVisible(false);
    search_->addAction(clear_, QLineEdit::TrailingPosition);

    // The spinner is in no layout, so it is centred by hand; a 16-pixel one lands at (36 - 16) / 2
    // = 10. The button's fixed size keeps this valid.
    syncSpinner_->move((kButton - syncSpinner_->width()) / 2, (kButton - syncSpinner_->height()) / 2);
    syncSpinner_->hide();
    assistant_->setCheckable(true);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 1); // the border line below
    row->setSpacing(4);
    row->addWidget(showSidebar_);
    row->addStretch(1);
    // Against the two side stretches of 1, the field gets about 100 of every 102 pixels shared out
    // until it reaches its maximum of 680; beyond that the stretches take the rest, equally on
    // both sides.
    row->addWidget(search_, 100);
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(sync_);
    row->addWidget(palette_);
    row->addSpacing(2);
    row->addWidget(assistant_);

    // Only the user's edits search: a programmatic clear changes the text without textEdited.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString &text) { viewModel_.search(text); });
    // textChanged also fires for changes made by code, so the clear icon disappears when follow()
    // empties the field.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) { clear_->setVisible(!text.isEmpty()); });
    connect(clear_, &QAction::triggered, this, [this] {
        // clear() doesn't emit textEdited, so the end of the search must be passed on separately.
        search_->clear();
        viewModel_.clearSearch();
    });
    bindButton(showSidebar_, commands_.action(QStringLiteral("sidebar")), kShowSidebar);
    bindButton(sync_, commands_.action(QStringLiteral("sync")), kSync, false); // disabled while a sync runs
    bindButton(palette_, commands_.action(QStringLiteral("palette")), kPalette);
    bindButton(assistant_, commands_.action(QStringLiteral("assistant")), kAssistant);
    listenTo(state, TopBarViewModel::kAspects, this, [this](StateAspects) { follow(); });

    restyle();
    follow();
}

TopBar::~TopBar() = default;

QLineEdit *TopBar::searchField() const
{
    return search_;
}

void TopBar::focusSearch()
{
    // With the shortcut reason a line edit selects its text as it gains the focus, so typing
    // replaces the old query.
    search_->setFocus(Qt::ShortcutFocusReason);
}

void TopBar::follow()
{
    shown_.apply(viewModel_.snapshot(), [this](const TopBarSnapshot &s) {
        showSidebar_->setVisible(s.sidebarHidden);
        sync_->setEnabled(!s.syncing);
        sync_->setToolTip(s.syncing ? QStringLiteral("Eşitleniyor…")
                                    : WindowCommands::withKeys(kSync, commands_.action(QStringLiteral("sync"))));
        // Set before showSyncIcon(), which reads the spinner's visibility.
        syncSpinner_->setVisible(s.syncing);
        showSyncIcon();
        if (s.searchEnded && !search_->text().isEmpty())
            search_->clear(); // keeps in step without searching again
    });
}

void TopBar::restyle()
{
    const Theme &theme = themeOf(this);
    const ThemeColors &c = theme.colors;
    for (QToolButton *button : {showSidebar_, palette_})
        button->setIcon(themeIcon(button->property("glyph").toString(), c.onSurfaceVariant));
    showSyncIcon();
    QIcon sparkle = themeIcon(QStringLiteral("sparkle"), c.onSecondaryContainer);
    // The second pixmap is for the On state: the checkable button shows it while checked.
    sparkle.addPixmap(themeIcon(QStringLiteral("sparkle"), c.onPrimary).pixmap(40, 40), QIcon::Normal, QIcon::On);
    assistant_->setIcon(sparkle);
    const auto actions = search_->actions();
    actions.first()->setIcon(themeIcon(QStringLiteral("search"), c.onSurfaceVariant));
    clear_->setIcon(themeIcon(QStringLiteral("close"), c.onSurfaceVariant));
    update();
}

// isVisibleTo() ignores whether the window itself is shown: with isVisible(), a sync running
// before the first show would leave icon and spinner on top of each other.
void TopBar::showSyncIcon()
{
    // The spinner stands in the icon's place while a sync runs.
    sync_->setIcon(syncSpinner_->isVisibleTo(sync_) ? QIcon()
                                                    : themeIcon(QStringLiteral("sync"), themeOf(this).colors.onSurfaceVariant));
}

void TopBar::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = themeOf(this).colors;
    QPainter painter(this);
    painter.fillRect(rect(), c.surface);
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::alpha(c.outlineVariant, 0.7));
}

void TopBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        restyle();
    QWidget::changeEvent(event);
}
