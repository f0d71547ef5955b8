"""Helpers of the end-to-end scenarios: the real tolvi_mail on a private desktop session, driven
as a user or a screen reader drives it.

A scenario is one file that calls run(scenario, ...): that starts, in a network namespace with
only loopback (so account discovery and the update check stay on this machine):
- the peers (e2e_peers: Dovecot with a generated mailbox, the SMTP submission server);
- a desktop session: Xvfb, openbox, a private D-Bus session with an unlocked test keyring and the
  accessibility bus;
- the program on a private home folder, with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
The session and the program run as an ordinary user: the developer who runs the scenario, or,
when it runs as root (CI), uid 65534 with a home folder of its own, so the web engine's sandbox
is on as on a user's desktop. The driver finds controls by role and accessible name over AT-SPI,
types and clicks with xdotool, and reads results from the accessible tree, the peers, the
database file and the X server. Every step writes a screenshot. Waits are bounded and scaled by
TOLVI_TEST_TIME_SCALE; none sleeps for a fixed time.
"""

import base64
import ctypes
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

SCALE = float(os.environ.get("TOLVI_TEST_TIME_SCALE") or 1)
NOBODY = 65534
ISOLATED = "TOLVI_E2E_ISOLATED"


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, seconds=20):
    """probe() until it gives a true value, for at most seconds (scaled); that value."""
    deadline = time.monotonic() + seconds * SCALE
    last = None
    while True:
        try:
            value = probe()
            if value:
                return value
        except Exception as error:  # a node that went away while it was read
            last = error
        if time.monotonic() > deadline:
            raise Failure("waited %.0f s for %s%s" % (seconds * SCALE, what, " (last error: %s)" % last if last else ""))
        time.sleep(0.05)  # the poll's interval; the wait itself ends on the state


def _die_with_parent():
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    os.setsid()


def _read_line(stream, seconds, what):
    ready, _, _ = select.select([stream], [], [], seconds * SCALE)
    check(ready, "no answer from %s in %.0f s" % (what, seconds * SCALE))
    line = stream.readline()
    check(line, "%s ended without an answer" % what)
    return line


# ---- isolation: a network namespace with loopback only


def _isolate():
    """Runs this script again in a network namespace of its own, unless it already is."""
    if os.environ.get(ISOLATED) == "1":
        return
    os.environ[ISOLATED] = "1"
    command = [sys.executable] + sys.argv
    lo_up = 'ip link set lo up && exec "$@"'
    if os.geteuid() == 0:
        wrapped = ["unshare", "--net", "--", "sh", "-c", lo_up, "sh"] + command
    else:
        # A user namespace in which we are root brings loopback up, and a nested one maps us back
        # to ourselves: the program runs as the developer, not as a root of any namespace.
        again = 'ip link set lo up && exec unshare --user --map-user=%d --map-group=%d -- "$@"' % (os.getuid(), os.getgid())
        wrapped = ["unshare", "--user", "--map-root-user", "--net", "--", "sh", "-c", again, "sh"] + command
        probe = subprocess.run(["unshare", "--user", "--map-root-user", "--net", "--", "true"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode != 0:
            print("e2e: no user namespaces here; the scenario shares this machine's network", file=sys.stderr)
            return
    sys.stdout.flush()
    sys.stderr.flush()
    os.execvp(wrapped[0], wrapped)


# ---- the peers


class Peers:
    """e2e_peers: Dovecot and the SMTP server on loopback, the account's user and password."""

    def __init__(self, folder, mails):
        self.folder = folder
        # dovecot and doveadm live in /usr/sbin, which a developer's PATH may lack.
        env = dict(os.environ, PATH="/usr/sbin:/sbin:" + os.environ.get("PATH", "/usr/bin:/bin"))
        self.env = env
        self.process = subprocess.Popen([os.environ["TOLVI_E2E_PEERS"], "--mails", str(mails)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env,
                                        preexec_fn=_die_with_parent)
        info = json.loads(_read_line(self.process.stdout, 60, "the peers"))
        self.user = info["user"]
        self.password = info["password"]
        self.imap_port = info["imapPort"]
        self.smtp_port = info["smtpPort"]
        self.config = info["doveadmConfig"]
        self.count = 0

    def _ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return json.loads(_read_line(self.process.stdout, 30, "the peers"))

    def deliver(self, mailbox, raw):
        self.count += 1
        path = os.path.join(self.folder, "delivery-%d.eml" % self.count)
        with open(path, "wb") as f:
            f.write(raw)
        check(self._ask("deliver %s %s" % (mailbox, path)).get("ok"), "Dovecot did not take a message for " + mailbox)

    def sent(self):
        """The messages the SMTP server accepted: from, to, data (bytes)."""
        return [dict(m, data=base64.b64decode(m["data"])) for m in self._ask("sent")]

    def holds(self, *query):
        """What Dovecot holds for a doveadm search query: [{mailbox, uid, flags, subject}]."""
        out = subprocess.run(["doveadm", "-f", "json", "-c", self.config, "fetch", "-u", self.user,
                              "mailbox uid flags hdr.subject"] + list(query),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60, env=self.env)
        check(out.returncode == 0, "doveadm fetch failed: " + out.stderr)
        rows = json.loads(out.stdout or "[]")
        return [{"mailbox": r["mailbox"], "uid": int(r["uid"]), "flags": r["flags"].split(),
                 "subject": r["hdr.subject"]} for r in rows]

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10 * SCALE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# ---- the desktop session and the program


def _program_files(folder):
    """The program as the session's user can reach it. Run as root, the build may sit in a folder
    only root enters: its files are linked (or copied) into the private folder, nothing else
    changes."""
    program = os.environ["TOLVI_E2E_PROGRAM"]
    if os.geteuid() != 0:
        return program, {}
    build = os.path.dirname(os.path.dirname(program))
    target = os.path.join(folder, "program")
    os.makedirs(os.path.join(target, "lib"))
    host = os.path.dirname(program)
    pieces = [(os.path.join(host, name), os.path.join(target, name))
              for name in ("tolvi_mail", "tolvi_html_worker")]
    library_dir = os.path.join(build, "app")
    pieces += [(os.path.join(library_dir, name), os.path.join(target, "lib", name))
               for name in os.listdir(library_dir) if name.startswith("libtolvi") and ".so" in name]
    for source, copy in pieces:
        try:
            os.link(source, copy)
        except OSError:
            shutil.copy2(source, copy)
        os.chmod(copy, 0o755)
    data = os.path.join(host, "data")
    if os.path.isdir(data):
        shutil.copytree(data, os.path.join(target, "data"))
    for dirpath, dirnames, _ in os.walk(target):
        os.chmod(dirpath, 0o755)
    return os.path.join(target, "tolvi_mail"), {"LD_LIBRARY_PATH": os.path.join(target, "lib")}


class Desktop:
    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.root = os.geteuid() == 0
        self.uid, self.gid = (NOBODY, NOBODY) if self.root else (os.getuid(), os.getgid())
        home = os.path.join(folder, "home")
        self.home = home
        self.env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(folder, "runtime"),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        }
        for path in (home, self.env["XDG_CONFIG_HOME"], self.env["XDG_DATA_HOME"], self.env["XDG_CACHE_HOME"],
                     self.env["XDG_RUNTIME_DIR"]):
            os.makedirs(path, mode=0o700, exist_ok=True)
            os.chown(path, self.uid, self.gid)
        self.db_path = os.path.join(self.env["XDG_DATA_HOME"], "tolvi_mail", "tolvi_mail.db")
        self.program = None
        self.files = None

    def spawn(self, command, log, **kwargs):
        """A process of the session, as its user, logged to <folder>/<log>.log."""
        out = open(os.path.join(self.folder, log + ".log"), "ab")
        user = dict(user=self.uid, group=self.gid, extra_groups=[]) if self.root else {}
        kwargs.setdefault("stdout", out)
        process = subprocess.Popen(command, env=kwargs.pop("env", self.env), stderr=out, preexec_fn=_die_with_parent,
                                   **user, **kwargs)
        self.processes.append(process)
        return process

    def as_user(self, command, **kwargs):
        user = dict(user=self.uid, group=self.gid, extra_groups=[]) if self.root else {}
        return subprocess.run(command, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=60, **user, **kwargs)

    def _bus_name(self, name):
        out = self.as_user(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name])
        return "boolean true" in out.stdout

    def start(self):
        os.chmod(self.folder, 0o711)
        read, write = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                   "xvfb", pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as displayfd:
            self.display = ":" + _read_line(displayfd, 30, "Xvfb").strip()
        self.env["DISPLAY"] = self.display
        print("e2e: DISPLAY=" + self.display, flush=True)
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], "dbus",
                         stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_line(bus.stdout, 30, "dbus-daemon").strip()
        keyring = self.spawn(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"], "keyring",
                             stdin=subprocess.PIPE)
        keyring.stdin.write(b"test-keyring")
        keyring.stdin.close()
        self.spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "at-spi")
        wait_for("the secret service", lambda: self._bus_name("org.freedesktop.secrets"))
        wait_for("the accessibility bus", lambda: self._bus_name("org.a11y.Bus"))
        reply = self.as_user(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                              "/org/a11y/bus", "org.a11y.Bus.GetAddress"])
        # The driver talks to the accessibility bus directly (as root it may not join the
        # session's own bus).
        os.environ["AT_SPI_BUS_ADDRESS"] = reply.stdout.strip()
        os.environ["DISPLAY"] = self.display
        self.spawn(["openbox", "--sm-disable"], "openbox")
        wait_for("the window manager", lambda: "window id" in self.xprop_root("_NET_SUPPORTING_WM_CHECK"))

    def xprop_root(self, prop):
        return subprocess.run(["xprop", "-display", self.display, "-root", prop], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True).stdout

    def start_program(self, *args):
        """Starts the program (again, after it ended: its files are placed once)."""
        if self.files is None:
            self.files = _program_files(self.folder)
        program, extra = self.files
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", **extra)
        self.program = self.spawn([program] + list(args), "program", env=env)

    def query(self, sql):
        """Rows of a query of the program's database, read as the session's user (a file of
        another owner beside it would lock the program out)."""
        reader = ("import json, sqlite3, sys\n"
                  "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True, timeout=30)\n"
                  "print(json.dumps(db.execute(sys.argv[2]).fetchall()))\n")
        out = self.as_user(["/usr/bin/python3", "-c", reader, self.db_path, sql])
        check(out.returncode == 0, "the database could not be read: " + out.stderr)
        return json.loads(out.stdout)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self.processes):
            try:
                process.wait(10 * SCALE)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


# ---- the accessible tree


def _atspi():
    import pyatspi  # after AT_SPI_BUS_ADDRESS is set
    return pyatspi


def application(name="Tolvi Mail", seconds=60):
    desktop = _atspi().Registry.getDesktop(0)
    return wait_for("the application " + name + " on the accessibility bus",
                    lambda: next((a for a in desktop if a is not None and a.name == name), None), seconds)


def role_of(node):
    return node.getRoleName()


def showing(node):
    return node.getState().contains(_atspi().STATE_SHOWING)


def walk(root, visible_only=True):
    """Every node under root, depth first; hidden branches skipped when visible_only."""
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        if node is not root and visible_only and not showing(node):
            continue
        yield node
        try:
            count = node.childCount
        except Exception:
            continue
        stack.extend(node.getChildAtIndex(i) for i in reversed(range(count)))


def _matches(node, role, name):
    if role and role_of(node) != role:
        return False
    if name is None:
        return True
    if isinstance(name, re.Pattern):
        return bool(name.search(node.name or ""))
    return node.name == name


def find_all(root, role=None, name=None, visible_only=True):
    return [n for n in walk(root, visible_only) if _matches(n, role, name)]


def find(root, role=None, name=None, seconds=20, visible_only=True):
    """The first node under root of that role and accessible name (a string, or a compiled
    pattern searched in the name), waited for."""
    return wait_for("a %s named %r" % (role or "node", name.pattern if isinstance(name, re.Pattern) else name),
                    lambda: next((n for n in walk(root, visible_only) if _matches(n, role, name)), None), seconds)


def gone(root, role, name, seconds=20):
    wait_for("no %s named %r" % (role, name), lambda: not find_all(root, role, name), seconds)


def path_of(node):
    """Where a node sits: roles and names from the application down."""
    parts = []
    while node is not None and role_of(node) != "application":
        label = role_of(node) + ("[%s]" % node.name if node.name else "#%d" % node.getIndexInParent())
        parts.append(label)
        node = node.parent
    return " > ".join(reversed(parts))


def focused(node):
    return node.getState().contains(_atspi().STATE_FOCUSED)


def tab_to(screen, node, limit=40):
    """Presses Tab until the node has the keyboard focus, as a keyboard user does."""
    if focused(node):
        return
    for _ in range(limit):
        screen.key("Tab")
        try:
            wait_for("the focus on " + path_of(node), lambda: focused(node), 0.5)
            return
        except Failure:
            continue
    raise Failure("%d presses of Tab never reached %s" % (limit, path_of(node)))


# ---- keys, mouse and screen


class Screen:
    def __init__(self, display, folder):
        self.display = display
        self.folder = folder
        self.steps = 0

    def xdotool(self, *args):
        out = subprocess.run(["xdotool"] + [str(a) for a in args], env=dict(os.environ, DISPLAY=self.display),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
        check(out.returncode == 0, "xdotool %s: %s" % (" ".join(map(str, args)), out.stderr))
        return out.stdout

    def type(self, text):
        self.xdotool("type", "--delay", "8", "--", text)

    def key(self, *keys):
        self.xdotool("key", "--delay", "40", *keys)

    def click(self, node, button=1):
        x, y, w, h = node.queryComponent().getExtents(_atspi().DESKTOP_COORDS)
        check(w > 0 and h > 0, "%s is not on the screen" % path_of(node))
        self.xdotool("mousemove", "--sync", x + w // 2, y + h // 2, "click", button)

    def shot(self, step):
        from PIL import ImageGrab
        self.steps += 1
        path = os.path.join(self.folder, "%02d-%s.png" % (self.steps, step.replace(" ", "-")))
        ImageGrab.grab(xdisplay=self.display).save(path)
        return path


# ---- the program's screens


def _children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def mail_list(app):
    return find(app, "list", "Mail listesi")


def mail_rows(app):
    """The names of the message list's mail rows ("sender, subject, date"), day headings left out."""
    return [c.name for c in _children(mail_list(app)) if role_of(c) == "list item" and ", " in (c.name or "")]


def folder(s, app, name):
    """Opens a folder or view of the sidebar by its name."""
    s.screen.click(find(find(app, "list", "Kenar çubuğu"), "list item", re.compile("^" + re.escape(name) + "(, \\d+)?$")))
    wait_for("the list of " + name, lambda: find(app, "filler", "Mail listesi").getChildAtIndex(0).name == name)


def type_servers(s, app, imap_port, smtp_port):
    """Fills the wizard's servers form, once it shows, for the peers on this machine: both hosts
    127.0.0.1 with the given ports, security "Yok"."""
    screen = s.screen
    find(app, "text", "Gelen (IMAP) sunucu", seconds=60)
    for index, (side, port) in enumerate((("Gelen (IMAP)", imap_port), ("Giden (SMTP)", smtp_port))):
        for field, value in ((" sunucu", "127.0.0.1"), (" port", str(port))):
            screen.click(find(app, "text", side + field))
            screen.key("ctrl+a")
            screen.type(value)
        # A combo box is named by its choice: the second is the outgoing server's.
        screen.click(find_all(app, "combo box")[index])
        screen.click(find(app, "list item", "Yok (önerilmez)"))
        wait_for(side + " security 'Yok'", lambda: find_all(app, "combo box")[index].name == "Yok (önerilmez)", 10)


def pick_file(s, app, title, path, step):
    """Answers the real file dialog of that title with the file's path (typed into its name
    field, a step's screenshot taken), and waits until the dialog goes."""
    dialog = find(app, "dialog", title, seconds=30)
    s.screen.click(find(dialog, "text", "Dosya adı:"))
    s.screen.type(path)
    s.step(step)
    s.screen.key("Return")
    gone(app, "dialog", title, seconds=30)


def sign_in(s, app, seen=None):
    """Adds the peers' account with the wizard, as a user with a server on this machine does:
    the address and the password typed, the server settings given by hand (offline, nothing is
    found). seen(name) is called on each of the wizard's screens. Ends on the inbox."""
    screen = s.screen
    seen = seen or (lambda name: None)
    find(app, "push button", "İlk hesabı ekle")
    seen("welcome")
    screen.click(find(app, "push button", "İlk hesabı ekle"))
    find(app, "push button", "Hesabı ekle")
    seen("wizard-start")
    screen.click(find(app, "push button", "Diğer (IMAP)"))
    screen.click(find(app, "text", "E-posta adresi"))
    screen.type(s.peers.user)
    screen.click(find(app, "password text", "Şifre"))
    screen.type(s.peers.password)
    seen("wizard-imap")
    screen.click(find(app, "push button", "Devam"))
    type_servers(s, app, s.peers.imap_port, s.peers.smtp_port)
    seen("wizard-servers")
    screen.click(find(app, "push button", "Bağlan ve kaydet"))
    find(app, "list", "Kenar çubuğu", seconds=120)
    gone(app, "label", "Hesap hazır", seconds=60)  # the wizard closes itself
    folder(s, app, "Gelen Kutusu")
    wait_for("the inbox's mail in the list", lambda: len(mail_rows(app)) >= 3, 120)


# ---- a scenario


class Scenario:
    def __init__(self, peers, desktop, screen):
        self.peers = peers
        self.desktop = desktop
        self.screen = screen
        self.app = None

    def step(self, name):
        """Marks a step done: its screenshot."""
        self.screen.shot(name)
        print("e2e: step %d %s" % (self.screen.steps, name), flush=True)

    def start_program(self, *args):
        self.desktop.start_program(*args)
        self.app = application()
        return self.app


def run(body, mails=40):
    """Runs body(scenario) on a fresh session; exits 0 when it passed."""
    _isolate()
    shots = os.environ["TOLVI_E2E_SCREENSHOTS"]
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    folder = tempfile.mkdtemp(prefix="tolvi-e2e-")
    peers = desktop = screen = None
    code = 1
    try:
        peers = Peers(folder, mails)
        desktop = Desktop(folder)
        desktop.start()
        screen = Screen(desktop.display, shots)
        scenario = Scenario(peers, desktop, screen)
        body(scenario)
        code = 0
    except Exception:
        traceback.print_exc()
        if screen is not None:
            try:
                screen.shot("failed")
            except Exception:
                pass
        for log in ("program", "openbox", "at-spi", "keyring"):
            path = os.path.join(folder, log + ".log")
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    tail = f.read()[-4000:]
                if tail.strip():
                    print("---- %s.log\n%s" % (log, tail), file=sys.stderr)
    finally:
        if desktop is not None:
            desktop.stop()
        if peers is not None:
            peers.stop()
        # The session's logs stay beside the screenshots (the program's warnings, say).
        for log in ("program", "openbox", "at-spi", "keyring"):
            path = os.path.join(folder, log + ".log")
            if os.path.exists(path):
                shutil.copy(path, shots)
        shutil.rmtree(folder, ignore_errors=True)
    print("e2e: screenshots in " + shots, flush=True)
    sys.exit(code)
