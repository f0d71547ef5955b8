// The dialog that signs an account of our service in again.
#include "ui/settings/accounts_tab.h"

#include "core/async.h"
#include "ui/theme/theme.h"
#include "ui/widgets/window_overlay.h"
#include "ui/wizard/wizard_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Shows the password dialog over the context widget and finishes when the overlay closes, whether
// by cancelling or after a successful sign-in. A failed attempt keeps it open with the reason
// shown, so the user can try again. The email only serves the title; the sign-in itself goes by
// account id.
QCoro::Task<> showReloginDialog(QWidget *context, AccountsTabViewModel *model, qint64 accountId, QString email)
{
    if (!context || !model)
        co_return;
    // The model can go away while the dialog is open, so each attempt checks this pointer first.
    QPointer<AccountsTabViewModel> alive(model);
    auto *overlay = new WindowOverlay(context);
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("relogin-dialog"));
    panel->setProperty("role", QStringLiteral("dialog"));
    const QString title = QStringLiteral("Yeniden giriş · ") + email;
    panel->setAccessibleName(title);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(10);
    layout->addWidget(wizard_parts::textLabel(title, ThemeMetrics().type.titleLarge, 600, panel));
    QLabel *caption = wizard_parts::textLabel(QStringLiteral("Parola"), ThemeMetrics().type.bodySmall, 600, panel);
    layout->addWidget(caption);
    auto *field = new QLineEdit(panel);
    field->setObjectName(QStringLiteral("relogin-password"));
    field->setAccessibleName(QStringLiteral("Parola"));
    field->setEchoMode(QLineEdit::Password);
    caption->setBuddy(field);
    layout->addWidget(field);
    QLabel *failure = wizard_parts::textLabel(QString(), ThemeMetrics().type.bodySmall, 400, panel);
    failure->setObjectName(QStringLiteral("relogin-failure"));
    failure->setProperty("error", true);
    failure->hide();
    layout->addWidget(failure);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"), panel);
    cancel->setObjectName(QStringLiteral("relogin-cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    auto *signIn = new QPushButton(QStringLiteral("Giriş yap"), panel);
    signIn->setObjectName(QStringLiteral("relogin-sign-in"));
    buttons->addWidget(cancel);
    buttons->addWidget(signIn);
    layout->addLayout(buttons);
    // The 48 is the layout's left and right margins of 24 each, which leaves 420 for the content.
    // The overlay's maximum width below uses the same sum.
    panel->setFixedWidth(420 + 48);

    QPointer<WindowOverlay> open(overlay);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->done(0); });
    // The button's enabled state doubles as the marker of a running attempt. The check is needed
    // because Return in the password field calls this too, and that works even while the button is
    // disabled.
    auto attempt = [=]() {
        if (!alive || !signIn->isEnabled())
            return;
        signIn->setEnabled(false);
        // Everything the coroutine needs is passed as a parameter and so lives in its own frame;
        // the temporary lambda is gone once the first wait suspends.
        fireAndForget(
            [](QPointer<AccountsTabViewModel> model, QPointer<WindowOverlay> overlay, qint64 id, QString password, QPushButton *button,
               QLabel *failureLabel) -> QCoro::Task<> {
                QCoro::Task<std::optional<QString>> trying = model->relogin(id, std::move(password));
                const std::optional<QString> failed = co_await std::move(trying);
                // The dialog may have been cancelled while the sign-in ran. The button and the
                // label are plain pointers into the panel, so they are touched only after this
                // check.
                if (!overlay)
                    co_return;
                // No text means there is no failure to report, and the dialog closes with result
                // 1; cancelling uses 0.
                if (!failed) {
                    overlay->done(1);
                    co_return;
                }
                failureLabel->setText(*failed);
                failureLabel->show();
                button->setEnabled(true);
                // The failure text makes the panel taller. The panel takes its new size first,
                // then the overlay fits itself around it.
                if (auto *panel = overlay->content())
                    panel->adjustSize();
                overlay->refit();
            }(alive, open, accountId, field->text(), signIn, failure),
            QStringLiteral("Yeniden giriş"));
    };
    QObject::connect(signIn, &QPushButton::clicked, overlay, attempt);
    QObject::connect(field, &QLineEdit::returnPressed, overlay, attempt);
    overlay->setMaximumContentSize(QSize(420 + 48, 360));
    overlay->setContent(panel);
    auto waiting = overlay->open();
    // The focus has to be set between opening and waiting, because the wait ends only when the
    // dialog has closed.
    field->setFocus();
    co_await std::move(waiting);
    // The typed password went with the panel.
}
