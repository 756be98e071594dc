#!/usr/bin/env python3
"""Captures the score game's window on the study in practice once its take
is under way: dumps the screen of the display in $DISPLAY with xwd again and
again until the cursor (a red vertical line) stands in the second half of
the second measure and the notes of the first measure it has passed are
marked (red heads: no guitar played them), then writes the window's
rectangle of that same dump as an 8-bit RGB PNG (written aside and
renamed). Exits 1 with one line when the window is not of the size the
places below are for, or when that moment does not come within 90 s.

    capture.py X Y WIDTH HEIGHT OUT.png"""

import os
import struct
import subprocess
import sys
import time
import zlib


def read_xwd(data):
    """Width, height and a pixel reader of an xwd dump of 24 or 32 bits a pixel."""
    fields = struct.unpack(">25I", data[:100])
    header_size, bits_per_pixel, bytes_per_line = fields[0], fields[11], fields[12]
    width, height, byte_order, colours = fields[4], fields[5], fields[7], fields[19]
    masks = fields[14:17]
    if bits_per_pixel not in (24, 32):
        raise SystemExit("capture: {} bits a pixel are not read".format(bits_per_pixel))
    start = header_size + 12 * colours
    step = bits_per_pixel // 8

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift(m) for m in masks]

    def pixel(x, y):
        offset = start + y * bytes_per_line + x * step
        raw = data[offset:offset + step]
        value = int.from_bytes(raw, "little" if byte_order == 0 else "big")
        return bytes((value & m) >> s for m, s in zip(masks, shifts))

    return width, height, pixel


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    aside = path + ".part"
    with open(aside, "wb") as handle:
        handle.write(png)
    os.replace(aside, path)


# The window of the default size under score-game.sh's virtual screen, and
# places in it (from its top left corner) on the study's first system.
WINDOW = (1003, 777)
# The row below the staff that the cursor crosses (nothing else is red
# there), and the part of the second measure it is looked for in: from the
# measure's middle to just before its closing bar line (the measure spans
# x 317 to 521).
CURSOR_ROW = 360
CURSOR_FROM, CURSOR_TO = 420, 512
# The first measure's notes (heads of the melody and the bass), and how many
# of their pixels are red once they are marked.
FIRST_MEASURE = (75, 255, 316, 345)
MARKED_PIXELS = 40


def red(colour):
    return colour[0] > 180 and colour[1] < 90 and colour[2] < 90


def cursor_x(pixel, x0, y0):
    """Where the cursor crosses its row within the second measure, or None."""
    xs = [x for x in range(CURSOR_FROM, CURSOR_TO) if red(pixel(x0 + x, y0 + CURSOR_ROW))]
    return xs[0] if xs and xs[-1] - xs[0] <= 4 else None


def marked(pixel, x0, y0):
    left, top, right, bottom = FIRST_MEASURE
    count = sum(1 for y in range(top, bottom, 2) for x in range(left, right, 2) if red(pixel(x0 + x, y0 + y)))
    return count * 4 >= MARKED_PIXELS


def dump_screen():
    return read_xwd(subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout)


def main():
    x0, y0, w, h = map(int, sys.argv[1:5])
    out = sys.argv[5]
    if (w, h) != WINDOW:
        raise SystemExit("capture: the window is {} x {}, not the {} x {} its places are for".format(w, h, *WINDOW))
    deadline = time.monotonic() + 90
    while True:
        width, height, pixel = dump_screen()
        if x0 < 0 or y0 < 0 or x0 + w > width or y0 + h > height:
            raise SystemExit("capture: the window lies outside the {} x {} screen".format(width, height))
        if cursor_x(pixel, x0, y0) is not None and marked(pixel, x0, y0):
            break
        if time.monotonic() > deadline:
            raise SystemExit("capture: the cursor did not reach the second measure with the notes before it "
                             "marked within 90 s")
        time.sleep(0.05)
    rows = [b"".join(pixel(x, y) for x in range(x0, x0 + w)) for y in range(y0, y0 + h)]
    write_png(out, w, h, rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
