"""What the end-to-end drivers share: the fake site's request log, bounded
waits, processes started and stopped by their process id, and the screen
(xwd dumps read in place, colours by hue)."""

import colorsys
import ctypes
import inspect
import json
import os
import re
import signal
import struct
import subprocess
import sys
import time
import zlib

PROJECT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
SITE = os.path.join(PROJECT, "tools", "fake-lesson-site", "fake_lesson_site.py")
DEMO_SESSION = os.path.join(PROJECT, "tools", "fake-lesson-site", "demo-session.sh")

USER_AGENT = re.compile(r"^VLOne Mac [0-9]+$")


class Failures:
    def __init__(self, name):
        self.name = name
        self.items = []

    def check(self, condition, what):
        if not condition:
            self.items.append(what)
        return condition

    def finish(self, logs=()):
        """Prints the verdict (and, on failure, the logs kept) and returns the exit status."""
        if not self.items:
            print("{}: passed".format(self.name))
            return 0
        for item in self.items:
            print("{}: {}".format(self.name, item))
        for log in logs:
            print("--- {}".format(log))
            try:
                with open(log, encoding="utf-8", errors="replace") as handle:
                    # Long lines (the posted recording) are cut: the file keeps them whole.
                    lines = [line if len(line) <= 400 else line[:400] + "... ({} characters)\n".format(len(line))
                             for line in handle]
                    sys.stdout.write("".join(lines)[-20000:])
            except OSError:
                print("(absent)")
        return 1


# Each log's records read so far, and where its reading stopped (bytes):
# the site only appends, and a log posts with recordings make long is not
# read again from its start at every look.
_READ = {}


def requests(log):
    """The fake site's log records so far (whole lines only)."""
    offset, records = _READ.get(log, (0, []))
    try:
        with open(log, "rb") as handle:
            if os.fstat(handle.fileno()).st_size < offset:
                offset, records = 0, []  # a new log in its place
            handle.seek(offset)
            data = handle.read()
    except OSError:
        return []
    end = data.rfind(b"\n") + 1
    records = list(records)
    for line in data[:end].splitlines():
        try:
            records.append(json.loads(line.decode("utf-8")))
        except ValueError:
            pass
    _READ[log] = (offset + end, records)
    return list(records)


def wait_for(find, seconds, alive=None, interval=0.1):
    """Calls find() until it answers something true or the time is up (or
    the process `alive` has ended), every `interval` seconds; its last
    answer. A wait for something to happen is given tens of seconds: a
    sanitizer build on a busy machine may take seconds for what takes a
    moment alone. When the time is up, or the process ended, a line names
    the wait by the lines that asked for it."""
    deadline = time.monotonic() + seconds
    while True:
        found = find()
        ended = alive is not None and alive.poll() is not None
        if found:
            return found
        if ended or time.monotonic() > deadline:
            print("e2e: {} at {}: what it waited for did not come".format(
                "the process ended while waiting" if ended else "waited {} s".format(seconds), waiting_place()),
                flush=True)
            return found
        time.sleep(interval)


def waiting_place():
    """Where a wait was asked for: the calling lines outside this helper, the
    innermost first (a step's helper, then the step)."""
    places = []
    for frame in inspect.stack()[2:5]:
        if frame.function == "<module>":
            break
        code = frame.code_context[0].strip() if frame.code_context else ""
        places.append("{}:{} ({})".format(os.path.basename(frame.filename), frame.lineno, code))
    return " from ".join(places)


def start(command, output, env=None):
    """Starts a command with its output into a file, in a process group of its own."""
    handle = open(output, "ab")
    try:
        return subprocess.Popen(command, stdout=handle, stderr=subprocess.STDOUT, env=env, start_new_session=True)
    finally:
        handle.close()


def stop(process, sig=signal.SIGTERM, seconds=30):
    """Stops a process by its id (the signal, then SIGKILL after the time);
    its exit status."""
    if process.poll() is None:
        process.send_signal(sig)
        try:
            process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return process.returncode


def start_site(scratch, name, *options):
    """A fake site of the test's own; (process, root, log)."""
    port_file = os.path.join(scratch, name + ".port")
    log = os.path.join(scratch, name + ".log")
    for stale in (port_file, log):
        if os.path.exists(stale):
            os.remove(stale)
    process = start([sys.executable, SITE, "--port-file", port_file, "--log", log] + list(options),
                    os.path.join(scratch, name + ".out"))
    if not wait_for(lambda: os.path.exists(port_file), 30, process):
        stop(process)
        raise SystemExit("the fake site did not start (see {}.out)".format(name))
    with open(port_file, encoding="ascii") as handle:
        return process, "http://127.0.0.1:{}/".format(int(handle.read())), log


def process_exists(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


class Screen:
    """A dump of the whole screen (xwd -root): version 7 ZPixmap, 24 or 32
    bits a pixel, read in place."""

    def __init__(self, path):
        subprocess.run(["xwd", "-root", "-silent", "-out", path], check=True, timeout=30)
        with open(path, "rb") as handle:
            self.data = handle.read()
        fields = struct.unpack(">25I", self.data[:100])
        header, version, form = fields[0], fields[1], fields[2]
        self.width, self.height = fields[4], fields[5]
        self.msb_first = fields[7] == 1
        self.bytes = fields[11] // 8
        self.line = fields[12]
        self.masks = fields[14:17]
        if version != 7 or form != 2 or self.bytes not in (3, 4):
            raise ValueError("{}: not a 24- or 32-bit ZPixmap dump".format(path))
        self.offset = header + fields[19] * 12
        self.shifts = [(mask & -mask).bit_length() - 1 for mask in self.masks]

    def pixel(self, x, y):
        """(r, g, b) at the screen point, or None beyond the screen."""
        x, y = int(x), int(y)
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        at = self.offset + y * self.line + x * self.bytes
        value = int.from_bytes(self.data[at:at + self.bytes], "big" if self.msb_first else "little")
        return tuple(((value & mask) >> shift) * 255 // (mask >> shift)
                     for mask, shift in zip(self.masks, self.shifts))


class _XImage(ctypes.Structure):
    """The head of libX11's XImage, as far as a ZPixmap's reading needs."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class _X:
    """One connection of the test's own to the X server, for Region."""
    lib = None
    display = None
    root = None

    @classmethod
    def open(cls):
        if cls.display is None:
            lib = ctypes.CDLL("libX11.so.6")
            lib.XOpenDisplay.restype = ctypes.c_void_p
            lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
            lib.XDefaultRootWindow.restype = ctypes.c_ulong
            lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
            lib.XGetImage.restype = ctypes.POINTER(_XImage)
            lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
            lib.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
            display = lib.XOpenDisplay(None)
            if not display:
                raise OSError("libX11 could not open the display {}".format(os.environ.get("DISPLAY")))
            cls.lib, cls.display, cls.root = lib, display, lib.XDefaultRootWindow(display)
        return cls


class Region:
    """A box of the screen (x, y, width, height), read with one GetImage
    request on a connection of the test's own: far quicker than a dump of
    the whole screen with xwd, for screens of a moment that lasts a beat.
    pixel() reads it as Screen's does (None outside the box)."""

    def __init__(self, box):
        x = _X.open()
        left, top, width, height = (int(v) for v in box)
        image = x.lib.XGetImage(x.display, x.root, left, top, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise OSError("XGetImage of {} failed".format(box))
        try:
            head = image.contents
            if head.bits_per_pixel != 32:
                raise ValueError("a GetImage of {} bits a pixel, not 32".format(head.bits_per_pixel))
            self.line = head.bytes_per_line
            self.pixels = ctypes.string_at(head.data, self.line * head.height)
            self.msb_first = head.byte_order == 1
            self.masks = (head.red_mask, head.green_mask, head.blue_mask)
        finally:
            x.lib.XDestroyImage(image)
        self.left, self.top, self.width, self.height = left, top, width, height
        self.shifts = [(mask & -mask).bit_length() - 1 for mask in self.masks]

    def pixel(self, x, y):
        x, y = int(x) - self.left, int(y) - self.top
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        at = y * self.line + x * 4
        value = int.from_bytes(self.pixels[at:at + 4], "big" if self.msb_first else "little")
        return tuple(((value & mask) >> shift) * 255 // (mask >> shift)
                     for mask, shift in zip(self.masks, self.shifts))

    def save(self, path):
        """The box as a PPM picture at PATH.ppm."""
        rows = []
        for y in range(self.height):
            rows.append(bytes(c for x in range(self.width)
                              for c in self.pixel(self.left + x, self.top + y)))
        with open(path + ".ppm", "wb") as handle:
            handle.write("P6\n{} {}\n255\n".format(self.width, self.height).encode("ascii") + b"".join(rows))


def hue(rgb):
    """(hue in degrees, saturation, lightness) of an (r, g, b) colour."""
    h, lightness, saturation = colorsys.rgb_to_hls(*(c / 255.0 for c in rgb))
    return h * 360.0, saturation, lightness


def xdotool(*arguments):
    """Runs xdotool; its output."""
    return subprocess.run(["xdotool"] + [str(a) for a in arguments], capture_output=True, text=True,
                          timeout=30).stdout


def paged_score(pages, title, page_size=(2200, 1700)):
    """A MusicXML score of `pages` pages (two systems a page, four quarter
    notes a measure, at 120 BPM), its pages of page_size tenths: engraved or
    drawn at page_size[0] pixels wide, a page is page_size pixels."""
    measures = []
    for number in range(1, pages * 2 + 1):
        if number == 1:
            head = ('<attributes><divisions>1</divisions><key><fifths>0</fifths></key><time><beats>4</beats>'
                    '<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line>'
                    '<clef-octave-change>-1</clef-octave-change></clef></attributes>'
                    '<direction placement="above"><direction-type><metronome><beat-unit>quarter</beat-unit>'
                    '<per-minute>120</per-minute></metronome></direction-type><sound tempo="120"/></direction>')
        else:
            head = '<print new-page="yes"/>' if number % 2 == 1 else '<print new-system="yes"/>'
        notes = "".join('<note><pitch><step>{}</step><octave>4</octave></pitch><duration>1</duration>'
                        '<voice>1</voice><type>quarter</type></note>'.format(step) for step in "EGAC")
        measures.append('<measure number="{}">{}{}</measure>'.format(number, head, notes))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<score-partwise version="3.1"><work><work-title>{}</work-title></work>'
            '<defaults><scaling><millimeters>7</millimeters><tenths>40</tenths></scaling>'
            '<page-layout><page-height>{}</page-height><page-width>{}</page-width>'
            '<page-margins type="both"><left-margin>100</left-margin><right-margin>100</right-margin>'
            '<top-margin>100</top-margin><bottom-margin>100</bottom-margin></page-margins></page-layout>'
            '<system-layout><system-distance>300</system-distance>'
            '<top-system-distance>200</top-system-distance></system-layout></defaults>'
            '<part-list><score-part id="P1"><part-name>Guitar</part-name></score-part></part-list>'
            '<part id="P1">{}</part></score-partwise>\n'.format(title, page_size[1], page_size[0], "".join(measures)))


def write_page_png(path, width, height):
    """A page image: white paper with two staves of five black lines, as a
    plain RGB PNG."""
    black = set()
    for top in (height // 5, height * 3 // 5):
        for line in range(5):
            y = top + line * max(2, height // 80)
            black.update((y, y + 1))
    white_row = b"\x00" + b"\xff" * (3 * width)
    margin = width // 20
    line_row = b"\x00" + b"\xff" * (3 * margin) + b"\x00" * (3 * (width - 2 * margin)) + b"\xff" * (3 * margin)
    raw = b"".join(line_row if y in black else white_row for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as handle:
        handle.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                     chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
