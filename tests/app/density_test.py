#!/usr/bin/env python3
"""The real program at 192 dots per inch, as a desktop sets it: by a settings daemon's Xft/DPI
(where xsettingsd is installed) and, without one, by the Xft.dpi resource. On a display of its
own each time, every row of the left tree is at least as high as its name's text, and the
window fits a screen 1920 pixels wide. Pictures of the window go to density-192-*.png beside
the test. It runs itself again inside a session bus of its own, with
the accessibility bus's socket in the scratch folder.

Arguments: the program, a scratch folder."""
import ctypes
import os
import shutil
import subprocess
import sys
import time

PROGRAM, SCRATCH = sys.argv[1], sys.argv[2]
SKIP = 77


def wait_for(condition, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return None


def settings_owned(display):
    """Whether a settings daemon owns the display's settings selection."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x11.XOpenDisplay(display.encode())
    if not d:
        return False
    owner = x11.XGetSelectionOwner(d, x11.XInternAtom(d, b"_XSETTINGS_S0", 0))
    x11.XCloseDisplay(d)
    return owner != 0


def main():
    if not os.environ.get("KELVARON_TEST_A11Y_SESSION"):
        for tool in ("dbus-run-session", "Xvfb"):
            if not shutil.which(tool):
                print("skipped: %s is missing" % tool)
                return SKIP
        shutil.rmtree(SCRATCH, ignore_errors=True)
        os.makedirs(SCRATCH + "/runtime", mode=0o700)
        # A display of its own before the session's accessibility bus starts, which names
        # itself on the display: no other test's bus or density is seen. Without -noreset the
        # server forgets the resource as soon as xrdb leaves.
        read, write = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-nolisten", "tcp",
                                   "-screen", "0", "2560x1600x24"], pass_fds=[write], stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        if not number.strip():
            print("FAILED: Xvfb did not start")
            return 1
        display = ":" + number.decode().strip()
        env = dict(os.environ, KELVARON_TEST_A11Y_SESSION="1", XDG_RUNTIME_DIR=SCRATCH + "/runtime", DISPLAY=display)
        try:
            return subprocess.run(["dbus-run-session", "--", sys.executable] + sys.argv, env=env).returncode
        finally:
            server.terminate()
            server.wait()
    try:
        import pyatspi
    except ImportError:
        print("skipped: no pyatspi")
        return SKIP

    home, config, temp, pair = (os.path.join(SCRATCH, d) for d in ("home", "config", "temp", "pair"))
    for d in (home, temp, os.path.join(config, "ovatek/Kelvaron"), pair + "/left/docs", pair + "/right"):
        os.makedirs(d)
    open(pair + "/left/IMG_0001.JPG", "w").write("a")
    open(pair + "/left/docs/g_y.txt", "w").write("b")
    open(pair + "/right/r_only.txt", "w").write("c")
    open(os.path.join(config, "ovatek/Kelvaron/qel_Profile.xml"), "w").write(
        '<?xml version="1.0" encoding="utf-8"?>\n<profiles>\n  <profil id="Paar">\n'
        "    <pfadLinks>%s/left</pfadLinks>\n    <pfadrechts>%s/right</pfadrechts>\n"
        "    <filter>'.*'</filter>\n  </profil>\n</profiles>\n" % (pair, pair))
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config, TEMP=temp, TMPDIR=temp, GTK_MODULES="gail:atk-bridge")
    env.pop("NO_AT_BRIDGE", None)
    env.pop("GTK2_RC_FILES", None)
    if not shutil.which("xrdb"):
        print("skipped: xrdb is missing")
        return SKIP

    failed = 0
    # Without a settings daemon: the resource.
    print("resource:")
    subprocess.run(["xrdb", "-nocpp", "-merge"], input=b"Xft.dpi: 192\n", env=env, check=True)
    failed += run_at_192(pyatspi, env, "density-192-resource.png")
    # A daemon's setting goes before the resource, which says 96 now.
    if shutil.which("xsettingsd"):
        print("xsettings:")
        subprocess.run(["xrdb", "-nocpp", "-merge"], input=b"Xft.dpi: 96\n", env=env, check=True)
        open(SCRATCH + "/xsettingsd.conf", "w").write("Xft/DPI %d\n" % (192 * 1024))
        daemon = subprocess.Popen(["xsettingsd", "-c", SCRATCH + "/xsettingsd.conf"], env=env, stderr=subprocess.DEVNULL)
        try:
            if wait_for(lambda: settings_owned(env["DISPLAY"])):
                failed += run_at_192(pyatspi, env, "density-192-xsettings.png")
            else:
                print("FAILED: the settings daemon did not start")
                failed += 1
        finally:
            daemon.terminate()
            daemon.wait()
    else:
        print("xsettings: not tried, xsettingsd is missing")
    return 1 if failed else 0


def run_at_192(pyatspi, env, picture):
    program = subprocess.Popen([PROGRAM], env=env)
    try:
        return check(pyatspi, program, env, picture)
    finally:
        program.terminate()
        program.wait()


def check(pyatspi, program, env, picture):
    def app():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is not None and a.get_process_id() == program.pid:
                    return a
            except Exception:
                pass
        return None

    def table(name):
        a = app()
        if a is None:
            return None
        stack = [a.getChildAtIndex(i) for i in range(a.childCount)]
        while stack:
            obj = stack.pop()
            if obj is None:
                continue
            if obj.getRole() == pyatspi.ROLE_TREE_TABLE and obj.name == name:
                return obj
            stack.extend(obj.getChildAtIndex(i) for i in range(obj.childCount))
        return None

    tree = wait_for(lambda: table("Linke Seite"))
    if tree is None:
        print("FAILED: the program's left tree is not on the accessibility bus")
        return 1
    t = tree.queryTable()
    wait_for(lambda: t.nRows >= 3)
    failed = []
    heights = []
    for r in range(t.nRows):
        cell = t.getAccessibleAt(r, 0)
        parts = [cell.getChildAtIndex(i) for i in range(cell.childCount)] or [cell]
        for part in parts:
            try:
                text = part.queryText()
            except NotImplementedError:
                continue
            if text.characterCount == 0:
                continue
            row = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            drawn_height = text.getRangeExtents(0, text.characterCount, pyatspi.DESKTOP_COORDS)[3]
            heights.append((part.name, row.height, drawn_height))
            if row.height < drawn_height:
                failed.append("%s: row %d px, text %d px" % (part.name, row.height, drawn_height))
    print("rows (name, row height, text height):", heights)
    if not any(name == "IMG_0001.JPG" for name, _, _ in heights):
        failed.append("no row IMG_0001.JPG among " + str([h[0] for h in heights]))
    # A line of text at 96 dpi is about 15 px high: at 192 dpi it is twice that.
    if heights and max(h[2] for h in heights) < 2 * 14:
        failed.append("the text is no taller than at 96 dpi: the density was not taken")

    window = app().getChildAtIndex(0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print("window %dx%d" % (window.width, window.height))
    if window.width > 1920:
        failed.append("the window is %d px wide, more than a screen of 1920" % window.width)
    if shutil.which("import"):
        subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (
            window.width, window.height, window.x, window.y), picture], env=env)
    for f in failed:
        print("FAILED:", f)
    return 1 if failed else 0


sys.exit(main())
