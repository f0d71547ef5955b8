#pragma once
// The add-account wizard opened over a themed window as the main window opens it, on the
// wizard rig's state; screenshots of its steps in <build>/screenshots/<area>/wizard-*.png.
#include "wizard_rig.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include "core/timed_wait.h"

#include "ui/screen_timings.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/window_overlay.h"
#include "ui/wizard/account_wizard_panel.h"

#include <QDir>
#include <QTest>
#include <memory>
#include <optional>

namespace wizard_test {

inline QString wizardShotDir()
{
    const QString dir = testpaths::screenshotDir(TOLVI_SCREENSHOT_AREA);
    QDir().mkpath(dir);
    return dir;
}

// The wizard's environment with a DNS that answers only once release fires: a Google MX record,
// so smart add opens the Gmail form.
inline WizardEnvironment heldLookup(WizardEnvironment env, std::shared_ptr<OneShot> release)
{
    env.lookup = [release](QString, QString) -> QCoro::Task<QStringList> {
        return [](std::shared_ptr<OneShot> shot) -> QCoro::Task<QStringList> {
            co_await waitForShot(shot.get(), std::chrono::seconds(10));
            co_return QStringList{QStringLiteral("10 aspmx.l.google.com.")};
        }(release);
    };
    return env;
}

// The wizard opened over a themed window, as the main window opens it.
struct ScreenRig {
    WizardRig w;
    QWidget window;
    std::optional<QCoro::Task<>> open;
    AccountWizard *wizard = nullptr;
    AccountWizardPanel *panel = nullptr;
    Brightness brightness = Brightness::light;

    void start(Brightness shade = Brightness::light, std::optional<WizardEnvironment> environment = std::nullopt)
    {
        brightness = shade;
        ScreenTimings::setCurrent(ScreenTimings().scaled(0));
        if (!w.rig.state)
            w.rig.start();
        applyTheme(&window, buildTheme(shade));
        window.resize(1100, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        open = showAccountWizard(&window, *w.rig.state, w, environment.value_or(w.environment()));
        deliverQueued();
        wizard = window.findChild<AccountWizard *>();
        panel = window.findChild<AccountWizardPanel *>();
        QVERIFY(wizard && panel);
        w.current = wizard;
    }

    ~ScreenRig()
    {
        if (WindowOverlay *overlay = WindowOverlay::topOf(&window))
            overlay->done(0);
        if (open)
            wait(std::move(*open));
    }

    template <typename T = QWidget>
    T *find(const QString &name) const
    {
        return panel->findChild<T *>(name);
    }

    bool closed() const { return WindowOverlay::topOf(&window) == nullptr; }

    void shoot(const QString &name)
    {
        deliverQueued();
        const QString suffix = brightness == Brightness::dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        QVERIFY(window.grab().save(wizardShotDir() + QStringLiteral("/wizard-") + name + suffix + QStringLiteral(".png")));
    }
};

} // namespace wizard_test
