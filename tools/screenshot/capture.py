#!/usr/bin/env python3
"""Captures the score game's window once its take is under way: dumps the
screen of the display in $DISPLAY with xwd again and again until the light
grey veil of the game's start symbol, which covers the page while the
countdown runs, has been seen at (VX, VY) and has faded away (white paper
again), waits a moment for the first notes and writes the window's
rectangle of the screen then as an 8-bit RGB PNG (written aside and
renamed). Exits 1 with one line when the veil does not come and go within
a minute.

    capture.py X Y WIDTH HEIGHT VX VY OUT.png"""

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


def veiled(pixel, x, y):
    """The pixels around (x, y) are the veil's grey over white paper."""
    patch = [pixel(x + dx, y + dy) for dx in (-2, 0, 2) for dy in (-2, 0, 2)]
    return all(225 <= channel <= 245 for colour in patch for channel in colour)


def white(pixel, x, y):
    return all(pixel(x + dx, y + dy) == b"\xff\xff\xff" for dx in (-2, 0, 2) for dy in (-2, 0, 2))


def dump_screen():
    return read_xwd(subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True).stdout)


def main():
    x0, y0, w, h, vx, vy = map(int, sys.argv[1:7])
    out = sys.argv[7]
    seen = False
    deadline = time.monotonic() + 60
    while True:
        width, height, pixel = dump_screen()
        if veiled(pixel, vx, vy):
            seen = True
        elif seen and white(pixel, vx, vy):
            break
        if time.monotonic() > deadline:
            raise SystemExit("capture: the start symbol did not come and go within a minute")
        time.sleep(0.1)
    time.sleep(0.8)
    width, height, pixel = dump_screen()
    x0, y0 = max(0, x0), max(0, y0)
    w, h = min(w, width - x0), min(h, height - y0)
    if w <= 0 or h <= 0:
        raise SystemExit("capture: the window lies outside the {} x {} screen".format(width, height))
    rows = [b"".join(pixel(x, y) for x in range(x0, x0 + w)) for y in range(y0, y0 + h)]
    write_png(out, w, h, rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
