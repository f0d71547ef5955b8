#include "ui/palette/command_palette.h"

#include "ui/palette/palette_panel.h"
#include "ui/widgets/window_overlay.h"

#include <QPointer>
#include <QTimer>
#include <memory>

namespace {

constexpr double kBackdropOpacity = 0.38;
constexpr double kTopShare = 0.2;

} // namespace

QCoro::Task<> showCommandPalette(QWidget *context, AppState &state, WindowCommands &commands)
{
    if (!context)
        co_return;
    QPointer<QWidget> window = context->window();
    auto *overlay = new WindowOverlay(context);
    overlay->setObjectName(QStringLiteral("palette-overlay"));
    overlay->setBackdropOpacity(kBackdropOpacity);
    overlay->setTopShare(kTopShare);
    overlay->setKeepsTop(true); // the field stays put while the results come and go
    overlay->setMaximumContentSize(QSize(620, 520));
    auto *panel = new PalettePanel(state, commands, overlay);
    overlay->setContent(panel);

    // The chosen entry's action, taken out of the panel before the overlay closes.
    auto chosen = std::make_shared<std::function<void()>>();
    QObject::connect(panel, &PalettePanel::runRequested, overlay, [overlay, panel, chosen](int row) {
        *chosen = panel->itemAt(row).action;
        overlay->done(1);
    });
    QObject::connect(panel, &PalettePanel::closeRequested, overlay, [overlay] { overlay->done(0); });
    QObject::connect(panel, &PalettePanel::rowsChanged, overlay, [overlay] { overlay->refit(); });

    auto waiting = overlay->open();
    const int result = co_await std::move(waiting);
    if (result != 1 || !*chosen || !window)
        co_return;
    // The overlay is hidden: the window draws its next frame without it now, and the action
    // runs after that from the event loop, so what it opens shows over the window.
    window->repaint();
    QTimer::singleShot(0, window.data(), [action = std::move(*chosen)] { action(); });
}
