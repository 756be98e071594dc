#!/usr/bin/env python3
"""A lesson end to end (run by lesson-e2e.sh, inside under-desktop.sh with a
keyring and a JACK dummy server as the audio device):

1. The take: the notes of the launched measures (scoretool tracks) rendered
   with vl-render after two bars of count-in, the take's first frame being
   the first count-in click; vl-eval must pass it before anything runs.
2. The fake site serves the lesson in place under the names the launch asks
   for, and its home page (demo mode with a script of this test) sets the
   user name and password hash, switches to server 1 and calls "LaunchGame"
   with 26 arguments: assessed, measures 3 to 5, autoSubmit 1, an assignment
   id and a countdown of 2 seconds.
3. The application runs with the lesson-site roots on the fake site; once
   the site has seen "gameSceneStarts", take-player plays the take into it.
4. The POST to result.php carries every parameter (the note records one per
   expected note, most of them hit, the score their percentage, the
   recording as long as the take), the game's time-tracking reports came
   with the user id, the home page with the application's user agent, and
   the lesson files are in the Downloads folder.
5. The custom URL: with the test's desktop entry as the vlone: handler,
   gio open "vlone://content?id=42" makes the result page's browseContent
   report 42.

    lesson_e2e.py [--take-only] LESSON_DIR RUN_DIR VLONE SCORETOOL VL_RENDER VL_EVAL VL_REC TAKE_PLAYER
With --take-only only step 1 runs (no desktop, no JACK needed)."""

import base64
import json
import math
import os
import re
import subprocess
import sys
import wave

from e2e_support import (PROJECT, USER_AGENT, Failures, requests, start, start_site, stop, wait_for)

USER = "e2e-user-7"
PASS_HASH = "e2e-pass-hash"
SONG = "5150"
CONTENT = "gift"
ASSIGNMENT = 777
# The game plays from the start of FIRST_MEASURE up to the start of
# LAST_MEASURE (1-based, the pickup counting as the first measure): 3 and 6
# play measures 3 to 5, beats 8 to 20 of the tracks.
FIRST_MEASURE = 3
LAST_MEASURE = 6
COUNTDOWN = 2
MEASURE_BEATS = 4  # the lesson is in 4/4; its pickup fills a whole bar in the tracks
RATE = 44100
# The take reaches the application's input this many frames after the first
# count-in click (two JACK periods of 256 and the click's onset), and the
# evaluator allows for 25 ms of input delay: the notes are rendered the
# difference later.
ARRIVAL_FRAMES = 514
INPUT_DELAY = 0.025
LEAD_SECONDS = INPUT_DELAY - ARRIVAL_FRAMES / RATE
RECORD = re.compile(r"^0_\d+_\d\.\d{4}_\d\.\d{4}_\d\.\d{4}_\d\.\d{4}_0\.00_([01])_(-?\d+\.\d{3})_(\d+)_0\.00$")


def run(command, failures, what):
    result = subprocess.run(command, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        failures.check(False, "{} failed ({}): {}".format(what, result.returncode, result.stdout + result.stderr))
        return None
    return result.stdout


def render_take(tools, score, run_dir, failures):
    """Renders the take and has vl-eval judge it; (notes, take seconds, take path) or None."""
    text = run([tools["scoretool"], "tracks", score], failures, "scoretool tracks")
    if text is None:
        return None
    tempo = float(re.search(r"^# tempo ([0-9.]+)$", text, re.M).group(1))
    first_beat = (FIRST_MEASURE - 1) * MEASURE_BEATS
    end_beat = (LAST_MEASURE - 1) * MEASURE_BEATS
    notes = []
    for line in text.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        _, start_beat, length, pitch, _, _ = line.split("\t")
        start_beat, length, pitch = float(start_beat), float(length), int(pitch)
        if pitch > 0 and first_beat <= start_beat < end_beat:
            notes.append((start_beat, length, pitch))
    notes.sort()
    if not failures.check(len(notes) >= 4, "the measures {} to {} hold {} notes".format(
            FIRST_MEASURE, LAST_MEASURE, len(notes))):
        return None
    beats_per_second = tempo / 60.0
    # Playback starts at the range's first note, not at the range's start:
    # the count-in runs from two bar lines before the bar line at or after
    # that note, and its first click is the take's first frame. So the take
    # puts the first note (2 bars - the gap to that bar line) after the click.
    first_note = notes[0][0] - first_beat
    gap = math.ceil(first_note / MEASURE_BEATS) * MEASURE_BEATS - first_note
    count_in = 2 * MEASURE_BEATS - gap - first_note
    lead = LEAD_SECONDS * beats_per_second
    events = os.path.join(run_dir, "take-events.csv")
    expected = os.path.join(run_dir, "expected.csv")
    take = os.path.join(run_dir, "take.wav")
    with open(events, "w", encoding="ascii") as handle:
        for start_beat, length, pitch in notes:
            handle.write("{:.6f},0,{},100,{:.6f}\n".format(count_in + start_beat - first_beat + lead, pitch, length))
    with open(expected, "w", encoding="ascii") as handle:
        handle.write("# tempo {}\nid,start_beat,length_beats,pitch,type\n".format(tempo))
        for index, (start_beat, length, pitch) in enumerate(notes, 1):
            handle.write("{},{:.6f},{:.6f},{},2\n".format(index, count_in + start_beat - first_beat, length,
                                                          pitch + 12))
    if run([tools["vl-render"], "--samples", os.path.join(PROJECT, "Resources", "Sample-ogg"), "--tempo",
            str(beats_per_second), events, take], failures, "vl-render") is None:
        return None
    verdicts = run([tools["vl-eval"], take, expected, "--offset", "{:.4f}".format(LEAD_SECONDS)], failures,
                   "vl-eval")
    if verdicts is None:
        return None
    hits = [int(m.group(1)) for m in re.finditer(r"^result \d+ ([01]) ", verdicts, re.M)]
    if not failures.check(len(hits) == len(notes) and sum(hits) >= 0.8 * len(notes),
                          "vl-eval hits {} of the {} notes of the rendered take".format(sum(hits), len(notes))):
        return None
    with wave.open(take) as handle:
        seconds = handle.getnframes() / handle.getframerate()
    return notes, seconds, take


def launch_script():
    """The home page's script: sign in, server 1, and the launch (once per
    session of the web view). The URL stem is the site's own address."""
    arguments = [USER, SONG, CONTENT, "", 0, 2, -1, -1, -1, 0, FIRST_MEASURE, LAST_MEASURE,
                 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, ASSIGNMENT, -1, COUNTDOWN]
    assert len(arguments) == 26
    return """(function () {
  if (window.sessionStorage.getItem('e2e-launched')) return;
  window.addEventListener('load', function () {
    if (typeof window.stonebright !== 'object') return;
    window.sessionStorage.setItem('e2e-launched', '1');
    var bridge = window.stonebright;
    var args = %s;
    args[3] = window.location.origin + '/media/e2e/%s';
    bridge.setUsername(%s);
    bridge.setPassHash(%s);
    bridge.switchServer(1);
    setTimeout(function () { bridge.LaunchGame.apply(null, args); }, 0);
  });
})();
""" % (json.dumps(arguments), CONTENT, json.dumps(USER), json.dumps(PASS_HASH))


def timetrack(log, action):
    return [r for r in requests(log) if r["path"] == "/preview/vlone/ajax/timetrack.php"
            and r["query"].get("action") == action]


def check_result(form, notes, take_seconds, tools, run_dir, failures):
    for key, value in (("userid", USER), ("songid", SONG), ("assessment", "1"), ("part", "-1"), ("staff", "-1"),
                       ("voice", "-1"), ("assignmentId", str(ASSIGNMENT)), ("format", "opus"),
                       ("devserver", "1")):
        failures.check(form.get(key) == value, "result.php: {}={!r}, expected {!r}".format(key, form.get(key), value))
    records = form.get("notebynote", "").split(":")
    matched = [RECORD.match(record) for record in records]
    failures.check(all(matched), "result.php: note records not in the record format: {}".format(
        [r for r, m in zip(records, matched) if not m][:3]))
    failures.check(len(records) == len(notes), "result.php: {} note records for {} expected notes".format(
        len(records), len(notes)))
    if all(matched) and len(records) == len(notes):
        failures.check([int(m.group(3)) for m in matched] == [pitch for _, _, pitch in notes],
                       "result.php: the records' pitches are not the lesson's notes in order")
        hits = sum(int(m.group(1)) for m in matched)
        failures.check(form.get("score") == str(int(hits / len(records) * 100)),
                       "result.php: score {} for {} hits of {}".format(form.get("score"), hits, len(records)))
        failures.check(hits >= 0.8 * len(records), "result.php: only {} of {} notes hit".format(hits, len(records)))
    recording = form.get("recording", "")
    if failures.check(recording, "result.php: no recording"):
        standard = recording.replace("-", "+").replace("_", "/").replace(".", "=")
        rec = os.path.join(run_dir, "recording.rec")
        decoded = os.path.join(run_dir, "recording.wav")
        try:
            with open(rec, "wb") as handle:
                handle.write(base64.b64decode(standard, validate=True))
        except ValueError:
            failures.check(False, "result.php: the recording is not base64 in the site's alphabet")
            return
        if run([tools["vl-rec"], "decode", rec, decoded], failures, "vl-rec decode") is not None:
            with wave.open(decoded) as handle:
                seconds = handle.getnframes() / handle.getframerate()
            failures.check(abs(seconds - take_seconds) <= 0.25 * take_seconds + 1.0,
                           "the recording lasts {:.1f} s, the take {:.1f} s".format(seconds, take_seconds))


def main():
    arguments = sys.argv[1:]
    take_only = arguments[:1] == ["--take-only"]
    if take_only:
        arguments = arguments[1:]
    lesson, run_dir = arguments[0], arguments[1]
    if not os.path.isdir(lesson):
        print("shared test data absent: " + os.path.normpath(os.path.abspath(lesson)))
        return 77
    tools = dict(zip(("VLOne", "scoretool", "vl-render", "vl-eval", "vl-rec", "take-player"), arguments[2:8]))
    os.makedirs(run_dir, exist_ok=True)
    failures = Failures("lesson-e2e-take" if take_only else "lesson-e2e")
    score = os.path.join(lesson, "Unclaimed_Gift.musicxml")
    page = os.path.join(lesson, "Unclaimed_Gift-1.png")

    rendered = render_take(tools, score, run_dir, failures)
    if not rendered:
        return failures.finish()
    notes, take_seconds, take = rendered
    if take_only:
        print("lesson-e2e-take: {} notes, {:.2f} s of take".format(len(notes), take_seconds))
        return failures.finish()

    app_log = os.path.join(run_dir, "app.log")
    player_log = os.path.join(run_dir, "take-player.log")
    script = os.path.join(run_dir, "launch.js")
    with open(script, "w", encoding="utf-8") as handle:
        handle.write(launch_script())
    site, root, site_log = start_site(run_dir, "site", "--demo", "--home-script", script,
                                      "--serve", "media/e2e/{}.xml={}".format(CONTENT, score),
                                      "--serve", "media/e2e/{}1.png={}".format(CONTENT, page))
    logs = [site_log, app_log, player_log]
    app = player = None
    try:
        env = dict(os.environ, VLONE_LESSON_SITE_ROOT=root, VLONE_PREVIEW_SITE_ROOT=root,
                   VLONE_MEDIA_SERVER_ROOT=root, VLONE_DOWNLOAD_SERVICE_ROOT=root)
        app = start([tools["VLOne"]], app_log, env)
        if not failures.check(wait_for(lambda: timetrack(site_log, "gameSceneStarts"), 90, app),
                              "no \"gameSceneStarts\" report: the lesson did not load"):
            return failures.finish(logs)
        player = start([tools["take-player"], take, "--ports-seconds", "20", "--click-seconds", "30"], player_log)
        try:
            player.wait(timeout=take_seconds + 30)
        except subprocess.TimeoutExpired:
            pass
        failures.check(player.poll() == 0, "take-player ended with {}".format(player.poll()))
        posts = wait_for(lambda: [r for r in requests(site_log) if r["method"] == "POST"
                                  and r["path"] == "/result.php"], 60, app)
        if not failures.check(posts, "no results were posted to result.php"):
            return failures.finish(logs)
        check_result(posts[0]["form"], notes, take_seconds, tools, run_dir, failures)

        for action in ("gameSceneStarts", "gameSceneStops"):
            reports = timetrack(site_log, action)
            failures.check(reports and all(r["query"].get("userId") == USER for r in reports),
                           "\"{}\" not reported with the user id".format(action))
            failures.check(reports and all("User-Agent" not in r["headers"] for r in reports),
                           "\"{}\" was sent with a user agent".format(action))
        homes = [r for r in requests(site_log) if r["method"] == "GET" and r["path"] in ("/vlone/", "/vlone/home.php")]
        failures.check(homes and all(USER_AGENT.match(r["headers"].get("User-Agent", "")) for r in homes),
                       "the home page was not asked for with the user agent \"VLOne Mac <build>\"")
        downloads = os.path.join(os.environ["XDG_CACHE_HOME"], "Velmora", "VLOne", "Downloads")
        for name, source in ((CONTENT + ".xml", score), (CONTENT + "1.png", page)):
            path = os.path.join(downloads, name)
            same = os.path.isfile(path) and open(path, "rb").read() == open(source, "rb").read()
            failures.check(same, "the Downloads folder has no copy of {} as {}".format(source, name))

        # The custom URL, handed by a second start to the running application.
        if run([os.path.join(PROJECT, "tools", "desktop-entry", "register-desktop-entry.sh"), tools["VLOne"]],
               failures, "the desktop entry's registration") is not None:
            run(["gio", "open", "vlone://content?id=42"], failures, "gio open")
            failures.check(wait_for(lambda: [r for r in requests(site_log) if r["path"] == "/report.php"
                                             and r["form"].get("browseContent") == "42"
                                             and r["form"].get("page") == "result"], 30, app),
                           "the result page did not get browseContent(42)")
    finally:
        if player:
            stop(player)
        if app:
            stop(app)
        stop(site)
    return failures.finish(logs)


if __name__ == "__main__":
    sys.exit(main())
