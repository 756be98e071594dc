#!/usr/bin/env python3
"""How long after a count-in click, heard at the audio output, its digit shows
in the real window; and what the first pictures of each launch show. Run by
click-to-digit.sh inside a desktop of its own with a JACK dummy server; by
hand, never by a test.

The application runs on the demo site with a home page of this script's
own: two launch buttons, the demo Ode and the study, each practised at its
own tempo and started by a 3-second countdown, and a report of the
window's content size and the buttons' places. After a first launch (the
study, left with Exit during its take) the lessons are launched in turn,
the Ode first. Each take is counted in from beat 0 (eight clicks in 4/4,
the digits 1 to 4 with the last four), plays two beats, is paused and
played again (a count-in to the note under the cursor, inside its bar:
the digits from 1 with the fifth click, as many as there are clicks left),
plays on past that count-in and is left with Exit.

Meanwhile click-to-digit-probe records the application's output port with
the time of each JACK period, reads the top bar's middle (where the digits
show in red) as often as it can, and notes the drawings the X server gets
over it, all on CLOCK_MONOTONIC. A click's time at the output is its onset
on the application's port (the JACK time of its period plus its place in
the period) plus the port's playback latency as JACK gives it; a digit's
time is when the screen first showed it (between the last read without it
and the read with it). With --shim the application runs with the frame
shim preloaded, which notes when each engine frame's tick starts and when
its drawing is done: the delay is then split into the wait for the first
tick after the click's period (when the audio thread has published the
beat) and that frame's way to the screen, and any frame that ticked after
the period without showing the digit is counted. The main thread's CPU
share during each count-in is read from /proc.

Around each launch click a second probe keeps every changed picture of a
band across the title and the first staves, read after each drawing the X
server gets there; the first pictures after the page are matched to the
two lessons (by their columns' dark pixels) and the drawings between reads
counted, so a picture of the game before would show.

    click_to_digit.py RUN_DIR VLONE PROBE LAUNCHES [--size WIDTHxHEIGHT] [--shim SHIM.so]

Prints the figures and writes them to RUN_DIR/report.txt; exit status 0
when every count-in was measured, 1 otherwise."""

import argparse
import json
import os
import signal
import statistics
import sys
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "e2e"))

from e2e_support import Failures, start, start_site, stop, wait_for  # noqa: E402
from session_e2e import EXIT, MESSAGE_AREA, PLAY, RED, Session, is_page  # noqa: E402

BEATS_PER_BAR = 4
# The demo lessons: bridge method, song id, content name, files under
# /media/, tempo (BPM).
LESSONS = {
    "ode": ("LaunchZML", "9002", "ode", "demo/ode", 100),
    "study": ("LaunchGame", "9001", "demostudy", "demo/study", 72),
}
PAGE = (60, 179, 113)


def home_script():
    """Launch buttons over the whole page (in the page colour the session
    test knows) and the layout report Session reads."""
    return """(function () {
  var lessons = %s;
  function send(fields) {
    var body = Object.keys(fields).map(function (k) {
      return encodeURIComponent(k) + '=' + encodeURIComponent(fields[k]);
    }).join('&');
    var request = new XMLHttpRequest();
    request.open('POST', '/report.php', true);
    request.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
    request.send(body);
  }
  function launch(id) {
    var v = lessons[id];
    // Practice (-10) at the lesson's tempo (-1), no tap (1), a 3-second countdown.
    window.stonebright[v[0]]('click-to-digit', v[1], v[2], window.location.origin + '/media/' + v[3], 0, 2,
                             -1, -1, -1, -10, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4302, -1, 3);
  }
  function layout() {
    var places = {};
    Object.keys(lessons).forEach(function (id) {
      var box = document.getElementById('probe-' + id).getBoundingClientRect();
      places[id] = [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
    });
    send({session: 'layout', width: window.innerWidth, height: window.innerHeight, places: JSON.stringify(places)});
  }
  window.addEventListener('load', function () {
    var panel = document.createElement('div');
    panel.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0;z-index:1000;padding:12px;' +
                          'background:rgb(%d,%d,%d)';
    Object.keys(lessons).forEach(function (id) {
      var button = document.createElement('button');
      button.id = 'probe-' + id;
      button.textContent = id;
      button.style.cssText = 'display:block;margin:8px;width:220px;height:44px';
      button.onclick = function () { launch(id); };
      panel.appendChild(button);
    });
    document.body.appendChild(panel);
    layout();
  });
  window.addEventListener('resize', layout);
})();
""" % (json.dumps({k: list(v[:4]) for k, v in LESSONS.items()}), PAGE[0], PAGE[1], PAGE[2])


def main_thread_seconds(pid):
    """CPU time the process's main thread has used (user and system)."""
    with open("/proc/{0}/task/{0}/stat".format(pid), encoding="ascii") as handle:
        fields = handle.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def read_tsv(path, kinds):
    rows = []
    with open(path, encoding="ascii") as handle:
        for line in handle:
            fields = line.split()
            rows.append(tuple(kind(f) for kind, f in zip(kinds, fields)))
    return rows


def read_info(path):
    with open(path, encoding="ascii") as handle:
        return {k: v.strip() for k, v in (line.split(None, 1) for line in handle if line.strip())}


def hex_int(text):
    return int(text, 16)


def click_groups(onsets):
    """Onsets split where 1.5 s pass without one: each count-in starts a group."""
    groups = []
    for onset in onsets:
        if not groups or onset[0] - groups[-1][-1][0] > 1.5e6:
            groups.append([])
        groups[-1].append(onset)
    return groups


def count_in_clicks(group):
    """The clicks of a count-in from the start of its group: each the next
    onset 0.6 to 1.5 beats after the one before (the beat taken from the
    first bar's clicks; a loaded machine makes the JACK dummy server skip
    periods, which stretches them), at most two bars of them; None when the
    first bar is not there."""
    if len(group) < BEATS_PER_BAR + 1:
        return None
    first = [onset[0] for onset in group[:BEATS_PER_BAR + 1]]
    beat = statistics.median(b - a for a, b in zip(first, first[1:]))
    clicks = [group[0]]
    for onset in group[1:]:
        if len(clicks) == 2 * BEATS_PER_BAR or onset[0] - clicks[-1][0] > 1.5 * beat:
            break
        if onset[0] - clicks[-1][0] >= 0.6 * beat:
            clicks.append(onset)
    return (clicks, beat) if len(clicks) > BEATS_PER_BAR else None


def digit_groups(changes):
    """Runs of red in the top bar: each a list of (last read without it
    began, shown after, shown by, hash) for every new picture of red, until
    the red is gone."""
    groups, current = [], None
    for last_begin, last_end, begin, end, red, digest in changes:
        if red < 10:
            current = None
            continue
        if current is None:
            current = []
            groups.append(current)
        current.append((last_begin, last_end, end, digest))
    return groups


def frame_times(frames):
    """When the X server got each of the game's frames: damage events closer
    than 3 ms belong to one frame."""
    starts = []
    for at, *_ in frames:
        if not starts or at - starts[-1] > 3000:
            starts.append(at)
    return starts


def engine_frames(path):
    """(tick, drawn) of each engine frame the shim saw, or [] without it."""
    if not os.path.exists(path):
        return []
    frames, tick = [], None
    with open(path, encoding="ascii") as handle:
        for line in handle:
            kind, at = line.split()
            if kind == "tick":
                tick = int(at)
            elif kind == "drawn" and tick is not None:
                frames.append((tick, int(at)))
                tick = None
    return frames


def summary(values):
    return "min {:.1f}, median {:.1f}, max {:.1f}".format(min(values), statistics.median(values), max(values))


def measure(run_dir, info, count_ins):
    """The report's lines and whether every count-in was measured."""
    rate = int(info["rate"])
    period = int(info["period"])
    latency = int(info["playback_latency_max"]) / rate * 1e6
    onsets = read_tsv(os.path.join(run_dir, "probe", "onsets.tsv"), (float, float, float))
    changes = read_tsv(os.path.join(run_dir, "probe", "screen.tsv"), (int, int, int, int, int, hex_int))
    frames = read_tsv(os.path.join(run_dir, "probe", "frames.tsv"), (int, int, int, int, int))
    lines = ["sound: {} Hz, JACK period {} frames ({:.1f} ms), playback latency of the application's port "
             "{}..{} frames ({:.1f} ms); JACK clock to CLOCK_MONOTONIC {} us".format(
                 rate, period, period / rate * 1e3, info["playback_latency_min"], info["playback_latency_max"],
                 latency / 1e3, info["jack_clock_offset_us"]),
             "screen: {} reads of the top bar, {} us each on average; {} sound onsets, {} red changes, "
             "{} damage events".format(info["reads"], info["mean_read_us"].strip(), len(onsets), len(changes),
                                       len(frames))]
    presented = frame_times(frames)
    periods = [b - a for a, b in zip(presented, presented[1:])]
    frame = statistics.median(periods) if periods else float("nan")
    if periods:
        lines.append("frames: {} intervals between the game's frames (ms): {}; 95th percentile {:.1f}".format(
            len(periods), summary([p / 1e3 for p in periods]), sorted(periods)[int(len(periods) * 0.95)] / 1e3))
    clicks_of = []
    for group in click_groups(onsets):
        found = count_in_clicks(group)
        if found:
            clicks_of.append(found)
    digits = digit_groups(changes)
    delays, at_port, before, rows, complete = [], [], [], [], True
    waits, works, misses = [], [], []
    period_us = period / rate * 1e6
    engine = engine_frames(os.path.join(run_dir, "shim.log"))
    for n, (clicks, beat) in enumerate(clicks_of):
        # The count-in's digits: the run of red that starts after its first bar.
        run = next((g for g in digits if clicks[BEATS_PER_BAR - 1][0] < g[0][2] < clicks[-1][0] + 4 * beat), None)
        if run is None or BEATS_PER_BAR + len(run) > len(clicks):
            complete = False
            rows.append("count-in {}: {} clicks, {} digits".format(n + 1, len(clicks), 0 if run is None else len(run)))
            continue
        for k, (read_before, after, by, _) in enumerate(run):
            click, _, block = clicks[BEATS_PER_BAR + k]
            heard = click + latency
            shown = (after + by) / 2.0
            # Frames the screen got after the click and before the digit's.
            frames_between = sum(1 for p in presented if click < p <= after)
            delays.append((shown - heard) / 1e3)
            at_port.append((shown - click) / 1e3)
            before.append(frames_between)
            row = ("count-in {} digit {}: click at the port {:.1f} ms, heard {:.1f} ms, digit shown "
                   "{:.1f}..{:.1f} ms; after the click at the port {:+.1f} ms, after it is heard {:+.1f} ms; "
                   "frames shown between them {}".format(n + 1, k + 1, click / 1e3, heard / 1e3, after / 1e3, by / 1e3,
                                                        (shown - click) / 1e3, (shown - heard) / 1e3, frames_between))
            if engine:
                # The engine frame that drew the digit: the last one whose
                # tick came before the last read without it began (a frame
                # reaches the screen at the end of its frame-clock cycle,
                # just before the next tick). Frames whose tick came after
                # the click's period was over (its block rendered, the beat
                # published) and before that one's: each could have shown it.
                drawn = [f for f in engine if f[0] < read_before]
                if drawn:
                    tick, _ = drawn[-1]
                    missed = sum(1 for t, _ in engine if block + period_us < t < tick)
                    waits.append((tick - block) / 1e3)
                    works.append((by - tick) / 1e3)
                    misses.append(missed)
                    row += ("; its frame's tick {:+.1f} ms after the click's period began, on screen {:.1f} ms after "
                            "its tick; frames ticked after the period and not showing it {}".format(
                                (tick - block) / 1e3, (by - tick) / 1e3, missed))
            rows.append(row)
    lines.append("count-ins found: {} of {}; clicks measured: {}".format(len(clicks_of), count_ins, len(delays)))
    if delays:
        bound = frame / 1e3
        lines.append("digit after its click at the application's port (ms): {}".format(summary(at_port)))
        lines.append("digit after its click is heard, at the output (ms): {}".format(summary(delays)))
        lines.append("one frame (median {:.1f} ms) plus the output latency {:.1f} ms: digits shown later than that "
                     "after the click at the port: {} of {}".format(bound, latency / 1e3,
                                                                    sum(1 for d in at_port if d > bound + latency / 1e3),
                                                                    len(at_port)))
        lines.append("frames the screen got after the click and before its digit's frame: {}".format(
            ", ".join("{} for {} digit{}".format(n, before.count(n), "" if before.count(n) == 1 else "s")
                      for n in sorted(set(before)))))
    if misses:
        lines.append("engine frames (shim): from the click's period to the tick of the frame with its digit (ms): {}; "
                     "from that tick to the screen (ms): {}".format(summary(waits), summary(works)))
        lines.append("engine frames whose tick came after the click's period and did not show its digit: {}".format(
            ", ".join("{} for {} digit{}".format(n, misses.count(n), "" if misses.count(n) == 1 else "s")
                      for n in sorted(set(misses)))))
        ticks = [t for t, _ in engine]
        gaps = [b - a for a, b in zip(ticks, ticks[1:])]
        lines.append("engine frames: {} drawn, intervals between their ticks (ms): {}; tick to drawn (ms): {}".format(
            len(engine), summary([g / 1e3 for g in gaps]), summary([(d - t) / 1e3 for t, d in engine])))
    return lines + rows, complete and len(clicks_of) == count_ins and bool(delays)


def first_frames(launch_dirs):
    """For each launch: the first pictures of the game after the page, each
    with the lesson it looks like (the nearest, by the profile of dark
    pixels across the band, of the two lessons' pictures at the end of their
    first launch's 4 s) and how many drawings reached the screen before it
    since the read before."""
    lines = []
    pictures_of = {}
    references = {}
    for name, folder in launch_dirs:
        reads = read_tsv(os.path.join(folder, "frames.tsv"), (int, int, int, int))
        pictures = {n: read_ppm(os.path.join(folder, "frame-{:04d}.ppm".format(n))) for n in {r[0] for r in reads}}
        pictures_of[folder] = (reads, pictures)
        references.setdefault(name, profile(pictures[max(pictures)]))
    for name, folder in launch_dirs:
        reads, pictures = pictures_of[folder]
        shown, seen = [], set()
        for n, begin, end, drawings in reads:
            if n in seen or page_share(pictures[n]) > 0.5:
                continue
            seen.add(n)
            mine = profile(pictures[n])
            nearest = max(references, key=lambda lesson: correlation(mine, references[lesson]))
            shown.append("#{} at {:.0f} ms ({} drawing{}): {} {:.2f}".format(
                n, (end - reads[0][1]) / 1e3, drawings, "" if drawings == 1 else "s", nearest,
                correlation(mine, references[nearest])))
            if len(shown) == 3:
                break
        lines.append("launch of the {} ({}): first game pictures: {}".format(
            name, os.path.basename(folder), "; ".join(shown) or "none"))
    return lines


def read_ppm(path):
    with open(path, "rb") as handle:
        data = handle.read()
    _, size, _, rest = data.split(b"\n", 3)
    width, height = (int(v) for v in size.split())
    return width, height, rest


def page_share(picture, step=37):
    width, height, data = picture
    seen = hits = 0
    for i in range(0, width * height, step):
        seen += 1
        hits += is_page(tuple(data[3 * i:3 * i + 3]))
    return hits / max(seen, 1)


def profile(picture):
    """Dark pixels per column of the band (a picture moved up or down keeps
    its profile)."""
    width, height, data = picture
    counts = [0] * width
    for y in range(0, height, 2):
        row = data[3 * width * y:3 * width * (y + 1)]
        for x in range(width):
            if row[3 * x] < 100 and row[3 * x + 1] < 100 and row[3 * x + 2] < 100:
                counts[x] += 1
    return counts


def correlation(a, b):
    if len(a) != len(b):
        return 0.0
    ma, mb = statistics.fmean(a), statistics.fmean(b)
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / (va * vb) ** 0.5 if va and vb else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("run_dir")
    parser.add_argument("vlone")
    parser.add_argument("probe")
    parser.add_argument("launches", type=int)
    parser.add_argument("--size", help="the window's size, WIDTHxHEIGHT")
    parser.add_argument("--shim", help="the frame shim to preload into the application")
    options = parser.parse_args()
    run_dir, vlone, probe, launches = options.run_dir, options.vlone, options.probe, options.launches
    size = [int(v) for v in options.size.split("x")] if options.size else None
    os.makedirs(run_dir, exist_ok=True)
    failures = Failures("click-to-digit")
    script = os.path.join(run_dir, "home.js")
    with open(script, "w", encoding="utf-8") as handle:
        handle.write(home_script())
    site, root, site_log = start_site(run_dir, "site", "--demo", "--home-script", script)
    app_log = os.path.join(run_dir, "app.log")
    env = dict(os.environ, VLONE_LESSON_SITE_ROOT=root, VLONE_PREVIEW_SITE_ROOT=root, VLONE_MEDIA_SERVER_ROOT=root,
               VLONE_DOWNLOAD_SERVICE_ROOT=root)
    if options.shim:
        env["LD_PRELOAD"] = os.path.abspath(options.shim)
        env["CLICK_TO_DIGIT_SHIM_LOG"] = os.path.join(os.path.abspath(run_dir), "shim.log")
        # A sanitizer build's runtime stays first without asking for it.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    app = start([vlone], app_log, env)
    recorder = None
    launch_dirs = []
    busy = []
    try:
        s = Session(run_dir, app, app_log, site_log, failures)
        content = s.content(120)
        if not failures.check(content, "the home page did not report the window's content"):
            return failures.finish([site_log, app_log])
        if size and not failures.check(s.resize(*size), "the window did not take the size {}".format(size)):
            return failures.finish([site_log, app_log])

        def take(name, keep=None):
            """One launch: its countdown, count-in and a bar of music, then Exit."""
            plays = s.count("play from")
            shots = None
            if keep:
                os.makedirs(keep, exist_ok=True)
                # A band across the title and the first staves.
                x, y, width, height = s.content()
                shots = start([probe, "frames", "--region", "{},{},{},{}".format(
                    x, y + int(height * 0.08), width, int(height * 0.37)),
                               "--seconds", "4", "--out", keep],
                              os.path.join(keep, "probe.out"))
                time.sleep(0.3)
            if not failures.check(s.launch(name) and s.wait_drawn(EXIT, RED, 90), "{} did not show".format(name)):
                return False
            if shots:
                shots.wait(timeout=30)
                launch_dirs.append((name, keep))
            if not failures.check(s.wait_count("play from", plays + 1, 60), "{}: the countdown did not start the "
                                                                           "take".format(name)):
                return False
            # The count-in and two beats of music; Pause, and Play again: a
            # count-in to the note under the cursor, inside its bar.
            beat = 60.0 / LESSONS[name][4]
            began, used = time.monotonic(), main_thread_seconds(app.pid)
            time.sleep((2 * BEATS_PER_BAR + 2) * beat)
            busy.append((main_thread_seconds(app.pid) - used) / (time.monotonic() - began))
            s.press(PLAY)
            time.sleep(2.5)
            s.press(PLAY)
            if not failures.check(s.wait_count("play from", plays + 2, 30), "{}: Play did not start the take "
                                                                          "again".format(name)):
                return False
            time.sleep((2 * BEATS_PER_BAR + 2) * beat)
            exits = s.count("EXIT GAME")
            s.press(EXIT)
            return failures.check(s.wait_count("EXIT GAME", exits + 1, 30) and
                                  wait_for(lambda: s.page_shows(), 30, app), "{}: Exit did not leave".format(name))

        if not take("study", os.path.join(run_dir, "launch-00-study")):
            return failures.finish([site_log, app_log])
        x, y, width, height = s.content()
        left, top, right, bottom = MESSAGE_AREA
        x0, y0 = s.to_screen((left, top))
        x1, y1 = s.to_screen((right, bottom))
        probe_dir = os.path.join(run_dir, "probe")
        os.makedirs(probe_dir, exist_ok=True)
        recorder = start([probe, "sound-and-digits", "--region", "{},{},{},{}".format(
            int(x0), int(y0), int(x1 - x0), int(y1 - y0)), "--seconds", "600", "--out", probe_dir],
            os.path.join(probe_dir, "probe.out"))
        time.sleep(1.0)
        measured = 0
        for n in range(launches):
            name = "ode" if n % 2 == 0 else "study"
            if not take(name, os.path.join(run_dir, "launch-{:02d}-{}".format(n + 1, name))):
                break
            measured += 1
        time.sleep(1.0)
        stop(recorder, signal.SIGTERM, 60)
        recorder = None
        with open(os.path.join(probe_dir, "probe.out"), encoding="utf-8", errors="replace") as handle:
            said = handle.read().strip()
        if not failures.check(os.path.exists(os.path.join(probe_dir, "info.txt")), "the probe failed: " + said):
            return failures.finish([site_log, app_log])
        lines, complete = measure(run_dir, read_info(os.path.join(probe_dir, "info.txt")), 2 * measured)
        lines.insert(3, "the application's main thread busy during the count-ins: {}".format(
            ", ".join("{:.0f} %".format(100 * b) for b in busy)))
        lines += first_frames(launch_dirs)
        with open(os.path.join(run_dir, "report.txt"), "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
        print("\n".join(lines))
        failures.check(complete and measured == launches, "not every count-in was measured")
    finally:
        if recorder:
            stop(recorder)
        stop(app)
        stop(site)
    return failures.finish([app_log])


if __name__ == "__main__":
    sys.exit(main())
