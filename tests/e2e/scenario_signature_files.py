"""Signature files: in a new mail's "İmza" menu, "Yeni imza ekle…" opens the designer; a logo and
an HTML file are picked through the real file dialog (each pick ends and is used), and the saved
signature holds both: the database's row carries the file's HTML and the logo as a data URI, and
the composer shows the new signature."""

import json
import os

import e2e
from e2e import check, find, wait_for

# Typed by xdotool, which drops letters outside the keyboard map (ı, ş, ğ) under load.
HTML_TEXT = "Dosyadaki imza E2E"


def files(s):
    """A logo and an exported signature in the user's documents, as a user would pick them."""
    from PIL import Image
    folder = os.path.join(s.desktop.home, "Belgeler")
    os.makedirs(folder, exist_ok=True)
    logo = os.path.join(folder, "logo.png")
    Image.new("RGB", (120, 60), (29, 78, 216)).save(logo)
    page = os.path.join(folder, "imza.htm")
    with open(page, "w", encoding="utf-8") as f:
        f.write("<html><body><p><b>%s</b></p></body></html>" % HTML_TEXT)
    for p in (folder, logo, page):
        os.chown(p, s.desktop.uid, s.desktop.gid)
    return logo, page


def button(root, name, seconds=30):
    """A button by its name, whatever kind of button the toolkit reports it as."""
    kinds = ("push button", "push button menu", "toggle button", "check box", "radio button")
    return wait_for("a button named %r" % name,
                    lambda: next((n for n in e2e.walk(root) if e2e.role_of(n) in kinds and n.name == name), None), seconds)


def press(node):
    """Presses a control as a screen reader does (it may lie below the form's visible part)."""
    node.queryAction().doAction(0)


def scenario(s):
    app = s.start_program()
    e2e.sign_in(s, app)
    logo, page = files(s)
    screen = s.screen
    screen.click(find(app, "push button", "Yeni mail"))
    screen.click(button(app, "İmza"))
    # The menu's last entry, "Yeni imza ekle…", chosen by the keyboard.
    screen.key("Up", "Return")
    find(app, None, "İmza tasarımcısı", seconds=30)
    s.step("designer")

    press(button(app, "Logo seç"))
    e2e.pick_file(s, app, "Logo seç", logo, "logo-dialog")
    button(app, "Logoyu değiştir")  # the pick ended and the logo is used
    s.step("logo")

    screen.click(button(app, "Serbest düzen"))
    press(button(app, "HTML dosyası aç"))
    e2e.pick_file(s, app, "HTML dosyası aç", page, "html-dialog")
    s.step("html-file")

    press(button(app, "Kaydet"))
    e2e.gone(app, None, "İmza tasarımcısı", seconds=30)
    rows = wait_for("the stored signature", lambda: s.desktop.query("SELECT name, html, data_json FROM signatures"), 30)
    check(len(rows) == 1, "signatures stored: %d" % len(rows))
    name, html, data = rows[0]
    check(HTML_TEXT in html, "the signature's HTML: %r" % html[:300])
    document = json.loads(data)
    check(document["template"] == "html", "template: %r" % document["template"])
    check(HTML_TEXT in document["customHtml"], "customHtml: %r" % document["customHtml"][:300])
    check((document["logoDataUri"] or "").startswith("data:image/png;base64,"), "logo: %r" % (document["logoDataUri"] or "")[:60])
    find(app, None, "İmza · " + name, seconds=30)  # the composer shows it
    s.step("stored")


e2e.run(scenario)
