/*
 * Asks for a link address in a panel laid over the window and returns the answer through a
 * coroutine. The typed text passes through linkAddressFromInput and then delta::isAllowedLink. An
 * accepted or empty address goes into a shared string before the overlay closes with 1, while
 * cancelling closes it with 0. The coroutine reads that string only after a result of 1, so an
 * empty text (remove the link) stays distinct from no answer.
 */
#include "ui/compose/link_question.h"

#include "core/link_scheme.h"
#include "ui/compose/delta.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/window_overlay.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

QString linkAddressFromInput(const QString &input)
{
    const QString address = input.trimmed();
    if (address.isEmpty() || !linkScheme(address).isEmpty())
        return address;
    if (address.contains(QLatin1Char('@')) && !address.contains(QLatin1Char('/')))
        return QStringLiteral("mailto:") + address;
    return QStringLiteral("https://") + address;
}

QCoro::Task<std::optional<QString>> askLinkAddress(QWidget *context, QString current)
{
    if (!context)
        co_return std::nullopt;
    auto *overlay = new WindowOverlay(context);
    const Theme &theme = themeOf(context);
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("link_dialog"));
    panel->setProperty("role", QStringLiteral("dialog"));
    panel->setAccessibleName(QStringLiteral("Bağlantı"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Bağlantı"), panel);
    title->setFont(Theme::font(theme.metrics.type.titleLarge, 600));
    layout->addWidget(title);
    auto *field = new QLineEdit(current, panel);
    field->setObjectName(QStringLiteral("link-address"));
    field->setAccessibleName(QStringLiteral("Bağlantı adresi"));
    field->setPlaceholderText(QStringLiteral("https://ornek.com"));
    field->selectAll();
    layout->addWidget(field);
    auto *error = new QLabel(QStringLiteral("Bu adres bağlantı olamaz: http, https, mailto veya tel ile başlamalı."), panel);
    error->setObjectName(QStringLiteral("link-error"));
    error->setProperty("error", true);
    error->setWordWrap(true);
    error->hide();
    layout->addWidget(error);
    auto *buttons = new QHBoxLayout;
    QPushButton *remove = nullptr;
    if (!current.isEmpty()) {
        remove = new QPushButton(QStringLiteral("Bağlantıyı kaldır"), panel);
        remove->setObjectName(QStringLiteral("link_remove"));
        remove->setProperty("variant", QStringLiteral("text"));
        buttons->addWidget(remove);
    }
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"), panel);
    cancel->setObjectName(QStringLiteral("link_cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    auto *accept = new QPushButton(QStringLiteral("Uygula"), panel);
    accept->setObjectName(QStringLiteral("link_accept"));
    accept->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    panel->setMinimumWidth(420);

    // Shared between the button handlers and the coroutine, so the text can still be read after
    // the await without touching the field.
    auto answer = std::make_shared<QString>();
    const auto take = [overlay, field, error, answer] {
        const QString address = linkAddressFromInput(field->text());
        // An empty address skips the check, so clearing the field and applying removes the link
        // just as the remove button does. A refused address leaves the overlay open with the text
        // in place.
        if (!address.isEmpty() && !delta::isAllowedLink(address)) {
            setStyleProperty(field, "error", true);
            error->show();
            overlay->refit();
            return;
        }
        *answer = address;
        overlay->done(1);
    };
    // textEdited fires for the user's typing only, not for text set by code. The first edit after
    // a refusal takes the error away and refits the panel.
    QObject::connect(field, &QLineEdit::textEdited, overlay, [overlay, field, error] {
        if (error->isHidden())
            return;
        setStyleProperty(field, "error", false);
        error->hide();
        overlay->refit();
    });
    QObject::connect(accept, &QPushButton::clicked, overlay, take);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->done(0); });
    if (remove)
        QObject::connect(remove, &QPushButton::clicked, overlay, [overlay, answer] {
            // Closes with the same result as accepting; the empty answer alone marks the removal.
            answer->clear();
            overlay->done(1);
        });
    overlay->setMaximumContentSize(QSize(480, 300));
    overlay->setContent(panel);
    auto waiting = overlay->open();
    field->setFocus();
    const int result = co_await std::move(waiting);
    // Every result but 1 counts as closed without an answer.
    if (result != 1)
        co_return std::nullopt;
    co_return *answer;
}
