/*
 * Builds a one-row bar and keeps its widgets in step with the application state. The constructor
 * lays out the children, registers follow() for the view model's aspects, then runs restyle() and
 * follow() once for the first picture. follow() hands a fresh snapshot to shown_, whose callback
 * writes the texts and visibilities and calls restyle() when the AI state or the sync health has
 * changed. restyle() takes no arguments: it reads the theme and shown_.last(), so palette and
 * parent changes can run it too, even before a snapshot exists.
 */
#include "ui/shell/status_bar.h"

#include "state/outlook_import_job.h"
#include "ui/shell/import_status.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/menu_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <optional>
#include <utility>

namespace {

constexpr int kIcon = 14;

QToolButton *flatButton(QWidget *parent, const QString &key)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(kIcon, kIcon));
    button->setCursor(Qt::PointingHandCursor);
    // 26 - 4 = 22 pixels, so the button fits below the bar's 1-pixel top border.
    button->setFixedHeight(StatusBar::kHeight - 4);
    return button;
}

} // namespace

StatusBar::StatusBar(AppState &state, WindowServices &services, OutlookImportJob *job, QWidget *parent)
    : QWidget(parent), viewModel_(state, services, this), spinner_(new BusySpinner(12, this)), syncIcon_(new QLabel(this)),
      status_(new ElidedLabel(this)), login_(flatButton(this, QStringLiteral("status-login"))),
      import_(new ImportStatus(job ? *job : OutlookImportJob::instance(), services, this)), count_(new QLabel(this)),
      ai_(flatButton(this, QStringLiteral("status-ai")))
{
    setObjectName(QStringLiteral("status-bar"));
    setFixedHeight(kHeight);
    spinner_->setObjectName(QStringLiteral("status-spinner"));
    syncIcon_->setObjectName(QStringLiteral("status-sync-icon"));
    syncIcon_->setFixedSize(kIcon, kIcon);
    status_->setObjectName(QStringLiteral("status-text"));
    status_->setMinimumWidth(60);
    status_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred); // cut only when space is short
    count_->setObjectName(QStringLiteral("status-count"));
    // Without a fixed format QLabel guesses whether a text is rich text and could take the count
    // for markup.
    count_->setTextFormat(Qt::PlainText);
    login_->setToolTip(QStringLiteral("Hesap ayarlarını aç"));
    login_->setText(QStringLiteral("Yeniden giriş gerekli")); // while hidden; the state's count replaces it
    ai_->setToolTip(QStringLiteral("Tolvi AI ayarları"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 1, 8, 0); // the border line above
    row->setSpacing(6);
    row->addWidget(spinner_);
    row->addWidget(syncIcon_);
    row->addWidget(status_);
    row->addSpacing(6);
    row->addWidget(login_);
    row->addWidget(import_);
    // The stretch takes the spare width, which keeps the count and the AI button at the right end.
    row->addStretch(1);
    row->addSpacing(12);
    row->addWidget(count_);
    row->addSpacing(6);
    row->addWidget(ai_);

    connect(login_, &QToolButton::clicked, this, [this] { viewModel_.openAccounts(); });
    connect(ai_, &QToolButton::clicked, this, [this] { viewModel_.openAiSettings(); });
    listenTo(state, StatusBarViewModel::kAspects, this, [this](StateAspects) { follow(); });
    // Every text of the bar in the one small type: the children the sheet's rules polished
    // before this font was set would keep the application's.
    const QFont small = Theme::font(ThemeMetrics().type.labelMedium);
    setFont(small);
    for (QWidget *text : std::initializer_list<QWidget *>{status_, login_, count_, ai_})
        text->setFont(small);
    restyle();
    follow();
}

StatusBar::~StatusBar() = default;

void StatusBar::follow()
{
    // Both old values are read before apply(), for the comparison needs the snapshot shown until
    // now. With none yet, the health counts as changed whatever it is, because a SyncHealth never
    // equals an empty optional; the first snapshot therefore restyles even with the AI off and the
    // sync up to date.
    const bool aiWasOn = shown_.last() && shown_.last()->aiOn;
    const std::optional<SyncHealth> healthWas = shown_.last() ? std::optional(shown_.last()->health) : std::nullopt;
    shown_.apply(viewModel_.snapshot(), [this, aiWasOn, healthWas](const StatusBarSnapshot &s) {
        spinner_->setVisible(s.syncing);
        syncIcon_->setVisible(!s.syncing);
        status_->setText(s.status);
        // The label may cut the text; the tooltip keeps all of it.
        status_->setToolTip(s.status);
        login_->setVisible(!s.login.isEmpty());
        if (!s.login.isEmpty()) // hidden without one, keeping a name
            login_->setText(s.login);
        count_->setText(s.listSize);
        // The usage label is the service's text.
        ai_->setText(plainMenuText(s.ai));
        // Gets the label as the snapshot has it, not the form converted for the button's text.
        ai_->setAccessibleName(s.ai);
        if (s.aiOn != aiWasOn || s.health != healthWas)
            restyle(); // the sparkle's colour, the sync icon
    });
}

void StatusBar::restyle()
{
    const Theme &theme = themeOf(this);
    const ThemeColors &c = theme.colors;
    const QColor flag = flagColor(this);
    // A check only when up to date; a failure's or a retry's text never carries it.
    const SyncHealth health = shown_.last() ? shown_.last()->health : SyncHealth::upToDate;
    const auto [icon, colour] = health == SyncHealth::failed     ? std::pair(QStringLiteral("error-outline"), c.error)
                                : health == SyncHealth::retrying ? std::pair(QStringLiteral("schedule"), c.onSurfaceVariant)
                                                                 : std::pair(QStringLiteral("check-circle"), c.primary);
    // At a device pixel ratio of 2 this asks for 28 x 28 pixels, so the 14 logical ones stay
    // sharp.
    syncIcon_->setPixmap(themeIcon(icon, colour).pixmap(QSize(kIcon, kIcon), devicePixelRatioF()));
    syncIcon_->setProperty("icon", icon);
    login_->setIcon(themeIcon(QStringLiteral("warning"), flag));
    const bool aiOn = shown_.last() && shown_.last()->aiOn;
    ai_->setIcon(themeIcon(QStringLiteral("sparkle"), aiOn ? c.primary : c.outline));
    update();
}

void StatusBar::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = themeOf(this).colors;
    QPainter painter(this);
    painter.fillRect(rect(), c.surfaceContainerLow);
    // Covers the pixel row that the layout's top margin of 1 keeps free.
    painter.fillRect(QRect(0, 0, width(), 1), Theme::alpha(c.outlineVariant, 0.7));
}

void StatusBar::changeEvent(QEvent *event)
{
    // The icons carry the colours they were made with; neither a new palette nor a new parent
    // would recolour them without restyle().
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        restyle();
    QWidget::changeEvent(event);
}
