#!/usr/bin/python3
"""Watches an X display as a user sees it: grabs the whole screen over and over until it is told to stop (SIGTERM
or SIGINT) and prints one JSON line per grab: the time, whether anything but the black root shows, and how
often each given colour fills a horizontal run of pixels (a patch of background, never the strokes of text).
Keeps PNGs of the first grab that shows anything, of the first grabs with such a run, and of the grab after
each SIGUSR1.

usage: screen_watch.py DISPLAY OUT_DIR COLOUR[,COLOUR...] [RUN_LENGTH]
"""
import json
import os
import signal
import sys
import time

display, out_dir, colours_arg = sys.argv[1], sys.argv[2], sys.argv[3]
run_length = int(sys.argv[4]) if len(sys.argv) > 4 else 16
os.environ["DISPLAY"] = display
os.environ.pop("WAYLAND_DISPLAY", None)

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

colours = [c.strip().lower() for c in colours_arg.split(",") if c.strip()]
runs = {c: bytes.fromhex(c.lstrip("#")) * run_length for c in colours}

state = {"stop": False, "marks": 0}


def on_stop(*_):
    state["stop"] = True


def on_mark(*_):
    state["marks"] += 1


signal.signal(signal.SIGTERM, on_stop)
signal.signal(signal.SIGINT, on_stop)
signal.signal(signal.SIGUSR1, on_mark)

Gdk.init([])
root = Gdk.get_default_root_window()
width, height = root.get_width(), root.get_height()
os.makedirs(out_dir, exist_ok=True)

saved_marks = 0
first_content = True
light_shots = 0
frame = 0
while not state["stop"]:
    started = time.time()
    shot = Gdk.pixbuf_get_from_window(root, 0, 0, width, height)
    if shot is None:
        time.sleep(0.05)
        continue
    # RGB without alpha (a root window has none); a run straddling two rows still means that many pixels.
    data = shot.get_pixels()
    content = data.count(0) < len(data)
    found = {c: data.count(pattern) for c, pattern in runs.items()}
    light = sum(found.values())
    record = {"t": int(started * 1000), "frame": frame, "content": content, "runs": found, "file": None}
    name = None
    if content and first_content:
        first_content = False
        name = "first-content.png"
    elif light and light_shots < 3:
        light_shots += 1
        name = f"light-{light_shots}.png"
    elif state["marks"] > saved_marks:
        saved_marks = state["marks"]
        name = f"mark-{saved_marks}.png"
    if name:
        path = os.path.join(out_dir, name)
        shot.savev(path, "png", [], [])
        record["file"] = path
    print(json.dumps(record), flush=True)
    frame += 1
    time.sleep(max(0.0, 0.03 - (time.time() - started)))
