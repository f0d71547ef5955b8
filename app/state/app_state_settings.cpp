// Window settings kept in the store: list density, sidebar, pane widths.
#include "state/app_state.h"

#include <cmath>

namespace {

// Reads and writes window settings as strings in the store, with no copy kept here, so each getter
// asks the store again. Density and sidebar changes mark the settings aspect and notify; pane
// widths are stored silently.
const QString kDensityKey = QStringLiteral("ui.density");
const QString kSidebarKey = QStringLiteral("ui.sidebar_hidden");

QString paneKey(const QString &name)
{
    return QStringLiteral("ui.w_") + name;
}

} // namespace

// Anything but the exact word "compact", a missing value included, means the normal list.
bool AppState::compactList()
{
    return db_->setting(kDensityKey) == QLatin1String("compact");
}

void AppState::setCompactList(bool on)
{
    db_->setSetting(kDensityKey, on ? std::optional<QString>(QStringLiteral("compact")) : std::nullopt);
    mark(Aspect::settings);
    notify();
}

bool AppState::sidebarHidden()
{
    return db_->setting(kSidebarKey) == QLatin1String("1");
}

void AppState::toggleSidebar()
{
    db_->setSetting(kSidebarKey, sidebarHidden() ? QStringLiteral("0") : QStringLiteral("1"));
    mark(Aspect::settings);
    notify();
}

int AppState::paneWidth(const QString &name, int fallback)
{
    const std::optional<QString> stored = db_->setting(paneKey(name));
    if (!stored)
        return fallback;
    bool ok = false;
    // Text that is not a whole number gives the fallback: " 240 " is read as 240, "240.5" is
    // rejected.
    const int width = stored->trimmed().toInt(&ok);
    return ok ? width : fallback;
}

void AppState::setPaneWidth(const QString &name, double width)
{
    // The shell shows the new width already; nothing to notify.
    db_->setSetting(paneKey(name), QString::number(std::lround(width)));
}
