#include "ui/sidebar/sidebar.h"

#include "core/version.h"
#include "ui/commands/window_commands.h"
#include "ui/sidebar/palette_hint.h"
#include "ui/sidebar/sidebar_model.h"
#include "ui/sidebar/sidebar_view.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/buttons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *iconButton(const QString &name, const QString &tip, QWidget *parent)
{
    QToolButton *button = iconToolButton(name, tip, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

Sidebar::Sidebar(AppState &state, WindowCommands &commands, QWidget *parent)
    : QWidget(parent), commands_(commands), viewModel_(state), model_(new SidebarModel(this)),
      view_(new SidebarView(model_, this))
{
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(200);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, 14, kMargin, 10);
    layout->setSpacing(0);

    // Brand row.
    auto *brand = new QHBoxLayout;
    brand->setContentsMargins(4, 0, 0, 0);
    brand->setSpacing(8);
    brandIcon_ = new QLabel(this);
    brandIcon_->setFixedSize(24, 24);
    brandName_ = new ElidedLabel(this);
    brandName_->setObjectName(QStringLiteral("sidebar-brand"));
    brandName_->setText(QStringLiteral("Tolvi Mail"));
    brandName_->setFont(Theme::font(ThemeMetrics().type.titleMedium, 700));
    badge_ = new QLabel(QStringLiteral("Beta"), this);
    badge_->setObjectName(QStringLiteral("sidebar-beta"));
    badge_->setTextFormat(Qt::PlainText);
    badge_->setToolTip(QStringLiteral("Sürüm ") + appVersionLabel());
    badge_->setFont(Theme::font(ThemeMetrics().type.labelSmall, 600));
    hide_ = iconButton(QStringLiteral("sidebar-hide"), QStringLiteral("Kenar çubuğunu gizle"), this);
    brand->addWidget(brandIcon_, 0, Qt::AlignVCenter);
    brand->addWidget(brandName_, 0);
    brand->addWidget(badge_, 0, Qt::AlignVCenter);
    brand->addStretch(1);
    brand->addWidget(hide_);
    layout->addLayout(brand);
    layout->addSpacing(14);

    compose_ = new QPushButton(QStringLiteral("Yeni mail"), this);
    compose_->setObjectName(QStringLiteral("sidebar-compose"));
    compose_->setIconSize(QSize(18, 18));
    compose_->setMinimumHeight(40);
    compose_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(compose_);
    layout->addSpacing(10);

    paletteHint_ = new PaletteHint(this);
    layout->addWidget(paletteHint_);
    layout->addSpacing(6);

    layout->addWidget(view_, 1);

    auto *divider = new QFrame(this);
    divider->setProperty("role", QStringLiteral("divider"));
    layout->addSpacing(6);
    layout->addWidget(divider);
    layout->addSpacing(6);

    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(4);
    contacts_ = iconButton(QStringLiteral("sidebar-contacts"), QStringLiteral("Rehber"), this);
    addAccount_ = iconButton(QStringLiteral("sidebar-add-account"), QStringLiteral("Hesap ekle"), this);
    settings_ = iconButton(QStringLiteral("sidebar-settings"), QStringLiteral("Ayarlar"), this);
    tools->addWidget(contacts_);
    tools->addWidget(addAccount_);
    tools->addWidget(settings_);
    tools->addStretch(1);
    layout->addLayout(tools);

    // Tab runs top to bottom: the list sits between the palette hint and the buttons below it.
    setTabOrder(paletteHint_, view_);
    setTabOrder(view_, contacts_);

    const auto command = [this](const char *id) { return commands_.action(QString::fromLatin1(id)); };
    bindButton(hide_, command("sidebar"), hide_->accessibleName());
    bindButton(compose_, command("compose"), compose_->text());
    bindButton(contacts_, command("contacts"), contacts_->accessibleName());
    bindButton(addAccount_, command("add-account"), addAccount_->accessibleName());
    bindButton(settings_, command("settings"), settings_->accessibleName());
    QAction *palette = command("palette");
    paletteHint_->setKeys(WindowCommands::keysText(palette));
    connect(paletteHint_, &PaletteHint::clicked, palette, &QAction::trigger);
    connect(view_, &SidebarView::rowClicked, this, &Sidebar::onRowClicked);
    connect(view_, &SidebarView::foldKey, this, &Sidebar::onFoldKey);
    listenTo(state, SidebarViewModel::kAspects, this, [this](StateAspects) { rebuild(); });

    restyle(); // builds the rows too
}

Sidebar::~Sidebar() = default;

void Sidebar::rebuild()
{
    shown_.apply(viewModel_.snapshot(dangerColor(this)), [this](const QList<SidebarRow> &rows) { model_->setRows(rows); });
    // The cursor follows the selected source also when the rows stay as they were.
    view_->showSelection();
}

void Sidebar::onRowClicked(int row)
{
    // Copied: a click may rebuild the rows, and with them this one.
    const SidebarRow clicked = model_->rowAt(row);
    if (viewModel_.click(clicked))
        rebuild();
}

void Sidebar::onFoldKey(int row, bool unfold)
{
    const QList<SidebarRow> &rows = model_->rows();
    const SidebarKeyStep step = unfold ? SidebarViewModel::rightStep(rows, row) : SidebarViewModel::leftStep(rows, row);
    if (step.toggle) {
        viewModel_.toggle(*step.toggle);
        rebuild();
    }
    view_->setCursorRow(step.row);
}

void Sidebar::restyle()
{
    const Theme &theme = themeOf(this);
    const ThemeColors &c = theme.colors;
    brandIcon_->setPixmap(themeIcon(QStringLiteral("mail-unread"), c.primary).pixmap(QSize(24, 24), devicePixelRatioF()));
    hide_->setIcon(themeIcon(QStringLiteral("menu-open"), c.onSurfaceVariant));
    compose_->setIcon(themeIcon(QStringLiteral("edit"), c.onPrimary));
    contacts_->setIcon(themeIcon(QStringLiteral("contacts"), c.onSurfaceVariant));
    addAccount_->setIcon(themeIcon(QStringLiteral("person-add"), c.onSurfaceVariant));
    settings_->setIcon(themeIcon(QStringLiteral("settings"), c.onSurfaceVariant));
    // The important view's colour follows the theme.
    rebuild();
    update();
}

void Sidebar::updateBadge()
{
    badge_->setVisible(width() - 2 * kMargin >= kBadgeRowWidth);
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), themeOf(this).colors.surfaceContainerLow);
}

void Sidebar::resizeEvent(QResizeEvent *event)
{
    updateBadge();
    QWidget::resizeEvent(event);
}

void Sidebar::showEvent(QShowEvent *event)
{
    updateBadge();
    rebuild();
    QWidget::showEvent(event);
}

void Sidebar::hideEvent(QHideEvent *event)
{
    // Hidden on its own (not with its window): what it kept is discarded, and showing it again
    // expands the accounts as on the first time.
    if (isHidden() && !event->spontaneous())
        viewModel_.reset();
    QWidget::hideEvent(event);
}

void Sidebar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}
