/*
 * Builds a title, a text and two buttons as a panel inside a WindowOverlay, then suspends until
 * the overlay yields a number. The buttons finish the overlay with 0 or 1, and the coroutine turns
 * that number into a bool. The request is taken by value, so its texts and key stay valid in the
 * coroutine's frame during the wait.
 */
#include "ui/widgets/confirm_overlay.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"
#include "ui/widgets/window_overlay.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<bool> confirmInWindow(QWidget *context, ConfirmRequest request)
{
    if (!context)
        co_return false;
    auto *overlay = new WindowOverlay(context);
    const Theme &theme = themeOf(context);
    auto *panel = new QFrame;
    panel->setObjectName(request.key + QStringLiteral("_dialog"));
    panel->setProperty("role", QStringLiteral("dialog"));
    panel->setAccessibleName(request.title);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *icon = new QLabel(panel);
    icon->setPixmap(themeIcon(QStringLiteral("warning"), theme.colors.error).pixmap(24, 24));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto *title = new QLabel(request.title, panel);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::font(ThemeMetrics().type.titleLarge, 600));
    title->setWordWrap(true);
    head->addWidget(title, 1);
    layout->addLayout(head);

    auto *text = new QLabel(request.text, panel);
    text->setObjectName(request.key + QStringLiteral("_text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(Theme::font(theme.metrics.type.bodyMedium));
    text->setProperty("muted", true);
    layout->addWidget(text);
    layout->addSpacing(6);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(request.cancelText, panel);
    cancel->setObjectName(request.key + QStringLiteral("_cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    auto *accept = new QPushButton(request.acceptText, panel);
    accept->setObjectName(request.key + QStringLiteral("_accept"));
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    panel->setMinimumWidth(420);
    panel->setMaximumWidth(480);

    // The overlay is the connection's context object, so these lambdas are disconnected with it
    // and cannot call a destroyed overlay.
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->done(0); });
    QObject::connect(accept, &QPushButton::clicked, overlay, [overlay] { overlay->done(1); });
    overlay->setMaximumContentSize(QSize(480, 400));
    overlay->setContent(panel);
    // Opened first and awaited only after the focus is set: code behind the co_await runs once an
    // answer exists, too late to choose the default button.
    auto waiting = overlay->open();
    cancel->setFocus(); // the safe answer is the default
    const int answer = co_await std::move(waiting);
    // Any number other than 1 counts as a refusal. Neither context nor overlay is touched after
    // the wait, since both may be gone by then.
    co_return answer == 1;
}
