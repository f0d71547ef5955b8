"""First start: the welcome screen; the wizard adds an IMAP account on Dovecot with the address
and the password typed; the inbox lists the mail, the database holds what the server holds, and
the password went to the keyring, not to the database file."""

import glob

import e2e
from e2e import check, wait_for


def scenario(s):
    app = s.start_program()
    e2e.sign_in(s, app, seen=s.step)
    s.step("inbox")
    on_server = len(s.peers.holds("mailbox", "INBOX", "all"))
    stored = lambda: s.desktop.query(
        "SELECT COUNT(*) FROM mails m JOIN folders f ON f.id = m.folder_id WHERE f.path = 'INBOX'")[0][0]
    wait_for("the inbox's %d mails in the database" % on_server, lambda: stored() == on_server, 60)
    rows = e2e.mail_rows(app)
    newest = s.desktop.query("SELECT subject FROM mails m JOIN folders f ON f.id = m.folder_id "
                             "WHERE f.path = 'INBOX' ORDER BY date DESC LIMIT 3")
    for (subject,) in newest:
        check(any(subject in r for r in rows), "the newest mail %r is not listed: %r" % (subject, rows[:6]))
    accounts = s.desktop.query("SELECT email, imap_host, imap_port, smtp_port FROM accounts")
    check(accounts == [[s.peers.user, "127.0.0.1", s.peers.imap_port, s.peers.smtp_port]], "accounts: %r" % accounts)
    for path in glob.glob(s.desktop.db_path + "*"):
        with open(path, "rb") as f:
            check(s.peers.password.encode() not in f.read(), "the password is in " + path)


e2e.run(scenario)
