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
    if os.path.isdir(target):  # a start after the first one of the session
        return os.path.join(target, "tolvi_mail"), {"LD_LIBRARY_PATH": os.path.join(target, "lib")}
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
    def __init__(self, folder, size):
        self.folder = folder
        self.screen_size = size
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

    def _start_display(self, first=60):
        """Xvfb on a display number of its own, which it gives when it is ready.

        The session lives in a network namespace of its own, where Xvfb's own search for a free
        number cannot see the displays of the machine's namespace (their abstract sockets are
        per namespace): it took :0 beside a test's display of the suite's. So the number is chosen
        here, above the numbers those displays take, from the lock files every X server writes
        in /tmp, and Xvfb refuses a number a running server holds: then the next one is tried."""
        for number in range(first, 200):
            if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
                continue
            read, write = os.pipe()
            xvfb = self.spawn(["Xvfb", ":%d" % number, "-displayfd", str(write), "-screen", "0", self.screen_size,
                               "-nolisten", "tcp"], "xvfb", pass_fds=(write,))
            os.close(write)
            with os.fdopen(read) as displayfd:
                ready, _, _ = select.select([displayfd], [], [], 30 * SCALE)
                line = displayfd.readline().strip() if ready else ""
            if line:
                return ":" + line
            check(xvfb.poll() is not None, "no answer from Xvfb in %.0f s" % (30 * SCALE))
            self.processes.remove(xvfb)  # the number was taken meanwhile
        raise Failure("no free display number for Xvfb")

    def _start_window_manager(self):
        """openbox on the session's display; False when it ended without managing the display."""
        openbox = self.spawn(["openbox", "--sm-disable"], "openbox")
        deadline = time.monotonic() + 20 * SCALE
        while time.monotonic() < deadline:
            if "window id" in self.xprop_root("_NET_SUPPORTING_WM_CHECK"):
                return True
            if openbox.poll() is not None:
                return False
            time.sleep(0.1)
        raise Failure("waited %.0f s for the window manager" % (20 * SCALE))

    def _start_screen(self):
        """Xvfb and its window manager. openbox has been seen, rarely, to find no display behind a
        number Xvfb had just announced ready ("Failed to open the display"): then that screen is
        stopped and the next free number taken, at most three times."""
        first = 60
        for _ in range(3):
            self.display = self._start_display(first)
            self.env["DISPLAY"] = self.display
            os.environ["DISPLAY"] = self.display
            print("e2e: DISPLAY=" + self.display, flush=True)
            if self._start_window_manager():
                return
            print("e2e: openbox could not open %s (the display answers: %s); taking the next number"
                  % (self.display, "yes" if self.xprop_root("_NET_SUPPORTING_WM_CHECK").strip() else "no"),
                  file=sys.stderr, flush=True)
            for process in self.processes:
                if process.poll() is None:
                    process.terminate()
                    process.wait(10 * SCALE)
            self.processes.clear()
            first = int(self.display[1:]) + 1
        raise Failure("openbox could open none of three displays")

    def start(self):
        os.chmod(self.folder, 0o711)
        self._start_screen()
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

    def start_tray(self):
        """An XEmbed tray in a panel along the screen's bottom edge, as a desktop's panel holds
        one; up once the window manager's work area leaves the panel's strip out."""
        self.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
                    "--heighttype", "pixel", "--height", "28", "--SetDockType", "true", "--SetPartialStrut", "true"],
                   "trayer")
        height = int(self.screen_size.split("x")[1])
        wait_for("the tray's panel", lambda: 0 < work_area()[3] < height)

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


# ---- the desktop as the X server holds it: windows, frames, icons (read with xprop, xwininfo
# and xdotool on the session's display, as the desktop itself sees them)


def _x(*command):
    out = subprocess.run(list(command), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=60)
    return out.stdout.strip() if out.returncode == 0 else ""


def cardinals(window, prop):
    """The numbers of a 32-bit property of a window ("root" for the root window), in order."""
    where = ["-root"] if window == "root" else ["-id", window]
    # Every number, also of an icon, which xprop otherwise draws as a picture.
    text = _x("xprop", *where, "-notype", "-f", prop, "32c", " = $0+\n", prop)
    if "=" not in text:
        return []
    return [int(p) for p in text.split("=", 1)[1].split(",") if p.strip().lstrip("-").isdigit()]


def work_area():
    """x, y, width, height of the window manager's work area (the screen less the panels)."""
    area = cardinals("root", "_NET_WORKAREA")
    return tuple(area[:4]) if len(area) >= 4 else (0, 0, 0, 0)


def windows_of(pid):
    """The X windows of a process, by the process id the toolkit puts on each."""
    return _x("xdotool", "search", "--pid", str(pid)).split()


def window_info(window):
    """{x, y, w, h} of the client area (absolute), viewable, and whether its parent is the root."""
    text = _x("xwininfo", "-id", window)
    number = lambda label: int((re.search(re.escape(label) + r":\s*(-?\d+)", text) or [0, 0])[1])
    tree = _x("xwininfo", "-id", window, "-tree")
    parent = re.search(r"Parent window id: [^\n]*", tree)
    return {"x": number("Absolute upper-left X"), "y": number("Absolute upper-left Y"), "w": number("Width"),
            "h": number("Height"), "viewable": "Map State: IsViewable" in text,
            "child_of_root": bool(parent) and "(the root window)" in parent[0]}


def frame_of(window):
    """x, y, width, height of the window's frame: its client area grown by what the window manager
    says it added (_NET_FRAME_EXTENTS); None before it framed the window."""
    extents = cardinals(window, "_NET_FRAME_EXTENTS")  # left, right, top, bottom
    if len(extents) != 4:
        return None
    c = window_info(window)
    left, right, top, bottom = extents
    return (c["x"] - left, c["y"] - top, c["w"] + left + right, c["h"] + top + bottom)


def inside(inner, outer):
    return (inner[0] >= outer[0] and inner[1] >= outer[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def main_window_of(pid):
    """The program's main window: the large one of its windows named "Tolvi Mail" (the toolkit
    also has a 1 × 1 leader window of that name, and the tray icon's is small)."""
    for window in windows_of(pid):
        if _x("xdotool", "getwindowname", window) == "Tolvi Mail" and window_info(window)["w"] > 200:
            return window
    return None


def tray_icon_of(pid):
    """The program's icon in the tray: its small, viewable window that lies inside another
    client's window (a tray's slot), not on the root."""
    for window in windows_of(pid):
        i = window_info(window)
        if 8 <= i["w"] <= 64 and i["h"] <= 64 and i["viewable"] and not i["child_of_root"]:
            return window
    return None


def frame_kept(window, seconds=20):
    """Waits until the window manager framed the window and the whole frame lies inside the work
    area; the frame. The failure names the frame, the work area and the window's hints."""
    wait_for("the window manager's frame", lambda: (frame_of(window) or (0, 0, 0, 0))[3] > window_info(window)["h"],
             seconds)
    try:
        wait_for("the frame inside the work area", lambda: inside(frame_of(window), work_area()), seconds)
    except Failure:
        raise Failure("frame %r outside the work area %r; %s" % (
            frame_of(window), work_area(), " ".join(_x("xprop", "-id", window, "_NET_WM_STATE", "WM_NORMAL_HINTS").split())))
    return frame_of(window)


def icon_distances(window, icon_file):
    """How far each image of the window's _NET_WM_ICON is from the image of that size in the icon
    file (the mean difference of a channel, 0..255); None for a size the file does not hold."""
    from PIL import Image
    with Image.open(icon_file) as ico:
        images = {size[0]: ico.ico.getimage(size).convert("RGBA") for size in ico.ico.sizes()}
    values = cardinals(window, "_NET_WM_ICON")
    out = []
    at = 0
    while at + 2 <= len(values):
        w, h = values[at], values[at + 1]
        at += 2
        if w <= 0 or h <= 0 or at + w * h > len(values):
            break
        mine = images.get(w)
        if mine is None or mine.size != (w, h):
            out.append(None)
            at += w * h
            continue
        total = 0
        for index, argb in enumerate(values[at:at + w * h]):
            r, g, b, a = mine.getpixel((index % w, index // w))
            total += (abs((argb >> 24 & 255) - a) + abs((argb >> 16 & 255) - r) + abs((argb >> 8 & 255) - g)
                      + abs((argb & 255) - b))
        out.append(total / (4.0 * w * h))
        at += w * h
    return out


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


def write_mail(s, app, recipient, subject, body):
    """Opens a new composer ("Yeni mail") and fills it in as a user types: the recipient made a
    chip, the subject, the text."""
    screen = s.screen
    screen.click(find(app, "push button", "Yeni mail"))
    screen.click(find(find(app, "frame", "Kime"), "text"))
    screen.type(recipient + ",")
    find(app, "frame", recipient)
    screen.click(find(app, "text", "Konu"))
    screen.type(subject)
    screen.click(find(app, "text", "İleti metni"))
    screen.type(body)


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

    def setting(self, key, value):
        """A setting in the program's database before the program's first start (which finds the
        database made then), owned by the session's user."""
        d = self.desktop
        folder = os.path.dirname(d.db_path)
        os.makedirs(folder, mode=0o700, exist_ok=True)
        check(self.peers._ask("setting %s %s %s" % (d.db_path, key, value)).get("ok"), "the setting %s was not stored" % key)
        for path in [folder] + [os.path.join(folder, n) for n in os.listdir(folder)]:
            os.chown(path, d.uid, d.gid)


def run(body, mails=40, size="1920x1080x24"):
    """Runs body(scenario) on a fresh session (an Xvfb screen of that size); exits 0 when it
    passed."""
    _isolate()
    shots = os.environ["TOLVI_E2E_SCREENSHOTS"]
    shutil.rmtree(shots, ignore_errors=True)
    os.makedirs(shots)
    folder = tempfile.mkdtemp(prefix="tolvi-e2e-")
    peers = desktop = screen = None
    code = 1
    try:
        peers = Peers(folder, mails)
        desktop = Desktop(folder, size)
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
        for log in ("program", "xvfb", "openbox", "trayer", "at-spi", "keyring"):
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
        for log in ("program", "xvfb", "openbox", "trayer", "at-spi", "keyring"):
            path = os.path.join(folder, log + ".log")
            if os.path.exists(path):
                shutil.copy(path, shots)
        shutil.rmtree(folder, ignore_errors=True)
    print("e2e: screenshots in " + shots, flush=True)
    sys.exit(code)
