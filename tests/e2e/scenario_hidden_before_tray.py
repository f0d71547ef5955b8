"""Started hidden at login before the panel: the tray comes 5 s later and gets the program's icon
while the window stays hidden. A click on the icon shows the window whole on the screen (its
frame inside the work area). Its close button hides it and the program runs on, and says so once
in a desktop alert of 8 seconds that reads its instruction whole, although the user's settings
ask for alerts in the window only, until closed."""

import time

import e2e
from e2e import check, wait_for

NOTIFY = '{"style":"inApp","sound":"kristal","seconds":0}'
HINT = ["Tolvi Mail çalışmaya devam ediyor", "Yeni mailler gelince haber vereceğim.",
        "Tamamen kapatmak için simgeye sağ tıklayıp \"Çıkış\"ı seçin."]


def hint_shown():
    return e2e._x("xdotool", "search", "--onlyvisible", "--name", "^Tolvi Mail bildirimi$") != ""


def close(s, window):
    """The window manager's close (Alt+F4 on the active window), pressed again when a loaded
    machine let the first press reach the window before it was active."""
    for attempt in range(3):
        s.screen.xdotool("windowactivate", "--sync", window)
        s.screen.key("alt+F4")
        try:
            wait_for("the window hidden by its close button", lambda: not e2e.window_info(window)["viewable"], 10)
            return
        except e2e.Failure:
            if attempt == 2:
                raise


def scenario(s):
    s.setting("notify", NOTIFY)
    app = s.start_program("--hidden")
    program = s.desktop.program
    shown = lambda: next((True for w in [e2e.main_window_of(program.pid)] if w and e2e.window_info(w)["viewable"]), False)
    # The panel starts 5 s after the program: that delay is the case itself, not a wait for a result.
    time.sleep(5)
    check(not shown(), "the hidden start showed its window before the tray came")
    s.desktop.start_tray()
    icon = wait_for("the program's icon in the tray", lambda: e2e.tray_icon_of(program.pid), 30)
    check(not shown(), "the window showed although the tray came")
    check(program.poll() is None, "the program ended")
    s.step("in-tray")

    s.screen.xdotool("mousemove", "--window", icon, 6, 6, "click", 1)
    wait_for("the window shown from the tray", shown, 20)
    # The pointer leaves the tray: a hovered alert stays until the pointer leaves it.
    s.screen.xdotool("mousemove", 600, 300)
    window = e2e.main_window_of(program.pid)
    e2e.frame_kept(window)
    s.step("from-tray")

    close(s, window)
    wait_for("the hint as a desktop alert", hint_shown, 20)
    appeared = time.monotonic()
    for text in HINT:
        e2e.find(app, None, text)
    s.step("hint")
    wait_for("the hint gone by itself", lambda: not hint_shown(), 40)
    lasted = time.monotonic() - appeared
    check(lasted >= 7, "the hint stayed %.1f s, not 8" % lasted)
    check(program.poll() is None, "closing the window ended the program")
    check(not e2e.window_info(window)["viewable"], "the window came back")


e2e.run(scenario, mails=0, size="1366x768x24")
