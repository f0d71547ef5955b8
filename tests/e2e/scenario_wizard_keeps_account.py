"""The wizard never loses a stored account or what the user typed: an IMAP account whose sync
fails (its stored port is wrong) is added again. A sign-in at the maker's service for its address
fails (the service cannot be reached from the session's network): the account, its mail and its
signature stay. A failed "Bağlan ve kaydet" returns to the servers form with the servers typed,
the stored row unchanged; with the right port the account is added again in its own row, keeping
its id and signature."""

import re

import e2e
from e2e import check, find, find_all, wait_for

WRONG_STORED_PORT = 2
WRONG_TYPED_PORT = 1


def text_of(node):
    return node.queryText().getText(0, -1)


def scenario(s):
    app = s.start_program()
    e2e.sign_in(s, app)
    s.step("inbox")
    db = s.desktop
    [(account_id, color)] = db.query("SELECT id, color FROM accounts")

    # The program closed: the account gets a signature and a port that fails its sync.
    db.program.terminate()
    db.program.wait(30)
    out = db.as_user(["/usr/bin/python3", "-c",
                      "import sqlite3, sys\n"
                      "db = sqlite3.connect(sys.argv[1], timeout=30)\n"
                      "db.execute(\"INSERT INTO signatures (account_id, name, html, plain) VALUES (?, 'İş imzası', "
                      "'<p>Saygılarımla</p>', 'Saygılarımla')\", (int(sys.argv[2]),))\n"
                      "db.execute('UPDATE accounts SET imap_port = ? WHERE id = ?', (int(sys.argv[3]), int(sys.argv[2])))\n"
                      "db.commit()\n",
                      db.db_path, str(account_id), str(WRONG_STORED_PORT)])
    check(out.returncode == 0, "the database could not be changed: " + out.stderr)
    mails = db.query("SELECT COUNT(*) FROM mails WHERE account_id = %d" % account_id)[0][0]
    check(mails > 0, "no mail stored before the wizard")
    app = s.start_program()
    # A refused connection stores no last error: the error bar tells it.
    find(app, "label", re.compile("IMAP sunucusuna ulaşılamadı"), seconds=120)
    s.step("sync-failed")

    def kept(what):
        rows = db.query("SELECT id, color, imap_port FROM accounts")
        check(rows == [[account_id, color, WRONG_STORED_PORT]], what + ": accounts %r" % rows)
        check(db.query("SELECT COUNT(*) FROM mails WHERE account_id = %d" % account_id)[0][0] == mails,
              what + ": the account's mail changed")
        check(db.query("SELECT name FROM signatures WHERE account_id = %d" % account_id) == [["İş imzası"]],
              what + ": the signature is gone")

    # A sign-in at the maker's service for the stored address fails.
    screen = s.screen
    screen.click(find(app, "push button", "Hesap ekle"))
    screen.click(find(app, "text", "E-posta adresi"))
    screen.type(s.peers.user)
    screen.click(find(app, "password text", "Şifre"))
    screen.type("yanlis-parola")
    screen.click(find(app, "push button", "Hesabı ekle"))
    screen.click(find(app, "push button", "Tolvi Mail ile dene", seconds=60))
    find(app, "label", re.compile("Tolvi Mail sunucusuna ulaşılamadı"), seconds=60)
    s.step("service-sign-in-failed")
    kept("after the failed sign-in")

    # The servers form with a wrong port: the test fails and the form keeps what was typed.
    screen.click(find(app, "push button", "Diğer (IMAP)"))
    screen.click(find(app, "password text", "Şifre"))
    screen.type(s.peers.password)
    screen.click(find(app, "push button", "Devam"))
    typed = (("Gelen (IMAP)", WRONG_TYPED_PORT), ("Giden (SMTP)", s.peers.smtp_port))
    e2e.type_servers(s, app, WRONG_TYPED_PORT, s.peers.smtp_port)
    screen.click(find(app, "push button", "Bağlan ve kaydet"))
    find(app, "label", re.compile("bağlantı reddedildi"), seconds=60)
    find(app, "push button", "Bağlan ve kaydet")
    s.step("servers-test-failed")
    for side, port in typed:
        check(text_of(find(app, "text", side + " sunucu")) == "127.0.0.1", side + ": the typed host is gone")
        check(text_of(find(app, "text", side + " port")) == str(port), side + ": the typed port is gone")
    check([c.name for c in find_all(app, "combo box")] == ["Yok (önerilmez)"] * 2, "the chosen security is gone")
    kept("after the failed test")

    # The right port: the account is added again in its own row.
    screen.click(find(app, "text", "Gelen (IMAP) port"))
    screen.key("ctrl+a")
    screen.type(str(s.peers.imap_port))
    screen.click(find(app, "push button", "Bağlan ve kaydet"))
    wait_for("the account added again",
             lambda: db.query("SELECT id, color, imap_port, last_error FROM accounts")
             == [[account_id, color, s.peers.imap_port, None]], 120)
    e2e.gone(app, "push button", "Bağlan ve kaydet", seconds=60)  # the wizard closes itself
    s.step("added-again")
    check(db.query("SELECT name FROM signatures WHERE account_id = %d" % account_id) == [["İş imzası"]],
          "the signature is gone after the account was added again")


e2e.run(scenario)
