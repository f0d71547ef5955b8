#pragma once
#include "core/export.h"
#include "ui/theme/theme.h"

#include <QDBusMessage>
#include <QObject>
#include <QPalette>
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>


// Where the system says whether the user prefers light or dark windows. Qt 6.4 has no colour-
// scheme hint, so each platform has its own source: the desktop portal's "color-scheme" setting
// on Linux, the apps' light-theme value of the registry on Windows.
class TOLVI_EXPORT SystemSchemeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // None: the system states no preference.
    virtual std::optional<Brightness> preferred() const = 0;

Q_SIGNALS:
    void changed();
};

// The desktop portal (org.freedesktop.portal.Settings, "org.freedesktop.appearance"
// "color-scheme": 1 dark, 2 light, 0 none), read once at start with a short time-out and
// followed through its SettingChanged signal.
class TOLVI_EXPORT PortalSchemeSource : public SystemSchemeSource {
    Q_OBJECT
public:
    explicit PortalSchemeSource(QObject *parent = nullptr);
    std::optional<Brightness> preferred() const override { return preferred_; }

    // The portal's value: 1 dark, 2 light, anything else none.
    static std::optional<Brightness> fromPortalValue(uint value);

private Q_SLOTS:
    // SettingChanged(group, key, value).
    void onSettingChanged(const QDBusMessage &message);

private:
    std::optional<Brightness> preferred_;
};

// "AppsUseLightTheme" under the current user's Personalize key: 0 dark, 1 light. Read again
// whenever asked; Windows repaints Qt's palette when it changes, which makes the follower ask.
class TOLVI_EXPORT RegistrySchemeSource : public SystemSchemeSource {
    Q_OBJECT
public:
    // settings: the Personalize key (the registry's own when none).
    explicit RegistrySchemeSource(std::unique_ptr<QSettings> settings = {}, QObject *parent = nullptr);
    ~RegistrySchemeSource() override;
    std::optional<Brightness> preferred() const override;

private:
    std::unique_ptr<QSettings> settings_;
};

// The source of this platform.
TOLVI_EXPORT std::unique_ptr<SystemSchemeSource> makeSystemSchemeSource();

// Dark when the palette's window colour is dark.
TOLVI_EXPORT Brightness brightnessOfPalette(const QPalette &palette);

// The brightness the windows follow: the system source's preference, else the lightness of the
// platform's palette as the application had it when this was built (build it before the first
// theme is applied: the theme's palette replaces the application's). Emits changed when it
// moves, on the source's signal or the system's theme change (which makes a registry source
// read again).
class TOLVI_EXPORT SystemBrightness : public QObject {
    Q_OBJECT
public:
    explicit SystemBrightness(std::unique_ptr<SystemSchemeSource> source = makeSystemSchemeSource(),
                              QObject *parent = nullptr);
    ~SystemBrightness() override;
    Brightness current() const { return current_; }

Q_SIGNALS:
    void changed(Brightness brightness);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    Brightness evaluate() const;

    std::unique_ptr<SystemSchemeSource> source_;
    Brightness platform_;
    Brightness current_;
};
