/*
 * Shows the version and runs one update check at a time, reporting its sentence to the window. A
 * click on the button enters check(), which turns the busy state on and starts a coroutine; that
 * coroutine turns it off again when the answer comes. The coroutine can outlive this widget, so it
 * reaches the widget and the window through guarded pointers.
 */
#include "ui/settings/settings_update_check.h"

#include "core/async.h"
#include "core/version.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/update/update_controller.h"
#include "ui/widgets/busy_spinner.h"
#include "ui/window_services.h"
#include "ui/wizard/wizard_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

SettingsUpdateCheck::SettingsUpdateCheck(UpdateController *updates, WindowServices &services, QWidget *parent)
    : QWidget(parent), updates_(updates), services_(services)
{
    setObjectName(QStringLiteral("settings-update-check"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel *version = wizard_parts::textLabel(QStringLiteral("Tolvi Mail ") + appVersionLabel(), ThemeMetrics().type.labelMedium, 400, this, true);
    version->setObjectName(QStringLiteral("settings-version"));
    version->setWordWrap(false);
    row->addWidget(version);
    // From here on button_ and spinner_ stay null when updates are off. setBusy() uses both
    // without a test, which holds because check() is connected only to the button made below.
    if (!updates || !updates->enabled())
        return;
    spinner_ = new BusySpinner(14, this);
    spinner_->hide();
    row->addWidget(spinner_);
    button_ = new QPushButton(QStringLiteral("Güncellemeleri denetle"), this);
    button_->setObjectName(QStringLiteral("settings-update-check-button"));
    button_->setProperty("variant", QStringLiteral("text"));
    followTheme(button_, [this](const Theme &t) {
        button_->setIcon(themeIconBesideText(QStringLiteral("system-update"), t.colors.primary));
        button_->setIconSize(iconBesideTextSize(18));
    });
    connect(button_, &QPushButton::clicked, this, &SettingsUpdateCheck::check);
    row->addWidget(button_);
}

void SettingsUpdateCheck::setBusy(bool busy)
{
    busy_ = busy;
    button_->setEnabled(!busy);
    spinner_->setVisible(busy);
    button_->setIcon(busy ? QIcon() : themeIconBesideText(QStringLiteral("system-update"), themeOf(this).colors.primary));
}

void SettingsUpdateCheck::check()
{
    // updates_ turns null by itself once the controller is destroyed, so a later click does
    // nothing.
    if (busy_ || !updates_)
        return;
    setBusy(true);
    // The lambda captures nothing and takes its values as parameters: a coroutine keeps its
    // parameters in its own frame, while captures would go with the temporary lambda at the first
    // suspension.
    fireAndForget(
        [](QPointer<SettingsUpdateCheck> self, UpdateController *updates, QPointer<QWidget> window,
           WindowServices *services) -> QCoro::Task<> {
            QCoro::Task<QString> checking = updates->check();
            // The dialog may close during this wait, so self and window are tested only after it.
            const QString sentence = co_await std::move(checking);
            if (self)
                self->setBusy(false);
            // The window's notice, also when the dialog closed meanwhile; none once it went.
            if (window)
                services->showNotice(sentence);
        }(this, updates_.data(), QPointer<QWidget>(window()), &services_),
        QStringLiteral("güncelleme denetimi"));
}
