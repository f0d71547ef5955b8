"""Killed while sending: a new mail sent with the undo delay, the program killed (SIGKILL) while
the delay runs, started again: the mail is back in a composer with its note, its recipient, subject
and text, and nothing went out, then or after."""

import glob
import os
import re
import signal

import e2e
from e2e import check, find

RECIPIENT = "mehmet.kaya@ornek.test"
# Typed by xdotool, which drops letters outside the keyboard map (ı, ş, ğ) under load.
SUBJECT = "Yarim kalan teklif"
BODY = "Merhaba Mehmet, fiyatlar asagida."
NOTE = "Bu mail gönderilmedi: program, gönderim bitmeden kapandı."


def scenario(s):
    app = s.start_program()
    e2e.sign_in(s, app)
    e2e.write_mail(s, app, RECIPIENT, SUBJECT, BODY)
    s.screen.click(find(app, "push button", "Gönder"))
    find(app, "push button", "Şimdi gönder")
    # The undo bar shows while the mail is written to disk on a thread of its own; the kill comes
    # once it is there (a few milliseconds, longer under load).
    pending = os.path.join(os.path.dirname(s.desktop.db_path), "pending_sends", "*", "draft.json")
    e2e.wait_for("the mail kept on disk", lambda: glob.glob(pending))
    program = s.desktop.program
    program.send_signal(signal.SIGKILL)
    program.wait(30)
    check(program.returncode == -signal.SIGKILL, "the program ended with %r" % program.returncode)
    check(s.peers.sent() == [], "the mail left before the undo delay ended")
    s.step("killed")

    app = s.start_program()
    find(app, None, NOTE, seconds=60)
    find(app, "frame", RECIPIENT)
    find(app, None, re.compile(re.escape(SUBJECT)))
    body = find(app, "text", "İleti metni").queryText()
    check(BODY in body.getText(0, body.characterCount), "the body: %r" % body.getText(0, body.characterCount))
    check(find(app, "push button", "Gönder") is not None, "no Send button")
    s.step("reopened")
    check(s.peers.sent() == [], "the mail was sent again without the user")


e2e.run(scenario)
