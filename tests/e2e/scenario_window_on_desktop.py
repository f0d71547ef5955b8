"""The program on a desktop with a panel that holds a tray, started as from the menu: the window's
whole frame, title bar included, lies inside the work area with its outer corner at (10, 10);
the window carries the program's own icon (_NET_WM_ICON, every size of the icon file) and its
icon sits in the tray. (A laptop's screen, where the window must shrink, is hidden_before_tray's.)"""

import os

import e2e
from e2e import check, wait_for

ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "host", "assets", "tolvi-mail.ico")


def scenario(s):
    s.desktop.start_tray()
    s.start_program()
    pid = s.desktop.program.pid
    window = wait_for("the main window on the screen",
                      lambda: next((w for w in [e2e.main_window_of(pid)] if w and e2e.window_info(w)["viewable"]), None), 60)
    frame = e2e.frame_kept(window)
    area = e2e.work_area()
    check(area[2] >= 10 + frame[2] and area[3] >= 10 + frame[3], "the screen %r leaves no room at (10, 10)" % (area,))
    check(frame[:2] == (10, 10), "the frame starts at %r, not at (10, 10)" % (frame[:2],))
    s.step("window")
    distances = e2e.icon_distances(window, ICON)
    check(distances, "the window has no icon (_NET_WM_ICON)")
    check(all(d is not None and d < 3 for d in distances), "the window's icon images are not the program's: %r" % distances)
    wait_for("the program's icon in the tray", lambda: e2e.tray_icon_of(pid), 30)


e2e.run(scenario, mails=0)
