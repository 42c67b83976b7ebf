#!/usr/bin/env python3
"""A minimal screen reader for UI tests: it listens to the desktop's accessibility bus and,
as a reader does, reads the name of every object of each window that appears or is
activated. The names it read go to the file named first on the command line, one a line;
"ready" on stdout once it listens.

With "serve" as the second argument it also answers the test's questions about the program
that started it, one a line on stdin, each answered with one line of JSON on stdout:
  rows NAME   the rows of the tree table named NAME, as the bus gives them: for each row its
              cells' texts, its state and what its picture shows
  short NAME  the cells of the tree table named NAME that are lower than their text, each
              as "row/column text: cell px < text px", and how many rows were measured
  unnamed     the controls of the program's shown windows that have no name to speak, and
              those that share their role and name with another of their window
  probe       starts asking the program small questions, one after another
  probed      stops asking; the longest time from when a question was due to its answer (ms)
              and how many were asked
"""
import json
import os
import sys
import time

import pyatspi
from gi.repository import GLib

out = open(sys.argv[1], "w", encoding="utf-8", errors="backslashreplace")
serving = len(sys.argv) > 2 and sys.argv[2] == "serve"
parent = os.getppid()


def read(obj, depth=0):
    if obj is None or depth > 30:
        return
    try:
        name = obj.name
        if name:
            out.write(name.replace("\n", "\\n") + "\n")
            out.flush()
        for i in range(obj.childCount):
            read(obj.getChildAtIndex(i), depth + 1)
    except Exception:
        pass


def on_window(event):
    read(event.source)


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == parent:
                return app
        except Exception:
            pass
    return None


def walk(obj, depth=0):
    """Every object below obj that is showing, obj first."""
    if obj is None or depth > 40:
        return
    yield obj
    # A table's children are its cells: they are read as rows, not one by one.
    if obj.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
        return
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None and child.getState().contains(pyatspi.STATE_SHOWING):
            yield from walk(child, depth + 1)


def find_table(name):
    app = program()
    if app is None:
        return None
    for i in range(app.childCount):
        for obj in walk(app.getChildAtIndex(i)):
            if obj.getRole() in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE) and obj.name == name:
                return obj
    return None


def parts(cell):
    """A cell's parts: itself, or a picture and a text that share a column."""
    if cell is None:
        return []
    children = [cell.getChildAtIndex(i) for i in range(cell.childCount)]
    return [c for c in children if c is not None] or [cell]


def is_picture(obj):
    try:
        obj.queryImage()
        return True
    except NotImplementedError:
        return False


def cell_text(cell):
    """What a reader says of a cell: its name, else its parts' names."""
    if cell is None:
        return ""
    return cell.name or " ".join(p.name for p in parts(cell) if p.name)


def rows(name):
    """Each row as its cells' texts, the state its first text part tells and what its
    picture shows, separated by tabs."""
    table = find_table(name)
    if table is None:
        return {"error": "no table named " + name}
    t = table.queryTable()
    result = []
    for r in range(t.nRows):
        cells = [t.getAccessibleAt(r, c) for c in range(t.nColumns)]
        first = parts(cells[0]) if cells else []
        state = next((p.description for p in first if not is_picture(p)), "")
        picture = next((p.description for p in first if is_picture(p)), "")
        result.append("\t".join([cell_text(c) for c in cells] + [state, picture]))
    return {"rows": result}


def short(name):
    table = find_table(name)
    if table is None:
        return {"error": "no table named " + name}
    t = table.queryTable()
    found = []
    for r in range(t.nRows):
        for c in range(t.nColumns):
            cell = t.getAccessibleAt(r, c)
            for part in parts(cell):
                try:
                    text = part.queryText()
                except NotImplementedError:
                    continue
                if text.characterCount == 0:
                    continue
                drawn = text.getRangeExtents(0, text.characterCount, pyatspi.DESKTOP_COORDS)[3]
                height = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height
                if height < drawn:
                    found.append("%d/%d %s: %d px < %d px" % (r, c, part.name, height, drawn))
    return {"short": found, "measured": t.nRows}


CONTROLS = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
            pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_TEXT,
            pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE,
            pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SLIDER}


def unnamed():
    app = program()
    if app is None:
        return {"error": "the program is not on the bus"}
    found = []
    twins = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None or not window.getState().contains(pyatspi.STATE_SHOWING):
            continue
        seen = set()
        for obj in walk(window):
            if obj.getRole() in CONTROLS and obj.name.strip():
                key = (obj.getRoleName(), obj.name)
                if key in seen:
                    twins.append(window.name + ": " + obj.getRoleName() + " " + obj.name)
                seen.add(key)
            if obj.getRole() in CONTROLS and not obj.name.strip():
                # The text inside a combo box or a spin button is named by its owner.
                owner = obj.parent
                if obj.getRole() == pyatspi.ROLE_TEXT and owner is not None and owner.getRole() in CONTROLS and owner.name:
                    continue
                found.append(window.name + ": " + obj.getRoleName())
    return {"unnamed": found, "twins": twins}


class Probe:
    """Asks the program for the name of its first window every 20 ms from the reader's own
    loop, as a reader asks between the events it reads. A question waits while the reader is
    still busy with the program's earlier answers: the time from when a question was due to
    its answer is what the user waits, and the longest is kept."""

    def __init__(self):
        self.running = False
        self.longest = 0.0
        self.count = 0
        self.due = 0.0

    def start(self):
        self.running, self.longest, self.count = True, 0.0, 0
        self.due = time.monotonic() + 0.02
        GLib.timeout_add(20, self.ask)

    def ask(self):
        if not self.running:
            return False
        try:
            app = program()
            if app is not None and app.childCount > 0:
                app.getChildAtIndex(0).name
        except Exception:
            pass
        now = time.monotonic()
        self.longest = max(self.longest, (now - self.due) * 1000.0)
        self.count += 1
        self.due = now + 0.02
        return True

    def stop(self):
        self.running = False
        # A question due while the reader was still waiting counts until now.
        self.longest = max(self.longest, (time.monotonic() - self.due) * 1000.0)
        return {"longest_ms": self.longest, "count": self.count}


probe = Probe()


def settle():
    """Takes in what the bus has sent meanwhile, as a reader has before it reads on."""
    context = GLib.MainContext.default()
    # The reader's library keeps a source of its own always ready: a while, not until idle.
    until = time.monotonic() + 0.1
    while time.monotonic() < until:
        if not context.iteration(False):
            time.sleep(0.005)


def answer(text):
    try:
        if text != "probed":
            settle()
        if text == "unnamed":
            reply = unnamed()
        elif text.startswith("short "):
            reply = short(text[6:])
        elif text.startswith("rows "):
            reply = rows(text[5:])
        elif text == "probe":
            probe.start()
            reply = {"probing": True}
        elif text == "probed":
            reply = probe.stop()
        else:
            reply = {"error": "unknown question " + text}
    except Exception as e:
        reply = {"error": repr(e)}
    os.write(1, (json.dumps(reply, ensure_ascii=False) + "\n").encode("utf-8"))


buffered = b""


def on_input(fd, condition):
    global buffered
    data = os.read(fd, 4096)
    if not data:
        os._exit(0)
    buffered += data
    while b"\n" in buffered:
        line, buffered = buffered.split(b"\n", 1)
        answer(line.decode("utf-8").strip())
    return True


pyatspi.Registry.registerEventListener(on_window, "window:create", "window:activate",
                                       "object:state-changed:showing")
# As a reader does, it hears of changed names and descriptions: the bus sends them only to
# those who listen, and what it keeps of an object follows them.
pyatspi.Registry.registerEventListener(lambda event: None, "object:property-change:accessible-name",
                                       "object:property-change:accessible-description")
# The test that started it may end without a word (a crash): the reader goes with it.
GLib.timeout_add(200, lambda: os.getppid() == parent or os._exit(0))
if serving:
    GLib.io_add_watch(0, GLib.IO_IN | GLib.IO_HUP, on_input)
# One write: the test stops listening once it has read the word.
os.write(1, b"ready\n")
pyatspi.Registry.start()
