"""F1 in the running program: the settings dialog opens at its keyboard shortcuts, which list
every shortcut with its keys as the list writes them (not Qt's Turkish names of the keys), in the
list's order."""

import e2e
from e2e import check, find, wait_for

SHORTCUTS = [
    ("Ctrl+K", "Komut paleti: komut, klasör, mail ara, Tolvi AI'a sor"),
    ("Ctrl+F", "Tüm maillerde ara (üst çubuk)"),
    ("Ctrl+N", "Yeni mail"),
    ("F5", "Şimdi senkronize et"),
    ("Ctrl+J", "Tolvi AI panelini aç / kapat"),
    ("Ctrl+B", "Kenar çubuğunu göster / gizle"),
    ("F1", "Bu kısayol listesi"),
    ("Ctrl+R", "Seçili maile yanıtla"),
    ("Ctrl+Shift+R", "Tümünü yanıtla"),
    ("Delete", "Seçili maili (ya da işaretlenenleri) çöp kutusuna taşı"),
    ("Esc", "İşaretlemeyi kaldır"),
    ("Ctrl+Enter", "Maili gönder"),
    ("Enter", "Soruyu gönder"),
    ("Shift+Enter", "Yeni satır"),
]


def scenario(s):
    app = s.start_program()
    e2e.sign_in(s, app)
    s.step("inbox")
    s.screen.key("F1")
    settings = find(app, "frame", "Ayarlar")
    section = find(settings, "check box", "Klavye kısayolları")
    wait_for("the shortcuts section chosen", lambda: section.getState().contains(e2e._atspi().STATE_CHECKED), 10)
    # Each key cap reads "what it does: its keys".
    expected = [text + ": " + keys for keys, text in SHORTCUTS]
    texts = {text for _, text in SHORTCUTS}
    listed = lambda: [n.name for n in e2e.walk(settings, visible_only=False)
                      if e2e.role_of(n) == "label" and (n.name or "").rsplit(": ", 1)[0] in texts and ": " in n.name]
    wait_for("the shortcuts listed", lambda: len(listed()) >= len(expected), 20)
    s.step("shortcuts")
    check(listed() == expected, "the shortcuts listed:\n  %s" % "\n  ".join(listed()))
    s.screen.key("Escape")
    e2e.gone(app, "frame", "Ayarlar")


e2e.run(scenario)
