"""Every interactive control of the wizard, the main window, the composer and the settings dialog
has an accessible name: what a screen reader says there, and what the scenarios find controls
by. Lists each control without one (its role, its id where the toolkit gives it, its place in
the tree) and fails on any."""

import e2e
from e2e import find, wait_for

INTERACTIVE = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "password text",
               "entry", "spin button", "slider", "link", "page tab", "menu item", "check menu item",
               "radio menu item", "list", "tree", "table", "tree table"}


def unnamed(root):
    """Each interactive control under root without a name: (its role and id, its path)."""
    found = []
    for node in e2e.walk(root):
        if e2e.role_of(node) not in INTERACTIVE or (node.name or "").strip():
            continue
        try:
            ident = node.accessibleId
        except Exception:
            ident = ""
        found.append((e2e.role_of(node) + (" id=" + ident if ident else ""), e2e.path_of(node)))
    return found


SETTINGS_SECTIONS = ["Hesaplar", "İmzalar", "Tolvi AI", "Bildirimler", "Gönderici kuralları", "Genel",
                     "Klavye kısayolları"]


def scenario(s):
    app = s.start_program()
    missing = {}  # path -> (role, the screens it was seen on)

    def seen(screen, root=None):
        s.step(screen)
        for role, path in unnamed(root or app):
            missing.setdefault(path, (role, []))[1].append(screen)

    e2e.sign_in(s, app, seen=seen)
    seen("main-window")
    s.screen.click(find(app, "push button", "Yeni mail"))
    composer = find(app, "text", "Konu").parent.parent.parent
    seen("composer", composer)
    s.screen.click(find(composer, "push button", "Kapat"))
    e2e.gone(app, "text", "Konu")
    s.screen.click(find(find(app, "list", "Kenar çubuğu").parent, "push button", "Ayarlar"))
    settings = find(app, "frame", "Ayarlar")
    for section in SETTINGS_SECTIONS:
        s.screen.click(find(settings, "check box", section))
        wait_for("the settings section " + section, lambda: find(settings, "check box", section).getState().contains(
            e2e._atspi().STATE_CHECKED), 10)
        seen("settings-" + section, settings)
    print("%d interactive controls without an accessible name:" % len(missing))
    for path, (role, screens) in missing.items():
        print("  %s at %s (on %s)" % (role, path, ", ".join(screens)))
    e2e.check(not missing, "%d interactive controls without an accessible name" % len(missing))


e2e.run(scenario)
