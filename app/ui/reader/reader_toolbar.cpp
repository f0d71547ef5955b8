/*
 * Each button and menu entry here ends in one of the window's commands, so the row holds no mail
 * logic of its own. State comes in through showSnapshot(), which updates the flag and move buttons
 * and then runs applyForm(); that picks the form for the width, shows or hides buttons and ends in
 * restyle(), which draws the icons. A resize enters at applyForm(), a palette change at restyle().
 * The two menus are built from the last snapshot when they are asked for. The constructor must
 * make all the buttons before it calls applyForm(), which uses them unchecked.
 */
#include "ui/reader/reader_toolbar.h"

#include "ui/commands/window_commands.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/menu_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

namespace {

constexpr int kGlyph = 20;

// Indents a menu entry by about px logical pixels (a QAction has no indent of its own).
QString indented(const QString &text, int px)
{
    // A folder at level 2 has an indent of 32 and gets 8 spaces; integer division drops a
    // remainder, so 18 gives 4.
    return QString(px / 4, u' ') + text;
}

} // namespace

ReaderToolbar::ReaderToolbar(WindowCommands &commands, QWidget *parent)
    : QWidget(parent), row_(new QHBoxLayout(this)), commands_(commands)
{
    setObjectName(QStringLiteral("reader-toolbar"));
    setAccessibleName(QStringLiteral("İleti araçları"));
    row_->setContentsMargins(12, 8, 12, 8);
    // The pane's width chooses the form; the labelled form's width must not hold the pane wide.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The order matters: restyle() walks exactly these four by index and gives the first one the
    // tonal look.
    compose_ = {addButton(QStringLiteral("reader-reply"), QStringLiteral("reply"), QStringLiteral("Yanıtla"), "reply"),
                addButton(QStringLiteral("reader-reply-all"), QStringLiteral("reply-all"), QStringLiteral("Tümünü yanıtla"), "reply-all"),
                addButton(QStringLiteral("reader-forward"), QStringLiteral("forward"), QStringLiteral("İlet"), "forward"),
                addButton(QStringLiteral("reader-ai-draft"), QStringLiteral("sparkle"), QStringLiteral("Tolvi AI taslak"), "ai-draft")};
    // The stretch takes the spare width, so the compose buttons stay left and the rest sit at the
    // right edge.
    row_->addStretch(1);
    browser_ = addButton(QStringLiteral("reader-browser"), QStringLiteral("open-in-browser"), QStringLiteral("Tarayıcıda aç"), "browser");
    // This button gets no command: its click opens a menu, connected below, as for the last
    // button.
    move_ = addButton(QStringLiteral("reader-move"), QStringLiteral("move-to-folder"), QStringLiteral("Klasöre taşı"));
    archive_ = addButton(QStringLiteral("reader-archive"), QStringLiteral("archive"), QStringLiteral("Arşivle"), "archive");
    flag_ = addButton(QStringLiteral("reader-flag"), QStringLiteral("flag-outline"), QStringLiteral("Bayrakla"), "flag", true);
    unread_ = addButton(QStringLiteral("reader-unread"), QStringLiteral("mail-unread"), QStringLiteral("Okunmadı yap"), "unread");
    trash_ = addButton(QStringLiteral("reader-delete"), QStringLiteral("delete"), QStringLiteral("Sil (çöp kutusuna taşı)"), "trash-open");
    more_ = addButton(QStringLiteral("reader-more"), QStringLiteral("more-vert"), QStringLiteral("Diğer işlemler"));

    // The menu is built at the click, so it shows the latest snapshot.
    connect(move_, &QToolButton::clicked, this, [this] { popUp(move_, moveMenu()); });
    connect(more_, &QToolButton::clicked, this, [this] { popUp(more_, moreMenu()); });
    applyForm();
    restyle();
}

QToolButton *ReaderToolbar::addButton(const QString &key, const QString &icon, const QString &text, const char *command,
                                      bool tipFollowsCommand)
{
    auto *button = new QToolButton(this);
    button->setObjectName(key);
    // restyle() reads this name back to draw the icon again in the current theme's colours.
    button->setProperty("glyph", icon);
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setIconSize(QSize(kGlyph, kGlyph));
    button->setMinimumHeight(34);
    button->setCursor(Qt::PointingHandCursor);
    row_->addWidget(button);
    if (command)
        bindButton(button, commands_.action(QString::fromLatin1(command)), tipFollowsCommand ? QString() : text);
    return button;
}

void ReaderToolbar::showSnapshot(const ReaderToolbarSnapshot &snapshot)
{
    // applyForm() is needed here too, not just on a resize: the archive button's visibility and
    // the flag's icon depend on the snapshot.
    shown_.apply(snapshot, [this](const ReaderToolbarSnapshot &s) {
        flag_->setAccessibleName(s.flagText);
        flag_->setText(s.flagText);
        move_->setEnabled(!s.moveItems.isEmpty());
        applyForm();
    });
}

QMenu *ReaderToolbar::buildMenu(const QList<ReaderMenuItem> &items, const QString &key)
{
    // A menu that was built but never opened has not closed and deleted itself, so it is dropped
    // here. Deleting it later keeps it valid until control is back in the event loop.
    if (menu_)
        menu_->deleteLater();
    menu_ = new QMenu(this);
    menu_->setObjectName(key);
    // The menu goes once it closes; menu_ is a QPointer and then turns null by itself.
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    for (const ReaderMenuItem &item : items) {
        if (item.kind == ReaderMenuItem::Kind::divider) {
            menu_->addSeparator();
            continue;
        }
        QAction *action = menu_->addAction(plainMenuText(indented(item.text, item.indent)));
        // The action's own text has the indent mixed in as spaces, so both raw values are kept
        // beside it.
        action->setProperty("indent", item.indent);
        action->setProperty("label", item.text);
        if (item.kind == ReaderMenuItem::Kind::parent) {
            action->setEnabled(false); // a name row of the tree: nothing to move to
            continue;
        }
        // The item is captured by value: the snapshot it came from may be replaced while the menu
        // is still open.
        connect(action, &QAction::triggered, this, [this, item] {
            // Triggering the shared action does what the button does, and nothing while that
            // action is disabled.
            const auto run = [this](const char *id) { commands_.action(QString::fromLatin1(id))->trigger(); };
            switch (item.kind) {
            case ReaderMenuItem::Kind::flag: run("flag"); break;
            case ReaderMenuItem::Kind::unread: run("unread"); break;
            case ReaderMenuItem::Kind::archive: run("archive"); break;
            case ReaderMenuItem::Kind::browser: run("browser"); break;
            // Needs a folder in the item; ReaderViewModel::moveItems() sets one for each entry of
            // this kind.
            case ReaderMenuItem::Kind::move: commands_.viewModel().moveTo(*item.folder); break;
            // Neither kind gets this far, as the loop continues before connecting them; they are
            // listed to make the switch complete.
            case ReaderMenuItem::Kind::divider:
            case ReaderMenuItem::Kind::parent: break;
            }
        });
    }
    return menu_;
}

QMenu *ReaderToolbar::moveMenu()
{
    return buildMenu(shown_.last() ? shown_.last()->moveItems : QList<ReaderMenuItem>(), QStringLiteral("reader-move-menu"));
}

QMenu *ReaderToolbar::moreMenu()
{
    return buildMenu(shown_.last() ? shown_.last()->moreItems : QList<ReaderMenuItem>(), QStringLiteral("reader-more-menu"));
}

void ReaderToolbar::popUp(QToolButton *button, QMenu *menu)
{
    // Lines up the right edges: a button 34 wide and a menu 200 wide give x = -166. The size hint
    // is used because the menu has not been shown yet and has no final width.
    const QPoint at = button->mapToGlobal(QPoint(button->width() - menu->sizeHint().width(), button->height()));
    menu->popup(at);
}

void ReaderToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only crossing a threshold changes the form: going from 700 to 800 leaves the buttons alone,
    // 899 to 900 brings the labels.
    if (ToolbarForm::forWidth(event->size().width()).labelled != form_.labelled
        || ToolbarForm::forWidth(event->size().width()).full != form_.full)
        applyForm();
}

void ReaderToolbar::applyForm()
{
    form_ = ToolbarForm::forWidth(width());
    row_->setSpacing(form_.labelled ? 6 : 2);
    for (QToolButton *button : compose_)
        button->setToolButtonStyle(form_.labelled ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    browser_->setVisible(form_.full);
    move_->setVisible(form_.full);
    // Stays hidden until a first snapshot says there is an archive folder.
    archive_->setVisible(form_.full && shown_.last() && shown_.last()->hasArchive);
    flag_->setVisible(form_.full);
    unread_->setVisible(form_.full);
    // Takes the place of the buttons hidden above. The delete button is not touched here, so it
    // stays at any width.
    more_->setVisible(!form_.full);
    restyle();
}

void ReaderToolbar::restyle()
{
    const ThemeColors &c = themeOf(this).colors;
    // Every button first gets its plain icon; the flag and the compose buttons are then
    // overwritten below, so this loop has to come first.
    for (QToolButton *button : findChildren<QToolButton *>())
        button->setIcon(themeIcon(button->property("glyph").toString(), c.onSurfaceVariant));
    const bool flagged = shown_.last() && shown_.last()->flagged;
    flag_->setIcon(flagged ? themeIcon(QStringLiteral("flag"), flagColor(this))
                            : themeIcon(QStringLiteral("flag-outline"), c.onSurfaceVariant));
    // Labelled, the compose buttons' glyphs keep an even gap to their labels.
    for (int i = 0; i < 4; ++i) {
        const QString glyph = compose_[i]->property("glyph").toString();
        const QColor ink = i == 0 ? c.onSecondaryContainer : c.onSurfaceVariant;
        compose_[i]->setIconSize(form_.labelled ? iconBesideTextSize(kGlyph) : QSize(kGlyph, kGlyph));
        compose_[i]->setIcon(form_.labelled ? themeIconBesideText(glyph, ink) : themeIcon(glyph, ink));
    }
    // The style sheet's rules: the first tonal, the others outlined while labelled.
    for (int i = 0; i < 4; ++i) {
        // At width 950 this gives "primary" and three times "outlined"; at 700 the last three get
        // an empty value.
        setStyleProperty(compose_[i], "compose", i == 0 ? QStringLiteral("primary") : form_.labelled ? QStringLiteral("outlined") : QString());
        setStyleProperty(compose_[i], "labelled", form_.labelled);
    }
}

void ReaderToolbar::changeEvent(QEvent *event)
{
    // The icons are drawn in fixed theme colours and would keep the old ones after a theme change.
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}
