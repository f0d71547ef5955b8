"""Read and act: an HTML mail shown by the web engine (its document, headings and table in the
accessible tree, not a plain-text view); a search from the top bar; flag, move and delete, seen
on the server; then the same pass by keyboard alone."""

from email.message import EmailMessage
from email.utils import format_datetime
import datetime
import re

import e2e
from e2e import check, find, wait_for

HTML_SUBJECT = "Aralık bülteni: yeni fiyatlar"
MOUSE_SUBJECTS = ["Kargo takip numarası zeytin", "Toplantı notları zeytin", "Eski kampanya zeytin"]
KEY_SUBJECTS = ["Kargo takip numarası incir", "Toplantı notları incir", "Eski kampanya incir"]


def mail(subject, minutes_ago, html=None):
    m = EmailMessage()
    m["From"] = "Mehmet Kaya <mehmet@ornek.test>"
    m["To"] = "ayse@example.com"
    m["Subject"] = subject
    m["Date"] = format_datetime(datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=minutes_ago))
    m["Message-ID"] = "<%d.e2e@ornek.test>" % abs(hash(subject))
    m.set_content("Merhaba Ayşe,\n\n%s hakkında kısa bir not.\n" % subject)
    if html:
        m.add_alternative(html, subtype="html")
    return bytes(m)


GREEN = (0x1B, 0x5E, 0x20)
HTML = """<html><body>
<div style="background-color:#1b5e20;color:#ffffff;padding:24px"><h1>Aralık fiyatları</h1></div>
<p>Yeni listemiz <b>1 Ocak</b> itibarıyla geçerlidir.</p>
<table border="1"><tr><th>Ürün</th><th>Fiyat</th></tr><tr><td>Zeytinyağı</td><td>420 TL</td></tr></table>
</body></html>"""


def deliver(s):
    s.peers.deliver("INBOX", mail(HTML_SUBJECT, 1, HTML))
    for i, subject in enumerate(MOUSE_SUBJECTS + KEY_SUBJECTS):
        s.peers.deliver("INBOX", mail(subject, 5 + i))


def row(app, subject):
    return find(e2e.mail_list(app), "list item", re.compile(re.escape(subject)))


def on_server(s, subject, mailbox, flag=None):
    """Waits until Dovecot holds the mail in the mailbox (with the flag)."""
    def holds():
        found = s.peers.holds("mailbox", mailbox, "header", "subject", subject)
        return [m for m in found if flag is None or flag in m["flags"]]
    return wait_for("%r in %s%s on the server" % (subject, mailbox, " " + flag if flag else ""), holds, 60)


# Qt leaves popup menus out of the accessible tree (a screen reader follows their focus): the
# folder menu lists the account's other folders in the sidebar's order, where "Faturalar" is
# the fourth; the server's side checks that it was the one chosen.
def choose_faturalar(screen):
    for _ in range(4):
        screen.key("Down")
    screen.key("Return")


def listed_only(app, word, count):
    wait_for("only the %d mails with %r listed" % (count, word),
             lambda: (lambda rows: len(rows) == count and all(word in r for r in rows))(e2e.mail_rows(app)), 30)


def by_mouse(s, app):
    screen = s.screen
    screen.click(find(app, "text", "Tüm maillerde ara"))
    screen.type("zeytin")
    screen.key("Return")
    listed_only(app, "zeytin", 3)
    s.step("search")
    flagged, moved, deleted = MOUSE_SUBJECTS
    screen.click(row(app, flagged))
    screen.click(find(app, "push button", "Bayrakla"))
    find(app, "push button", "Bayrağı kaldır")
    on_server(s, flagged, "INBOX", "\\Flagged")
    s.step("flagged")
    screen.click(row(app, moved))
    screen.click(find(app, "push button", "Klasöre taşı"))
    choose_faturalar(screen)
    on_server(s, moved, "Faturalar")
    s.step("moved")
    screen.click(row(app, deleted))
    screen.click(find(app, "push button", "Sil (çöp kutusuna taşı)"))
    on_server(s, deleted, "Trash")
    listed_only(app, "zeytin", 1)
    s.step("deleted")


def by_keys(s, app):
    """The same pass with the keyboard alone."""
    screen = s.screen
    screen.key("ctrl+f")
    screen.key("ctrl+a")
    screen.type("incir")
    screen.key("Return")
    listed_only(app, "incir", 3)
    s.step("keys-search")
    flagged, moved, deleted = KEY_SUBJECTS
    mails = e2e.mail_list(app)
    e2e.tab_to(screen, mails)
    chosen = lambda: next((c.name for c in e2e._children(mails) if c.getState().contains(e2e._atspi().STATE_SELECTED)), "")

    def choose(subject):
        screen.key("Home")
        for _ in range(5):
            if subject in chosen():
                break
            screen.key("Down")
            try:
                wait_for("the next row chosen", lambda: subject in chosen(), 1)
            except e2e.Failure:
                pass
        check(subject in chosen(), "the keys never chose %r (chosen: %r)" % (subject, chosen()))
        find(app, "label", subject)  # the reading pane shows it

    choose(flagged)
    screen.key("ctrl+k")
    screen.type("Bayrakla")
    find(app, "list item", re.compile("^Bayrakla"))
    screen.key("Return")
    on_server(s, flagged, "INBOX", "\\Flagged")
    s.step("keys-flagged")
    e2e.tab_to(screen, mails)
    choose(moved)
    move = find(app, "push button", "Klasöre taşı")
    e2e.tab_to(screen, move)
    screen.key("space")
    choose_faturalar(screen)
    on_server(s, moved, "Faturalar")
    s.step("keys-moved")
    e2e.tab_to(screen, mails)
    choose(deleted)
    screen.key("Delete")
    on_server(s, deleted, "Trash")
    listed_only(app, "incir", 1)
    s.step("keys-deleted")


def scenario(s):
    deliver(s)
    app = s.start_program()
    e2e.sign_in(s, app)
    screen = s.screen
    screen.click(row(app, HTML_SUBJECT))
    # The web engine shows the HTML part: its document, painted with the mail's own colours
    # (a plain-text view has neither).
    document = find(app, "document web", seconds=60)
    # The document itself has no extents; the view that holds it has.
    x, y, w, h = document.parent.queryComponent().getExtents(e2e._atspi().DESKTOP_COORDS)

    def green_pixels():
        from PIL import ImageGrab
        image = ImageGrab.grab(xdisplay=s.desktop.display).crop((x, y, x + w, y + h))
        return sum(count for count, colour in image.getcolors(w * h) if colour[:3] == GREEN)

    wait_for("the mail's green heading painted in the document", lambda: green_pixels() > 2000, 60)
    s.step("html-mail")
    by_mouse(s, app)
    by_keys(s, app)


e2e.run(scenario)
