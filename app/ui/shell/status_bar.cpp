#include "ui/shell/status_bar.h"

#include "ai/agent_client.h"
#include "core/async.h"
#include "state/app_state.h"
#include "state/outlook_import_job.h"
#include "ui/shell/import_status.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/menu_text.h"
#include "ui/window_services.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int kIcon = 14;

QToolButton *flatButton(QWidget *parent, const QString &key)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(kIcon, kIcon));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(StatusBar::kHeight - 4);
    return button;
}

QString listSizeText(const QList<MailItem> &mails)
{
    const auto unread = std::count_if(mails.begin(), mails.end(), [](const MailItem &mail) { return !mail.seen; });
    return QString::number(mails.size()) + QStringLiteral(" mail · ") + QString::number(unread) + QStringLiteral(" okunmamış");
}

QString aiText(const AgentClient &agent)
{
    if (!agent.enabled())
        return agent.serverUnavailable() ? QStringLiteral("Tolvi AI etkin değil") : QStringLiteral("Tolvi AI kapalı");
    QString text = QStringLiteral("Tolvi AI hazır");
    if (const std::optional<QString> usage = agent.usageLabel())
        text += QStringLiteral(" · ") + *usage;
    return text;
}

} // namespace

StatusBar::StatusBar(AppState &state, WindowServices &services, OutlookImportJob *job, QWidget *parent)
    : QWidget(parent), state_(state), services_(services), spinner_(new BusySpinner(12, this)), syncIcon_(new QLabel(this)),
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
    count_->setTextFormat(Qt::PlainText);
    login_->setToolTip(QStringLiteral("Hesap ayarlarını aç"));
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
    row->addStretch(1);
    row->addSpacing(12);
    row->addWidget(count_);
    row->addSpacing(6);
    row->addWidget(ai_);

    const auto openSettings = [this](SettingsSection section) {
        return [this, section] { fireAndForget(services_.showSettingsDialog(this, section), QStringLiteral("Ayarlar")); };
    };
    connect(login_, &QToolButton::clicked, this, openSettings(SettingsSection::accounts));
    connect(ai_, &QToolButton::clicked, this, openSettings(SettingsSection::ai));
    connect(&state_, &AppState::changed, this, &StatusBar::refresh);
    setFont(Theme::font(ThemeMetrics().type.labelMedium));
    restyle();
    refresh(StateAspect::status | StateAspect::accounts | StateAspect::list | StateAspect::services);
}

StatusBar::~StatusBar() = default;

void StatusBar::refresh(StateAspects aspects)
{
    if (aspects & StateAspect::status) {
        const bool syncing = state_.sync().syncing();
        spinner_->setVisible(syncing);
        syncIcon_->setVisible(!syncing);
        const QString &status = state_.bars().status();
        status_->setText(status.isEmpty() ? QStringLiteral("Güncel") : status);
        status_->setToolTip(status_->text());
    }
    if (aspects & StateAspect::accounts) {
        const qsizetype waiting = state_.accounts().reloginNeeded().size();
        login_->setVisible(waiting > 0);
        login_->setText(QString::number(waiting) + QStringLiteral(" hesapta yeniden giriş gerekli"));
    }
    if (aspects & (StateAspect::list | StateAspect::search))
        count_->setText(listSizeText(state_.list().mails()));
    if (aspects & (StateAspect::services | StateAspect::settings | StateAspect::accounts)) {
        const AgentClient &agent = state_.services().agent();
        const QString text = aiText(agent);
        // The usage label is the service's text.
        if (text != ai_->accessibleName()) {
            ai_->setText(plainMenuText(text));
            ai_->setAccessibleName(text);
            restyle();
        }
    }
}

void StatusBar::restyle()
{
    const Theme &theme = themeOf(this);
    const ThemeColors &c = theme.colors;
    const QColor flag = flagColor(this);
    syncIcon_->setPixmap(themeIcon(QStringLiteral("check-circle"), c.primary).pixmap(QSize(kIcon, kIcon), devicePixelRatioF()));
    login_->setIcon(themeIcon(QStringLiteral("warning"), flag));
    const bool aiOn = state_.services().agent().enabled();
    ai_->setIcon(themeIcon(QStringLiteral("sparkle"), aiOn ? c.primary : c.outline));
    update();
}

void StatusBar::paintEvent(QPaintEvent *)
{
    const ThemeColors &c = themeOf(this).colors;
    QPainter painter(this);
    painter.fillRect(rect(), c.surfaceContainerLow);
    painter.fillRect(QRect(0, 0, width(), 1), Theme::alpha(c.outlineVariant, 0.7));
}

void StatusBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        restyle();
    QWidget::changeEvent(event);
}
