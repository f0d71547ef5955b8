"""Reply to a sender whose name holds a comma: the reply opened from the reading pane's
"Yanıtla" goes to "Kaya, Mehmet" as one address, after the undo delay; the SMTP server's message
names him whole in To and carries the thread's whole References chain."""

from email.message import EmailMessage
from email.utils import format_datetime, getaddresses
import datetime
import email
import email.policy
import re

import e2e
from e2e import check, find, wait_for

SUBJECT = "Re: Teklif revizyonu"
# Typed by xdotool, which drops letters outside the keyboard map (ı, ş, ğ) under load.
BODY = "Tesekkurler Mehmet, revizyon uygun."


def mail():
    m = EmailMessage()
    m["From"] = '"Kaya, Mehmet" <mehmet@ornek.test>'
    m["To"] = "ayse@example.com"
    m["Subject"] = SUBJECT
    m["Date"] = format_datetime(datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=3))
    m["Message-ID"] = "<c.e2e@ornek.test>"
    m["In-Reply-To"] = "<b.e2e@ornek.test>"
    m["References"] = "<a.e2e@ornek.test> <b.e2e@ornek.test>"
    m.set_content("Merhaba Ayşe,\n\nrevize teklif ektedir.\n")
    return bytes(m)


def scenario(s):
    s.peers.deliver("INBOX", mail())
    app = s.start_program()
    e2e.sign_in(s, app)
    screen = s.screen
    screen.click(find(e2e.mail_list(app), "list item", re.compile(re.escape(SUBJECT)), seconds=60))
    screen.click(find(app, "push button", "Yanıtla", seconds=30))
    # The reply opens with its body focused and the sender as one chip.
    find(app, "frame", re.compile(r"Kaya, Mehmet"), seconds=30)
    screen.type(BODY)
    s.step("reply")
    screen.click(find(app, "push button", "Gönder"))
    find(app, "push button", "Şimdi gönder")
    check(s.peers.sent() == [], "the reply left before the undo delay")
    sent = wait_for("the SMTP server's message", s.peers.sent, 60)
    check(len(sent) == 1, "the SMTP server got %d messages" % len(sent))
    check(sent[0]["to"] == ["mehmet@ornek.test"], "envelope recipients: %r" % sent[0]["to"])
    message = email.message_from_bytes(sent[0]["data"], policy=email.policy.default)
    to = getaddresses([str(message["To"])])
    check(to == [("Kaya, Mehmet", "mehmet@ornek.test")], "To: %r" % to)
    check(str(message["In-Reply-To"]) == "<c.e2e@ornek.test>", "In-Reply-To: %r" % message["In-Reply-To"])
    references = str(message["References"]).split()
    check(references == ["<a.e2e@ornek.test>", "<b.e2e@ornek.test>", "<c.e2e@ornek.test>"], "References: %r" % references)
    check(BODY in message.get_body(("plain",)).get_content(), "the text part lacks the body")
    s.step("sent")


e2e.run(scenario)
