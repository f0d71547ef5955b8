/*
 * Builds the formatting bar from the controller's actions and keeps it matching the text at the
 * cursor. Buttons for plain commands are bound to their action; the four that open a menu build it
 * anew on each click from the controller's current state. Choices in those menus go back to the
 * controller, whose stateChanged signal then leads to follow(), so the bar holds no formatting
 * state of its own. Icons are painted in the theme's colour and again when the palette changes.
 */
#include "ui/compose/rich_toolbar.h"

#include "ui/commands/window_commands.h"
#include "ui/compose/rich_text_controller.h"
#include "ui/theme/document_colors.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/flow_layout.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTextEdit>
#include <QToolButton>
#include <QWidgetAction>

namespace {

constexpr int kToolButtonSize = 34;
constexpr int kToolIconSize = 20; // 14 at the buttons' factor of 1.4
constexpr int kDividerHeight = 42;

// Groups are separated by a divider, in this order. Each id must exist among the controller's
// actions, since addButton() uses the action it finds without a check.
const QList<QStringList> &toolbarGroups()
{
    static const QList<QStringList> groups{
        {QStringLiteral("undo"), QStringLiteral("redo"), QStringLiteral("font-size"), QStringLiteral("bold"), QStringLiteral("italic"),
         QStringLiteral("underline"), QStringLiteral("strike"), QStringLiteral("text-color"), QStringLiteral("background-color"),
         QStringLiteral("clear-format")},
        {QStringLiteral("align-left"), QStringLiteral("align-center"), QStringLiteral("align-right")},
        {QStringLiteral("heading")},
        {QStringLiteral("ordered-list"), QStringLiteral("bullet-list")},
        {QStringLiteral("quote"), QStringLiteral("indent"), QStringLiteral("outdent")},
        {QStringLiteral("link")},
    };
    return groups;
}

// These are the ids whose action has no command to run. An id added here also needs a branch in
// openMenu(), or its click shows nothing.
bool opensMenu(const QString &id)
{
    return id == QLatin1String("font-size") || id == QLatin1String("text-color") || id == QLatin1String("background-color")
        || id == QLatin1String("heading");
}

QIcon swatch(const QString &value, const QColor &frame)
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(frame);
    p.setBrush(QColor(value));
    // The half-pixel inset puts the one-pixel outline exactly on the pixels: its edges run through
    // 0.5 and 17.5, the middles of the first and last of the 18 pixels, and stay sharp.
    p.drawRoundedRect(QRectF(0.5, 0.5, 17, 17), 4, 4);
    return QIcon(pm);
}

} // namespace

RichToolbar::RichToolbar(RichTextController *controller, QWidget *parent) : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("compose-toolbar"));
    setAccessibleName(QStringLiteral("Biçimlendirme"));
    auto *layout = new FlowLayout(this, 2, 0);
    layout->setCentersRows(true);
    bool first = true;
    for (const QStringList &group : toolbarGroups()) {
        if (!first)
            addDivider();
        first = false;
        for (const QString &id : group)
            addButton(id);
    }
    // Both walk or look up buttons_, so they have to come after the loop that fills it. The direct
    // follow() is needed because stateChanged reports only later changes.
    paintIcons();
    follow();
    connect(controller_, &RichTextController::stateChanged, this, &RichToolbar::follow);
}

QToolButton *RichToolbar::addButton(const QString &id)
{
    QAction *action = controller_->action(id);
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("rich-") + id);
    button->setAccessibleName(action->text());
    button->setFocusPolicy(Qt::TabFocus); // a click leaves the focus in the body
    button->setIconSize(QSize(kToolIconSize, kToolIconSize));
    button->setMinimumSize(kToolButtonSize, kToolButtonSize);
    button->setAutoRaise(true);
    if (id == QLatin1String("heading")) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    }
    // A menu button is not bound to its action, which would do nothing when triggered; only its
    // text is used, as tooltip and accessible name.
    if (opensMenu(id)) {
        button->setToolTip(action->text());
        connect(button, &QToolButton::clicked, this, [this, id, button] {
            // popup() returns at once, unlike exec(), so the menu must live on after this handler;
            // menu_ holds it until the next one opens. Its corner goes to the button's lower left.
            if (QMenu *menu = openMenu(id))
                menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        });
    } else {
        button->setCheckable(action->isCheckable());
        bindButton(button, action);
    }
    layout()->addWidget(button);
    buttons_.insert(id, button);
    return button;
}

void RichToolbar::addDivider()
{
    auto *divider = new QFrame(this);
    divider->setProperty("role", QStringLiteral("vdivider"));
    divider->setFixedSize(9, kDividerHeight); // a hairline drawn in the middle by the sheet
    layout()->addWidget(divider);
}

QMenu *RichToolbar::openMenu(const QString &id)
{
    // One menu exists at a time. The old one is deleted here and not when it hides, as its
    // entries' handlers may still be running then.
    delete menu_;
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("rich-menu-") + id);
    const RichFormatState s = controller_->state();
    if (id == QLatin1String("font-size")) {
        for (const RichFontSize &size : richFontSizes()) {
            QAction *entry = menu_->addAction(size.label);
            entry->setCheckable(true);
            entry->setChecked(s.size == size.pixels);
            if (size.pixels > 0) {
                QFont font = Theme::font(size.pixels);
                entry->setFont(font);
            }
            connect(entry, &QAction::triggered, controller_, [this, px = size.pixels] { controller_->setSize(px); });
        }
    } else if (id == QLatin1String("heading")) {
        // These are the controller's own actions, already checked by its apply(). The menu does
        // not own them, so deleting it leaves them intact for their keys.
        for (int level = 0; level <= 3; ++level)
            menu_->addAction(controller_->action(QStringLiteral("heading-%1").arg(level)));
    } else if (id == QLatin1String("text-color")) {
        colorMenu(QStringLiteral("color"));
    } else if (id == QLatin1String("background-color")) {
        colorMenu(QStringLiteral("background"));
    } else {
        return nullptr;
    }
    // The body keeps the focus and its selection while the menu is open; the focus goes back after.
    connect(menu_, &QMenu::aboutToHide, this, [this] {
        if (QTextEdit *editor = controller_->editor())
            editor->setFocus(Qt::OtherFocusReason);
    });
    return menu_;
}

// Fills the menu_ that openMenu() has just created, so it must not be called on its own. The key
// is passed on to setColor() as it is; whichever key is not "color" gets the highlight colours.
QMenu *RichToolbar::colorMenu(const QString &key)
{
    const bool text = key == QLatin1String("color");
    QAction *none = menu_->addAction(text ? QStringLiteral("Varsayılan renk") : QStringLiteral("Vurgu yok"));
    none->setObjectName(QStringLiteral("rich-color-none"));
    // An empty value makes setColor() remove the attribute, so the text follows the default again.
    connect(none, &QAction::triggered, controller_, [this, key] { controller_->setColor(key, {}); });
    auto *grid = new QWidget(menu_);
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    const QList<DocumentColor> colors = text ? documentTextColors() : documentHighlightColors();
    const QColor frame = themeOf(this).colors.outlineVariant;
    for (qsizetype i = 0; i < colors.size(); ++i) {
        auto *cell = new QToolButton(grid);
        cell->setObjectName(QStringLiteral("rich-swatch-") + QString::number(i));
        cell->setToolTip(colors[i].name);
        cell->setAccessibleName(colors[i].name);
        cell->setIcon(swatch(colors[i].value, frame));
        cell->setIconSize(QSize(18, 18));
        cell->setFixedSize(28, 28);
        connect(cell, &QToolButton::clicked, controller_, [this, key, value = colors[i].value] {
            controller_->setColor(key, value);
            // A click on a widget inside a menu does not close the menu as a normal entry would,
            // so it is closed by hand, which also gives the focus back to the body through
            // aboutToHide.
            menu_->close();
        });
        // Four swatches to a row: index 5 lands in row 1, column 1.
        layout->addWidget(cell, int(i / 4), int(i % 4));
    }
    auto *holder = new QWidgetAction(menu_);
    // The widget action takes ownership of the grid and itself belongs to the menu, so the
    // swatches go when the menu is deleted.
    holder->setDefaultWidget(grid);
    menu_->addAction(holder);
    return menu_;
}

void RichToolbar::follow()
{
    const RichFormatState s = controller_->state();
    // The heading button shows the name of the current line's style, borrowed from the matching
    // heading action, so a line with header 2 reads like that menu entry.
    if (QToolButton *heading = button(QStringLiteral("heading")))
        heading->setText(controller_->action(QStringLiteral("heading-%1").arg(s.header))->text());
    for (const char *id : {"font-size", "text-color", "background-color"}) {
        QToolButton *b = button(QString::fromLatin1(id));
        // True when the text differs from the default: a size of 18 sets it, a size of 0 does not,
        // and a colour counts as soon as its string is not empty.
        const bool set = QLatin1String(id) == QLatin1String("font-size") ? s.size > 0
            : QLatin1String(id) == QLatin1String("text-color")          ? !s.color.isEmpty()
                                                                         : !s.background.isEmpty();
        b->setProperty("set", set);
    }
}

void RichToolbar::paintIcons()
{
    const QColor color = themeOf(this).colors.onSurfaceVariant;
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it) {
        // The heading button carries its style as text, so its icon is only the arrow of a menu;
        // the others take the glyph stored on their action.
        const QString glyph = it.key() == QLatin1String("heading") ? QStringLiteral("arrow-drop-down")
                                                                   : controller_->action(it.key())->property("glyph").toString();
        it.value()->setIcon(themeIcon(glyph, color));
    }
}

void RichToolbar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icons were made with the colour of the earlier theme and would keep it, so they are made
    // again.
    if (event->type() == QEvent::PaletteChange)
        paintIcons();
}
