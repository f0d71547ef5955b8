"""Write and send: a new mail with an attachment chosen in the real file dialog, sent after the
undo delay; the SMTP server's message carries the recipient, the subject, the body and the file
as it is on disk; Sent lists it."""

import email
import email.policy
import os

import e2e
from e2e import check, find, wait_for

RECIPIENT = "mehmet.kaya@ornek.test"
# Typed by xdotool, which drops letters outside the keyboard map (ı, ş, ğ) under load.
SUBJECT = "Aralik teklifi ve fiyat listesi"
BODY = "Merhaba Mehmet, istedigin fiyat listesi ekte."


def attachment(s):
    """A file in the user's documents, as a user would pick it."""
    folder = os.path.join(s.desktop.home, "Belgeler")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "fiyat-listesi-2026.pdf")
    data = b"%PDF-1.4\n% Tolvi e2e\n" + bytes(range(256)) * 8 + b"\n%%EOF\n"
    with open(path, "wb") as f:
        f.write(data)
    for p in (folder, path):
        os.chown(p, s.desktop.uid, s.desktop.gid)
    return path, data


def scenario(s):
    app = s.start_program()
    e2e.sign_in(s, app)
    path, data = attachment(s)
    screen = s.screen
    screen.click(find(app, "push button", "Yeni mail"))
    screen.click(find(find(app, "frame", "Kime"), "text"))
    screen.type(RECIPIENT + ",")
    find(app, "frame", RECIPIENT)
    screen.click(find(app, "text", "Konu"))
    screen.type(SUBJECT)
    screen.click(find(app, "text", "İleti metni"))
    screen.type(BODY)
    s.step("compose")
    screen.click(find(app, "push button", "Dosya ekle"))
    e2e.pick_file(s, app, "Dosya ekle", path, "file-dialog")
    find(find(app, "label", "Ekler", seconds=30).parent, "filler", os.path.basename(path))
    s.step("attached")
    screen.click(find(app, "push button", "Gönder"))
    # The undo delay: nothing leaves before it ends.
    find(app, "push button", "Şimdi gönder")
    check(s.peers.sent() == [], "the mail left before the undo delay")
    s.step("undo-delay")
    sent = wait_for("the SMTP server's message", s.peers.sent, 60)
    check(len(sent) == 1, "the SMTP server got %d messages" % len(sent))
    check(sent[0]["to"] == [RECIPIENT], "envelope recipients: %r" % sent[0]["to"])
    message = email.message_from_bytes(sent[0]["data"], policy=email.policy.default)
    check(message["Subject"] == SUBJECT, "subject: %r" % message["Subject"])
    check(RECIPIENT in message["To"], "To: %r" % message["To"])
    parts = {p.get_filename(): p.get_content() for p in message.iter_attachments()}
    check(parts.get(os.path.basename(path)) == data, "attachments: %r" % list(parts))
    text = message.get_body(("plain",)).get_content()
    check(BODY in text, "text part: %r" % text[:200])
    # The program put its copy in the server's Sent, and lists it there after a sync the user
    # asks for ("Şimdi eşitle", F5): the background sync does not bring it by itself yet.
    wait_for("the copy in the server's Sent", lambda: s.peers.holds("mailbox", "Sent", "header", "subject", SUBJECT), 60)
    e2e.folder(s, app, "Gönderilmiş")
    screen.key("F5")
    wait_for("the sent mail listed in Sent", lambda: any(SUBJECT in r for r in e2e.mail_rows(app)), 60)
    s.step("sent-folder")


e2e.run(scenario)
