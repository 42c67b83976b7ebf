#!/usr/bin/env python3
"""A minimal screen reader for UI tests: it listens to the desktop's accessibility bus and,
as a reader does, reads the name of every object of each window that appears or is
activated. The names it read go to the file named first on the command line, one a line;
"ready" on stdout once it listens."""
import os
import sys

import pyatspi
from gi.repository import GLib

out = open(sys.argv[1], "w", encoding="utf-8", errors="backslashreplace")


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


pyatspi.Registry.registerEventListener(on_window, "window:create", "window:activate",
                                       "object:state-changed:showing")
# The test that started it may end without a word (a crash): the reader goes with it.
parent = os.getppid()
GLib.timeout_add(200, lambda: os.getppid() == parent or os._exit(0))
# One write: the test stops listening once it has read the word.
os.write(1, b"ready\n")
pyatspi.Registry.start()
