#!/usr/bin/python3
"""Finds where a filled patch of one colour shows on an X display, as a user's eye finds a coloured button: grabs
the screen inside the given rectangle and prints the centre "X Y" (screen coordinates) of the rows that hold a
run of at least RUN_LENGTH pixels of the colour, or nothing when no row does.

usage: find_colour.py DISPLAY X Y WIDTH HEIGHT COLOUR [RUN_LENGTH]
"""
import os
import sys

display = sys.argv[1]
left, top, width, height = (int(v) for v in sys.argv[2:6])
colour = bytes.fromhex(sys.argv[6].lstrip("#"))
run_length = int(sys.argv[7]) if len(sys.argv) > 7 else 40
os.environ["DISPLAY"] = display
os.environ.pop("WAYLAND_DISPLAY", None)

import gi  # noqa: E402

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

Gdk.init([])
shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), left, top, width, height)
if shot is None:
    sys.exit(0)
data, stride, channels = shot.get_pixels(), shot.get_rowstride(), shot.get_n_channels()
pattern = b"".join(colour + b"\xff" if channels == 4 else colour for _ in range(run_length))
rows, columns = [], []
for y in range(shot.get_height()):
    row = data[y * stride : y * stride + shot.get_width() * channels]
    at = row.find(pattern)
    while at != -1 and at % channels != 0:
        at = row.find(pattern, at + 1)
    if at == -1:
        continue
    end = at + len(pattern)
    while row[end : end + channels][:3] == colour:
        end += channels
    rows.append(y)
    columns.append((at // channels + end // channels) / 2)
if rows:
    print(int(left + sum(columns) / len(columns)), int(top + (rows[0] + rows[-1]) / 2))
