#!/usr/bin/env python3
"""What a reader of music finds on the engraved pages of the demo lessons,
checked in the pixels of pages make-images draws afresh:

- each system has its staves with their own number of lines (five for the
  notation staff, six for a TAB staff): rows dark across the whole system;
- a bar line stands where each measure ends, at the place the score gives
  the measure (MusicXML: its width within the layout's system; zml: the
  next measure's x or the system's end), across all staves of the system;
- every note head of the layout (scoretool layout) has a stem unless it is
  a whole note, and a whole note has none: a dark vertical run at least 2.5
  staff spaces long that leaves the head.

    page_engraving_test.py MAKE_IMAGES SCORETOOL LESSONS SCRATCH
Prints "page-engraving-test: passed" and exits 0 when every check held;
otherwise prints each failed check and exits 1."""

import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
import zlib

WIDTH = 1000  # make-images' page width, and the width of scoretool's layout dump

# Lesson, stem of its pages, lines of the staves of every system, measures per system.
LESSONS = [
    ("study.musicxml", "study", [5, 6], [4, 4]),
    ("ode.zml", "ode", [5], [5, 4, 4]),
]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def read_png(path):
    """Grey levels of an 8-bit RGB or RGBA PNG as a list of rows."""
    with open(path, "rb") as handle:
        data = handle.read()
    position, chunks = 8, []
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        chunks.append((kind, data[position + 8:position + 8 + length]))
        position += 12 + length
    width, height, depth, colour = struct.unpack(">IIBB", chunks[0][1][:10])
    assert depth == 8 and colour in (2, 6), "an 8-bit RGB or RGBA PNG"
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride = width * channels
    rows, previous, offset = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[offset], bytearray(raw[offset + 1:offset + 1 + stride])
        offset += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([sum(line[x * channels:x * channels + 3]) // 3 for x in range(width)])
        previous = line
    return width, height, rows


def layout_dump(scoretool, score):
    """Pages, systems and notes of scoretool's layout dump (width 1000)."""
    lines = subprocess.run([scoretool, "layout", score], capture_output=True, text=True, check=True).stdout.split("\n")
    sections, current = {"PAGE": [], "SYSTEM": [], "NOTE": []}, None
    for line in lines[1:]:
        words = line.split()
        if not words:
            continue
        if words[0] in sections:
            current = sections[words[0]]
            continue
        current.append([float(w) for w in words])
    return sections


def staff_lines(rows, system):
    """Rows dark across most of the system's width (fret numbers break a TAB line), near ones merged: the y of each line."""
    x, y, w, h = (int(v) for v in system[1:5])
    found = []
    for row in range(max(0, y - 8), min(len(rows), y + h + 9)):
        dark = sum(1 for px in rows[row][x + 2:x + w - 2] if px < 128)
        if dark >= 0.7 * (w - 4):
            if found and row - found[-1][-1] == 1:
                found[-1].append(row)
            else:
                found.append([row])
    return [sum(run) / len(run) for run in found]


def staves(lines):
    """Lines grouped into staves: a gap clearly wider than the last spacing starts a new one."""
    groups = []
    for y in lines:
        if groups and len(groups[-1]) >= 2 and y - groups[-1][-1] > 1.6 * (groups[-1][-1] - groups[-1][-2]):
            groups.append([y])
        elif groups and len(groups[-1]) == 1 and y - groups[-1][-1] > 30:
            groups.append([y])
        elif groups:
            groups[-1].append(y)
        else:
            groups.append([y])
    return groups


def bar_ends_musicxml(path, systems):
    """x of every measure's end: its share of the widths of its system's measures."""
    part = ElementTree.parse(path).getroot().find("part")
    per_system, current = [], []
    for measure in part.findall("measure"):
        printed = measure.find("print")
        if current and printed is not None and printed.get("new-system") == "yes":
            per_system.append(current)
            current = []
        current.append(float(measure.get("width")))
    per_system.append(current)
    ends = []
    for widths, system in zip(per_system, systems):
        x, w, total, running = system[1], system[3], sum(widths), 0.0
        for width in widths:
            running += width
            ends.append((int(system[0]), x + w * running / total))
    return ends


def bar_ends_zml(path):
    root = ElementTree.parse(path).getroot()
    ends = []
    for page in root.find("score").findall("page"):
        for index, system in enumerate(page.findall("system")):
            xs = [float(m.get("x")) for m in system.findall("measure")] + [float(system.get("x_end"))]
            ends += [(index, x * WIDTH) for x in xs[1:]]
    return ends


def vertical_run(rows, x, y0, y1):
    """Longest run of dark pixels of column x within rows y0..y1: (start, end)."""
    best, start = (0, 0), None
    for y in range(max(0, int(y0)), min(len(rows), int(y1) + 1)):
        if 0 <= x < len(rows[y]) and rows[y][x] < 128:
            start = y if start is None else start
            if y - start > best[1] - best[0]:
                best = (start, y)
        else:
            start = None
    return best


def check_lesson(make_images, scoretool, lessons, scratch, score_name, stem, expected_lines, expected_measures):
    score = os.path.join(lessons, score_name)
    run = subprocess.run([make_images, "page", score, scratch, stem], capture_output=True, text=True)
    if not check(run.returncode == 0, "{}: make-images failed: {}".format(score_name, run.stderr.strip())):
        return
    dump = layout_dump(scoretool, score)
    check(len(dump["PAGE"]) == 1, "{}: {} pages, not one".format(score_name, len(dump["PAGE"])))
    width, height, rows = read_png(os.path.join(scratch, stem + "1.png"))
    check(width == WIDTH, "{}: the page is {} pixels wide".format(score_name, width))
    check(len(dump["SYSTEM"]) == len(expected_measures),
          "{}: {} systems, not {}".format(score_name, len(dump["SYSTEM"]), len(expected_measures)))

    # Staves and their lines.
    extents, spaces = {}, []
    for system in dump["SYSTEM"]:
        groups = staves(staff_lines(rows, system))
        counts = [len(g) for g in groups]
        if not check(counts == expected_lines, "{}: system {} has staves of {} lines, not {}".format(
                score_name, int(system[0]) + 1, counts, expected_lines)):
            continue
        for g in groups:
            gaps = [b - a for a, b in zip(g, g[1:])]
            check(max(gaps) - min(gaps) <= 1.5, "{}: system {}: uneven staff lines {}".format(
                score_name, int(system[0]) + 1, g))
        spaces.append((groups[0][-1] - groups[0][0]) / 4.0)
        extents[int(system[0])] = (groups[0][0], groups[-1][-1], (groups[0][-1] - groups[0][0]) / 4.0)

    # Bar lines at the measures' ends, across every staff of the system.
    ends = bar_ends_musicxml(score, dump["SYSTEM"]) if score.endswith(".musicxml") else bar_ends_zml(score)
    check(len(ends) == sum(expected_measures),
          "{}: {} measure ends, not {}".format(score_name, len(ends), sum(expected_measures)))
    for system, x in ends:
        if system not in extents:
            continue
        top, bottom, _ = extents[system]
        need = bottom - top
        best = max(vertical_run(rows, column, top - 2, bottom + 2) for column in range(int(x) - 5, int(x) + 2))
        check(best[1] - best[0] >= need - 1,
              "{}: no bar line at x {:.0f} in system {} (longest run {} of {:.0f} rows)".format(
                  score_name, x, system + 1, best[1] - best[0], need))

    # Stems: every head of the layout, by where its system's staff is.
    systems = {int(s[0]): s for s in dump["SYSTEM"]}
    checked = 0
    for note in dump["NOTE"]:
        ident, hx, hy, pitch, start, duration = note[:6]
        if pitch <= 0:
            continue
        system = next((k for k, s in systems.items() if s[2] - 80 <= hy <= s[2] + s[4] + 80), None)
        if system is None or system not in extents:
            check(False, "{}: note {} lies in no system".format(score_name, int(ident)))
            continue
        space = extents[system][2]
        cx, cy = hx + 0.75 * space, hy + 0.25 * space
        longest = 0
        for column in range(int(cx - 1.1 * space), int(cx + 1.1 * space) + 1):
            run = vertical_run(rows, column, cy - 6 * space, cy + 6 * space)
            leaves_head = run[0] <= cy + 0.9 * space and run[1] >= cy - 0.9 * space
            if leaves_head:
                longest = max(longest, run[1] - run[0])
        whole = duration >= 4.0
        checked += 1
        if whole:
            check(longest < 2.5 * space, "{}: the whole note {} (pitch {}) has a stem".format(
                score_name, int(ident), int(pitch)))
        else:
            check(longest >= 2.5 * space, "{}: note {} (pitch {}, {} beats at beat {}) has no stem".format(
                score_name, int(ident), int(pitch), duration, start))
    check(checked > 0, "{}: no note heads were checked".format(score_name))


def main():
    make_images, scoretool, lessons, scratch = sys.argv[1:5]
    os.makedirs(scratch, exist_ok=True)
    for lesson in LESSONS:
        check_lesson(make_images, scoretool, lessons, scratch, *lesson)
    if failures:
        for failure in failures:
            print("page-engraving-test: " + failure)
        return 1
    print("page-engraving-test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
