#pragma once
// Starting the program hidden when the user signs in: the Windows Run key (host/win/run_key) or
// an XDG autostart file (platform/xdg_autostart). Free of Qt, so both sides implement it.

class AutoStart {
public:
    virtual ~AutoStart() = default;
    // False while TOLVI_DATA_DIR is present (even empty): the entry is then never changed, and
    // the settings show the switch disabled.
    virtual bool supported() const = 0;
    virtual bool isEnabled() const = 0;
    // Adds or removes the entry; does nothing when not supported. Failures are silent: the
    // switch shows what isEnabled() reads afterwards.
    virtual void set(bool on) = 0;
};
