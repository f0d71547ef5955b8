/*
 * Builds a small dialog panel, shows it in an overlay over the window and suspends until the
 * overlay is answered. The accept button stores the edited time and answers 1; the other ways out
 * answer 0, which becomes an empty result. The overlay deletes itself after its answer, so the
 * time travels back in storage that does not belong to it.
 */
#include "ui/widgets/time_pick.h"

#include "ui/theme/theme.h"
#include "ui/widgets/window_overlay.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <memory>

QCoro::Task<std::optional<QTime>> pickTimeInWindow(QWidget *context, QString title, QTime preset)
{
    if (!context)
        co_return std::nullopt;
    auto *overlay = new WindowOverlay(context);
    const Theme &theme = themeOf(context);
    // Made without a parent; setContent below hands it to the overlay, which then deletes it along
    // with its controls.
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("notify-time_dialog"));
    panel->setProperty("role", QStringLiteral("dialog"));
    panel->setAccessibleName(title);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(14);
    auto *heading = new QLabel(title, panel);
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(Theme::font(theme.metrics.type.titleLarge, 600));
    layout->addWidget(heading);
    auto *edit = new QTimeEdit(preset, panel);
    edit->setObjectName(QStringLiteral("notify-time_edit"));
    edit->setAccessibleName(title);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // Stepping past the end of a section starts it over: the hour goes from 23 to 00.
    edit->setWrapping(true);
    edit->setFont(Theme::font(theme.metrics.type.headlineSmall));
    edit->setAlignment(Qt::AlignCenter);
    edit->setMinimumHeight(48);
    layout->addWidget(edit);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"), panel);
    cancel->setObjectName(QStringLiteral("notify-time_cancel"));
    cancel->setProperty("variant", QStringLiteral("outlined"));
    auto *accept = new QPushButton(QStringLiteral("Tamam"), panel);
    accept->setObjectName(QStringLiteral("notify-time_accept"));
    accept->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    panel->setFixedWidth(320);

    // Shared by the handler and this coroutine, so that the value can be read after the wait
    // without touching edit, which goes with the overlay.
    auto picked = std::make_shared<QTime>(preset);
    QObject::connect(cancel, &QPushButton::clicked, overlay, [overlay] { overlay->done(0); });
    QObject::connect(accept, &QPushButton::clicked, overlay, [overlay, edit, picked] {
        *picked = edit->time();
        overlay->done(1);
    });
    overlay->setMaximumContentSize(QSize(320, 300));
    overlay->setContent(panel);
    auto waiting = overlay->open();
    // open() gives the focus to the panel as it starts, so the field takes it afterwards and
    // typing changes the time at once.
    edit->setFocus();
    const int answer = co_await std::move(waiting);
    if (answer != 1)
        co_return std::nullopt;
    co_return *picked;
}
