#!/usr/bin/env python3
"""A practice session in the real window, as a player lives it (run by
window-e2e.sh inside under-desktop.sh with a keyring, on a 1600 x 1000
screen, with a JACK dummy server as the audio device). One application
start on the demo site serves every step; the site's home page gets a
panel of this test's own (launch buttons over the whole page, in one
colour) whose places and the window's content size the page reports to the
site as it loads and at every resize. The lesson is the project's fixture
"Little Study", served under names of this test and played at 180 BPM.
Everything is done with xdotool as a user does it, and checked by the
screen's pixels, the site's request log and the application's output
(its "TOUCH DOWN LOCATION (x, y)" lines name where a press landed in the
game's design points, 1024 x 768). The output also says where the music
stands (the cursor reaching a note or passing the last note's end, a
Pause): a step aimed at a place in the music waits on those lines, never
on the clock, and judges a press by where the game says it came; on a busy
machine the audio runs behind the clock.

0. The start: from the application's start until the home page shows,
   screens one after another, as fast as they come: each shows either the
   window's page saying the lessons are on their way ("Waiting for
   HOST…") or the home page (this test's panel over it), never a window
   with nothing in it (the window's bare background, as while the home
   page had committed but drawn nothing yet).
1. Menus: during a game a click on the first menu title, "File", opens the menu
   and reaches the game as no touch.
2. Resizing: the window at 900 x 700 before a game and at 1400 x 900 and
   800 x 600 during one; at each size the game covers the window's content
   (no pixel of the page), the Exit button is drawn where the fitted design
   puts it, and a click there lands on it and leaves the game. Before the
   resizes the game is practised with Loop ticked: over the score's start,
   Play shows the count-in's digits with the cursor standing still, then
   the music comes in on the first note and the cursor moves (a screen
   counts for a digit only when taken wholly between the game's lines
   saying the digit is on screen and that it goes; when none could be,
   Options pauses the take, Back brings it to the start and its count-in
   is played again at a slower tempo set with the tempo slider, down to
   30 BPM); Options
   pauses it, and with the loop over bar 2 alone the take is played until
   the loop has come round three times and the cursor is back at its
   start; the application's output recorded on the JACK server over those
   passes carries the loop's note and none of bar 3's, just past the
   loop's end.
3. The assessed lesson launched next: the take ends and its results are
   posted (the site answers the post with its home page, so the session
   goes on).
4. The result screen of an assessed take (results not sent by themselves):
   every button inside the window; Start over leads to a new attempt,
   Discard leaves the game. Then another such take: Replay, Play, Options
   (the replay pauses) and "Exit Replay Mode" bring back the take's result
   screen with all its buttons, and Save score posts the take with its
   recording.
5. A practice take's controls, in one launch: Options during the take
   pauses it and opens the panel in one click (the bar in its paused
   layout with the tempo slider the assessed lessons locked, the mode
   toggle under the options, the cursor still), and closing it leaves the
   take paused and no mode toggle over the score; Back
   three times, then Next and Back in turn, move the cursor at every click;
   Chord sounds the key's tonic chord (its notes read from the
   application's output on the JACK server); Pause inside the last note
   pauses the take; Back, then Next to the last note's start, and Play: the
   last note is heard on the JACK server and the result screen comes at
   the take's end (the game says so), with no digit and no screen of blank
   paper before it, its title light on the background; a click on the
   score there starts nothing (the game says the tap takes no action, no
   take starts, the result row stays drawn); Start over, then clicks on the
   score play the take, pause it before its end and play it on to its
   result screen; Options then Play there starts a take whose first frames
   show the score as after Start over (the title, the Options button off
   the staves, the count-in digit's place; each way's digit judged from a
   screen taken wholly while the game said it showed, the way taken again
   at a slower tempo when none could be); Start over leaves no title over
   the score. Then the demo site's
   own lessons: Chord sounds G major on Ode to Joy (zml) and A minor on the
   study (MusicXML). Then the demo page's own Practise buttons: the
   study's, and Ode to Joy's while the study's files are still coming:
   the application refuses the second launch, one game plays, and the
   page's newest line says that the application did not open Ode to Joy
   because another lesson is opening or showing, not that it opens it.
6. The ruler: Escape leaves it.
7. A practice take started by the page's countdown shows Pause and Exit,
   and Pause pauses it; played to its end, its result screen's Save score
   posts the results, and the game's picture stays until the result page
   shows: the home page never shows in between.
7. Save score, then at once Discard, while the take is being saved (the
   application the tests build holds every submission with a recording
   4 s): the result row is shown dimmed, Discard does nothing and the take
   is posted once; the assessed lesson launched next plays to its end with
   no stale post. Runs before step 6, whose site answers posts with its
   result page.
8. The same with Start over: it does nothing; the lesson launched again
   moves its cursor and reaches its result screen with no post. Runs
   before step 6 too.
9. Keys during a game never reach the page beneath, whose launch button
   still has the page's focus: Space, Return and Down during a practice
   take and on its result screen, on the tap screen of an assessed launch
   and on its result screen launch nothing (the application's log, the
   site's game starts), the take goes on and the page does not scroll.
   Save score then at once Space: one post, the take's, and nothing after.
   Back on the page, the page has the keyboard again: Down scrolls it.
   Runs before step 6.
10. The site down at Save score on a practice take's result screen: the
   application's page says the take was not sent; the site started again
   on its port, Return (its "Send again" holds the focus) posts the take
   once and the site's result page shows. An assessed take whose post at
   its end meets the site stopped: once the site is back, Tab and Return
   ("Back to the lessons") lead to the home page, and nothing is posted.
   The site not answering at Save score (stopped with SIGSTOP): the window
   shows the game saying the take is being saved (its result row dimmed at
   once, a practice take without a recording too), then the page saying it
   is being sent, never a bare white window; resumed (SIGCONT), the site
   gets the take once. The site answering a take's post with 500: the
   application's page shows and the take is kept; Return sends it once
   more and the result page shows. The result page's link with the site
   stopped fails, Return (Try again) fails again at the same address, and
   Return once the site is back shows the home page. Ctrl+Q while a take
   is not sent asks first; Return answers Cancel, the application and the
   take stay, and Return on the take's page sends it once the site is back.
11. Ctrl+Q during a game ends the application, and no recording is left
   in its folders. Runs last.

    session_e2e.py RUN_DIR VLONE"""

import json
import os
import re
import signal
import subprocess
import sys
import time

from e2e_support import (PROJECT, SITE, Failures, Region, Screen, hue, requests, start, start_site, stop, wait_for,
                         xdotool)

USER = "session-player"
LESSON = os.path.join(PROJECT, "tests", "fixtures", "mxl")
TEMPO = 180
DESIGN = (1024.0, 768.0)
# The page's panel colour: any of its pixels on screen is the page showing.
PAGE = (60, 179, 113)

# Places of the game's controls in design points (x right, y down from the
# top left), from its layout: the control bar's Play/Pause (left) and Exit
# (right), the top bar's Options, the options panel's Loop box and
# loop-start slider, and the
# result screen's row of 160-point buttons centred in the bottom 120.
PLAY = (50, 720)
EXIT = (976, 720)
# The application's line once a launch's game shows (the page's call answered).
GAME_SHOWN = "the page's call is answered with nothing (the game shows)"
OPTIONS = (48, 48)
LOOP_BOX = (27.5, 462.5)
LOOP_START_TRACK = (22.2, 137.4, 497.5)  # left end, right end, y
LOOP_END_TRACK = (22.2, 137.4, 532.5)
# On the options panel, near its right edge, once it has slid fully in;
# on the score while it is closed or still sliding.
OPTIONS_OPEN = (268, 600)
RESULT_ROW_Y = 708
# Hues (degrees) of the buttons' colours.
RED, GREEN, GOLD, ORANGE, TEAL = 0, 135, 40, 24, 197
# The stopped control bar's tool row: its buttons Chord, Back and Next are
# slate blue (Redo between Back and Next is orange), 44 points wide, centred
# on y 700, and placed by what else the row shows; design rows across them
# that miss their icons and labels. The part of the score right of the open
# options panel and above the control bar; the top bar's middle, where
# count-in digits and the result screen's title show.
TOOL_ROW_Y = 700
TOOL_ROW_SCAN = (684, 690, 696, 716, 720)
SLATE = 213
SCORE_AREA = (300, 110, 1010, 600)  # left, top, right, bottom
# The tempo slider's track right of Next in the stopped tool row (without
# the slider the row closes up and the BPM text stands there); the
# practice half (green) of the mode toggle under the options, at the
# options panel's place, which stays at the window's left edge when the
# panel is closed and the score slides back over it.
TEMPO_TRACK = (612, 680, (698, 700, 702))  # left, right, rows
MODE_PRACTICE = (160, 236, (648, 656, 664))  # left, right, rows
MESSAGE_AREA = (330, 4, 700, 92)
# The lesson at 180 BPM: three beats a second; its last note, D4 (note 50),
# sounds from beat 9 (bar 3) to beat 12, and the take ends a beat later.
BEATS_PER_SECOND = TEMPO / 60.0
LAST_NOTE_BEAT = 9.0
LAST_NOTE_END = 12.0
LAST_NOTE_PITCH = 50
# The tonic chord of the lesson's G major on the game's instrument: G3, D4,
# G4, B4 (key tonic + 36 = 43, then a fifth, an octave and a major tenth;
# the game's notes count from C0 = 0, so note 57 is A4, 440 Hz).
CHORD_PITCHES = (43, 50, 55, 59)
# The loop practised over bar 2 (beats 4 to 8, G3 held over it, game note
# 43) and the notes of bar 3 just past its end (B flat 3, C sharp 4, D4),
# which no pass may sound.
LOOP_PITCH = 43
PAST_THE_LOOP = (46, 49, 50)
# The demo lessons' tonic chords: Ode to Joy in G major (as above: G, D, G,
# B), the study in A minor (A2, E3, A3, C4).
DEMO_CHORDS = (("demo-ode", "Ode to Joy", (43, 50, 55, 59)), ("demo-study", "the study", (33, 40, 45, 48)))
# The game's own word on where it stands: its cursor reaching a note (the
# note's start, the beat then, the steady clock then, which is the clock
# time.monotonic() reads), passing the last note's end (that end, the beat,
# the clock), a Pause (the beat it came at), and the music coming in after
# a count-in (the beat, the clock).
CURSOR_REACHES = re.compile(r"^the cursor reaches note [0-9]+ of [0-9]+ \(from beat (-?[0-9.]+)\) at beat "
                            r"(-?[0-9.]+), clock ([0-9.]+) s$", re.M)
CURSOR_PASSES_END = re.compile(r"^the cursor passes the last note's end \(beat (-?[0-9.]+)\) at beat (-?[0-9.]+), "
                               r"clock ([0-9.]+) s$", re.M)
PAUSE_AT = re.compile(r"^pause at beat (-?[0-9.]+)$", re.M)
MUSIC_IN = re.compile(r"^the music comes in at beat (-?[0-9.]+), clock ([0-9.]+) s$", re.M)
# The game sending a saved take with its recording.
SENDING_TAKE = "Sending recorded media with these parameters:"
# The result screen shown at a take's end: the clock.
RESULT_SCREEN = re.compile(r"^the result screen shows, clock ([0-9.]+) s$", re.M)
# A count-in digit set to show from the next frame on: the digit, the beat,
# the clock.
COUNT_IN_DIGIT = re.compile(r"^count-in digit ([0-9]+) shows at beat (-?[0-9.]+), clock ([0-9.]+) s$", re.M)
# A count-in digit on screen: the window has painted a frame that draws it
# (said at the game's next tick): the digit, the beat, the clock.
COUNT_IN_ON_SCREEN = re.compile(r"^count-in digit ([0-9]+) on screen at beat (-?[0-9.]+), clock ([0-9.]+) s$",
                                re.M)
# A count-in digit no longer shown from the next frame on: the digit, the
# beat, the clock.
COUNT_IN_GOES = re.compile(r"^count-in digit ([0-9]+) goes at beat (-?[0-9.]+), clock ([0-9.]+) s$", re.M)
# Any line of the game's that gives its steady clock.
CLOCK_LINE = re.compile(r"clock ([0-9.]+) s$", re.M)
# How long after the game says a digit is on screen a screen may still hold
# the frame before it: the display server's work on the painted frame.
FRAME_MARGIN = 0.1
# The tempo the tool row's slider set, as the game says.
TEMPO_SET = re.compile(r"^tempo slider: ([0-9]+) BPM$", re.M)
# The stopped tool row's tempo slider: where its track starts (30 BPM) in
# design points, and its scale: 250 BPM (30 to 280) over the track, 0.95
# of its 120 points. A press near its thumb takes the drag.
TEMPO_TRACK_START = 569.5
BPM_PER_POINT = 250 / (120 * 0.95)
# The tempi a count-in is made again at when no screen could be taken
# wholly while one of its digits showed (each digit lasting a beat): at the
# lessons' 180 BPM a digit shows a third of a second, less than a busy
# machine may take for one screen.
SLOWER_TEMPI = (90, 45, 30)
# Beats from a take's start at the score's start to its result screen: the
# count-in's two bars, the lesson's three, and a beat after its end.
TAKE_BEATS = 8 + LAST_NOTE_END + 1
# The game's word when a tap on its score is refused because a take's
# result waits.
TAP_REFUSED = "the tap takes no action"
POSITION_LINE = re.compile(r"^(?:the cursor (?:reaches|passes) .*|pause at beat .*|play from .*|"
                           r"the music comes in .*)$", re.M)
# How long the tests' build of the application holds a submission with a
# recording once the recording is written (VLONE_TEST_SUBMISSION_DELAY_MS).
SUBMISSION_HOLD = 4.0
# "Exit Replay Mode", the last row of the options panel in replay mode after
# an assessed take (its reference and loop rows hidden), once the panel has
# slid fully in.
EXIT_REPLAY_MODE = (140, 393)


def home_script(extra=None):
    """The home page's panel: one button per launch, over the whole page;
    `extra` adds launches of the caller's own (as the demo lessons' below
    are given), where a "#" in the content name and the files' path stands
    for the number of presses of that button so far (a lesson of a name of
    its own at each press)."""
    launches = {
        # practice, the panel enabled, no countdown
        "practice": [-10, TEMPO, -1, 0],
        # practice, tap to start, started by a 3-second countdown
        "practice-countdown": [-10, TEMPO, 1, 3],
        # assessed, started by a 2-second countdown, results sent at the end
        "assessed": [0, TEMPO, 1, 2],
        # assessed, started by a 2-second countdown, results sent only by Save score
        "assessed-save": [0, TEMPO, 0, 2],
        # assessed, started by a tap on the score, results sent only by Save score
        "assessed-tap": [0, TEMPO, 0, -1],
        # the demo site's own lessons, practised at their own tempo: the bridge
        # method, song id, content name and files under /media/
        "demo-ode": [-10, -1, -1, 0, "LaunchZML", "9002", "ode", "demo/ode"],
        "demo-study": [-10, -1, -1, 0, "LaunchGame", "9001", "demostudy", "demo/study"],
    }
    launches.update(extra or {})
    return """(function () {
  var launches = %s;
  var presses = {};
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
    var bridge = window.stonebright;
    if (id === 'ruler') { bridge.LaunchMeter(); return; }
    var v = launches[id];
    var lesson = v.length > 4 ? v.slice(4) : ['LaunchGame', '7001', 'sessionstudy', 'session/study'];
    presses[id] = (presses[id] || 0) + 1;
    lesson = lesson.map(function (x) { return x.split('#').join(String(presses[id])); });
    bridge[lesson[0]](%s, lesson[1], lesson[2], window.location.origin + '/media/' + lesson[3], 0, 2,
                      -1, -1, -1, v[0], 0, 0, v[1], -1, -1, -1, -1, -1, -1, -1, -1, -1, v[2], 4302, -1, v[3]);
  }
  // The demo page's own launch buttons, pressed from the panel: the page
  // calls the application as a player's click there does, and says in its
  // "What happened" what became of the launch.
  var pageButtons = ['study-practice', 'ode-practice'];
  function ids() {
    return Object.keys(launches).concat(['ruler']).concat(pageButtons.map(function (id) { return 'page-' + id; }));
  }
  function layout() {
    var places = {};
    ids().forEach(function (id) {
      var box = document.getElementById('session-' + id).getBoundingClientRect();
      places[id] = [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
    });
    send({session: 'layout', width: window.innerWidth, height: window.innerHeight,
          places: JSON.stringify(places)});
  }
  window.addEventListener('load', function () {
    var panel = document.createElement('div');
    panel.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0;z-index:1000;padding:12px;' +
                          'background:rgb(%d,%d,%d)';
    ids().forEach(function (id) {
      var button = document.createElement('button');
      button.id = 'session-' + id;
      button.textContent = id;
      button.style.cssText = 'display:block;margin:8px;width:220px;height:44px';
      var pageButton = id.indexOf('page-') === 0 ? document.getElementById(id.slice(5)) : null;
      button.onclick = pageButton ? function () { pageButton.click(); } : function () { launch(id); };
      panel.appendChild(button);
    });
    document.body.appendChild(panel);
    // The page's "What happened", newest line first, at every change.
    var status = document.getElementById('status');
    new MutationObserver(function () {
      send({session: 'status', lines: JSON.stringify(status.textContent.split('\\n').filter(Boolean))});
    }).observe(status, {childList: true, characterData: true, subtree: true});
    // Tall enough to scroll under the panel; where it is scrolled to is
    // reported at every scroll.
    document.body.style.minHeight = '4000px';
    layout();
  });
  window.addEventListener('resize', layout);
  window.addEventListener('scroll', function () { send({session: 'scroll', y: window.scrollY}); });
})();
""" % (json.dumps(launches), json.dumps(USER), PAGE[0], PAGE[1], PAGE[2])


# The background of the application's own pages in the web view (a take
# not sent, a page not loaded, a take on its way).
OWN_PAGE = (228, 233, 240)
# The first button of the application's own pages.
FIRST_BUTTON = (47, 111, 94)


class DemoSite:
    """The session's demo site: stopped, and started again on its port with
    the same options and log, as a site that went down and came back;
    paused (SIGSTOP) and resumed as a site that stops answering."""

    def __init__(self, run_dir, options):
        self.run_dir = run_dir
        self.options = list(options)
        self.process, self.root, self.log = start_site(run_dir, "site", *self.options)
        self.port = int(self.root.rstrip("/").rsplit(":", 1)[1])
        self.starts = 1

    def stop(self):
        stop(self.process)

    def start_again(self):
        """True once the site listens on its port again."""
        self.starts += 1
        port_file = os.path.join(self.run_dir, "site-{}.port".format(self.starts))
        for _ in range(20):
            self.process = start([sys.executable, SITE, "--port", str(self.port), "--port-file", port_file,
                                  "--log", self.log] + self.options,
                                 os.path.join(self.run_dir, "site-{}.out".format(self.starts)))
            if wait_for(lambda: os.path.exists(port_file), 30, self.process):
                return True
            stop(self.process)
            time.sleep(0.5)
        return False

    def pause(self):
        os.kill(self.process.pid, signal.SIGSTOP)

    def resume(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGCONT)


def hue_near(rgb, centre, tolerance=14):
    if rgb is None:
        return False
    h, saturation, lightness = hue(rgb)
    distance = abs((h - centre + 180) % 360 - 180)
    return saturation > 0.2 and 0.15 < lightness < 0.9 and distance <= tolerance


def is_page(rgb):
    return rgb is not None and all(abs(a - b) <= 12 for a, b in zip(rgb, PAGE))


class Session:
    def __init__(self, run_dir, app, app_log, site_log, failures):
        self.run_dir = run_dir
        self.app = app
        self.app_log = app_log
        self.site_log = site_log
        self.failures = failures
        self.shots = 0
        self.wid = None
        self.known_content = None
        # GAME_SHOWN lines before the last launch() began.
        self.shown_before = 0

    # ----------------------------------------------------------- what it saw

    def output(self):
        with open(self.app_log, encoding="utf-8", errors="replace") as handle:
            return handle.read()

    def count(self, text):
        return self.output().count(text)

    def touches(self):
        """The design points of the game's presses so far."""
        return [(float(x), float(y)) for x, y in
                re.findall(r"^TOUCH DOWN LOCATION \((-?[0-9.]+), (-?[0-9.]+)\)$", self.output(), re.M)]

    def wait_count(self, text, count, seconds):
        return wait_for(lambda: self.count(text) >= count, seconds, self.app)

    def mark(self):
        """Where the application's output stands now: what is printed later
        is read with since()."""
        return os.path.getsize(self.app_log)

    def since(self, mark):
        """The application's whole lines printed after the mark."""
        with open(self.app_log, "rb") as handle:
            handle.seek(mark)
            data = handle.read()
        return data[:data.rfind(b"\n") + 1].decode("utf-8", errors="replace")

    def reached(self, mark):
        """The notes the game says its cursor reached since the mark, in
        order: (the note's start, the beat it was reached at, the steady
        clock then)."""
        return [(float(start), float(beat), float(clock))
                for start, beat, clock in CURSOR_REACHES.findall(self.since(mark))]

    def wait_reached(self, mark, beat=None, seconds=60, interval=0.1):
        """Waits until the game says its cursor reached a note since the mark
        (one starting at the beat or later, when given): the first such
        (start, beat, clock), or None."""
        def found():
            notes = [n for n in self.reached(mark) if beat is None or n[0] >= beat]
            return notes[0] if notes else None
        return wait_for(found, seconds, self.app, interval)

    def where(self, mark):
        """Where the game last said its cursor stood since the mark, for a
        failure's message."""
        lines = POSITION_LINE.findall(self.since(mark))
        return lines[-1] if lines else "no position printed"

    def posts(self):
        return [r for r in requests(self.site_log) if r["method"] == "POST" and r["path"] == "/result.php"]

    def screen(self, keep=None):
        """The screen now; with keep, its dump stays as KEEP.xwd in the run
        folder (for a failure's record)."""
        self.shots += 1
        return Screen(os.path.join(self.run_dir, (keep or "screen") + ".xwd"))

    def keep(self, screen, name):
        """A screen taken earlier kept as NAME.xwd in the run folder (a
        region as NAME.ppm)."""
        if isinstance(screen, Region):
            screen.save(os.path.join(self.run_dir, name))
            return
        with open(os.path.join(self.run_dir, name + ".xwd"), "wb") as handle:
            handle.write(screen.data)

    def region(self, name):
        """The window's content now, read at once (Region) for a screen of
        a moment; a whole screen's dump (kept as NAME.xwd) when the display
        cannot be read so."""
        if not getattr(self, "regions_failed", False):
            try:
                return Region(self.geometry())
            except (OSError, ValueError) as error:
                print("session: the content cannot be read at once ({}); whole screens are taken".format(error),
                      flush=True)
                self.regions_failed = True
        return self.screen(name)

    # ------------------------------------------------------------- the window

    def window(self):
        """The lesson window's id and geometry (x, y, width, height): the
        largest visible window named VLOne, found once and then asked for
        its geometry alone while it lasts."""
        if self.wid:
            found = self.window_geometry(self.wid)
            if found:
                return self.wid, found
        best = None
        for wid in xdotool("search", "--onlyvisible", "--name", "^VLOne$").split():
            geometry = self.window_geometry(wid)
            if geometry and (best is None or geometry[2] * geometry[3] > best[1][2] * best[1][3]):
                best = (wid, geometry)
        self.wid = best[0] if best else None
        return best

    @staticmethod
    def window_geometry(wid):
        shell = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", wid).split()
                     if "=" in line)
        try:
            return tuple(int(shell[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        except (KeyError, ValueError):
            return None

    def layout(self):
        reports = [r["form"] for r in requests(self.site_log) if r["form"].get("session") == "layout"]
        return reports[-1] if reports else None

    def content(self, seconds=30):
        """The window's content below its menu bar on screen (x, y, width,
        height), once the page has reported the window's present size."""
        def settled():
            found, report = self.window(), self.layout()
            if not found or not report:
                return None
            x, y, width, height = found[1]
            inner_width, inner_height = int(report["width"]), int(report["height"])
            menu = height - inner_height
            if inner_width != width or not 10 <= menu <= 60:
                return None
            return (x, y + menu, inner_width, inner_height)
        found = wait_for(settled, seconds, self.app)
        if found:
            self.known_content = found
        return found

    def geometry(self):
        """The content (as content() gives it) where it was last found: it
        changes only when the test resizes the window."""
        return self.known_content or self.content()

    def resize(self, width, height):
        """The window resized from outside, as a window manager does, at the
        screen's top left."""
        wid = self.window()[0]
        self.known_content = None
        xdotool("windowmove", wid, 0, 0)
        xdotool("windowsize", wid, width, height)
        return wait_for(lambda: self.window()[1][2:] == (width, height) and self.content(1), 30, self.app)

    def to_screen(self, point, content=None):
        """The screen point of a design point: the design shown whole in the
        content, centred."""
        x, y, width, height = content or self.geometry()
        scale = min(width / DESIGN[0], height / DESIGN[1])
        return (x + (width - DESIGN[0] * scale) / 2 + point[0] * scale,
                y + (height - DESIGN[1] * scale) / 2 + point[1] * scale)

    def click(self, x, y):
        xdotool("mousemove", int(round(x)), int(round(y)))
        time.sleep(0.2)
        xdotool("click", 1)

    def press(self, point):
        """A click on a design point of the game; the design point where the
        game says the press landed (None when none)."""
        before = len(self.touches())
        self.click(*self.to_screen(point))
        landed = wait_for(lambda: self.touches()[before:], 30, self.app)
        return landed[0] if landed else None

    def drag(self, start, end):
        x0, y0 = self.to_screen(start)
        x1, y1 = self.to_screen(end)
        xdotool("mousemove", int(x0), int(y0))
        time.sleep(0.2)
        xdotool("mousedown", 1)
        for step in range(1, 9):
            time.sleep(0.1)
            xdotool("mousemove", int(x0 + (x1 - x0) * step / 8), int(y0 + (y1 - y0) * step / 8))
        time.sleep(0.3)
        xdotool("mouseup", 1)

    def launch(self, name):
        """A click on the page's launch button, once a screen shows the page
        (the page reports its layout as it loads, before the window shows
        it); true once the page's call reached the application."""
        content = self.geometry()
        report = self.layout()
        if not content or not report or not wait_for(self.page_shows, 30, self.app):
            return False
        x, y = json.loads(report["places"])[name]
        before = self.count("LAUNCHING")
        self.shown_before = self.count(GAME_SHOWN)
        self.click(content[0] + x, content[1] + y)
        return self.wait_count("LAUNCHING", before + 1, 30)

    def game_shows(self, seconds=90):
        """The game of the last launch() shows: the application says so, and
        its Exit is drawn. A launch that waits (for the sound server, or
        right after the start for the sounds and the game's preparation)
        shows a waiting screen with an Exit of the same red in the same
        place first: a click there leaves the launch."""
        return (self.wait_count(GAME_SHOWN, self.shown_before + 1, seconds) and
                self.wait_drawn(EXIT, RED, seconds))

    # ------------------------------------------------------------ what shows

    def drawn(self, point, colour, offsets=((-38, -20), (38, -20), (-38, 5), (38, 5)), screen=None):
        """Whether the control at the design point shows its colour at the
        offsets (3 of them at least)."""
        screen = screen or self.screen()
        content = self.geometry()
        seen = [screen.pixel(*self.to_screen((point[0] + dx, point[1] + dy), content)) for dx, dy in offsets]
        return sum(hue_near(rgb, colour) for rgb in seen) >= len(offsets) - 1

    def wait_drawn(self, point, colour, seconds, **options):
        return wait_for(lambda: self.drawn(point, colour, **options), seconds, self.app)

    def page_pixels(self, screen=None, columns=9, rows=7):
        """The points of a grid over the content (edges included) where the
        page shows."""
        screen = screen or self.screen()
        x, y, width, height = self.geometry()
        seen = []
        for i in range(columns):
            for j in range(rows):
                px = x + 1 + (width - 3) * i / (columns - 1)
                py = y + 1 + (height - 3) * j / (rows - 1)
                if is_page(screen.pixel(px, py)):
                    seen.append((int(px), int(py)))
        return seen

    def page_shows(self, screen=None):
        x, y, width, height = self.geometry()
        return is_page((screen or self.screen()).pixel(x + width / 2, y + height / 2))

    def result_row(self, colours):
        """The result screen's buttons: design centres of a row of
        160-point buttons, centred."""
        count = len(colours)
        return [(DESIGN[0] / 2 + (i - (count - 1) / 2) * 160, RESULT_ROW_Y) for i in range(count)]

    def result_screen(self, colours, seconds):
        """Waits for the result screen with buttons of these colours in
        order; true when every one is drawn whole inside the window."""
        row = self.result_row(colours)
        corners = ((-65, -45), (65, -45), (-65, 45), (65, 45), (-40, -45))

        def shown():
            screen = self.screen()
            content = self.geometry()
            x, y, width, height = content
            inside = all(x <= sx <= x + width and y <= sy <= y + height
                         for point in row for sx, sy in [self.to_screen((point[0] + dx, point[1] + dy), content)
                                                         for dx, dy in corners])
            return inside and all(self.drawn(point, colour, corners, screen) for point, colour in zip(row, colours))
        return wait_for(shown, seconds, self.app)

    def recover(self, vlone, env):
        """Back to the home page after a failed step: a second start hands
        the custom URL to the running application, which leaves any game;
        true once the page shows."""
        if self.app.poll() is not None:
            return False
        if self.page_shows():
            return True
        subprocess.run([vlone, "vlone://content?id=1"], env=env, capture_output=True, timeout=60)
        return wait_for(self.page_shows, 30, self.app)

    # ---------------------------------------------------------------- checks

    def check(self, condition, what):
        """A check; a failed one keeps the screen as failure-N.xwd in the
        run folder."""
        if not condition:
            try:
                self.screen("failure-{}".format(len(self.failures.items) + 1))
            except (OSError, ValueError, subprocess.SubprocessError):
                pass
        self.failures.check(condition, what)
        return condition

    def landed_near(self, landed, point, what):
        return self.check(landed is not None and abs(landed[0] - point[0]) <= 3 and abs(landed[1] - point[1]) <= 3,
                          "{}: the press landed at {} in the game, not at {}".format(what, landed, point))

    def covers(self, what):
        """The game covers the content: no pixel of the page, the Exit button
        where the fitted design puts it."""
        ok = wait_for(lambda: not self.page_pixels() and self.drawn(EXIT, RED), 30, self.app)
        if not ok:
            screen = self.screen()
            self.check(False, "{}: the page shows at {} of the content's grid points, or Exit is not at {} "
                              "(content {})".format(what, self.page_pixels(screen)[:6],
                                                    self.to_screen(EXIT), self.geometry()))
        return ok


# The height of the window's menu bar at most, over the content.
MENU_BAR = 60


def drawn_box(screen, empty):
    """The box (left, top, right, bottom) of what is drawn over the empty
    screen, along the screen's middle row and column; None when nothing
    is (the window not mapped yet, or not drawn)."""
    xs = [x for x in range(0, screen.width, 2)
          if screen.pixel(x, screen.height // 2) != empty.pixel(x, screen.height // 2)]
    ys = [y for y in range(0, screen.height, 2)
          if screen.pixel(screen.width // 2, y) != empty.pixel(screen.width // 2, y)]
    if len(xs) < 20 or len(ys) < 20:
        return None
    return min(xs), min(ys), max(xs), max(ys)


# The application's lines when its own page over a page of the site goes:
# the page said that it painted, or the wait for that ended.
PAINTED_LINE = "the page of the site has painted; the page over it goes"
PAINT_WAIT_ENDED = "s that it painted; the page over it goes"


def start_up_view(screen, empty):
    """What a screen of the start shows in the window's content (below its
    menu bar): "none" (no window drawn yet), "waiting" (the application's
    own page, its background at nearly every point of a grid over the
    content and its title's dark letters near its top), "home" (the home
    page's panel at nearly every point) or "other"."""
    box = drawn_box(screen, empty)
    if box is None:
        return "none"
    left, top, right, bottom = box
    top += MENU_BAR
    if bottom - top < 100 or right - left < 100:
        return "other"
    grid = [screen.pixel(left + 4 + (right - left - 8) * i / 8, top + (bottom - top - 4) * j / 6)
            for i in range(9) for j in range(7)]
    own = sum(p is not None and all(abs(a - b) <= 6 for a, b in zip(p, OWN_PAGE)) for p in grid)
    panel = sum(is_page(p) for p in grid)
    if panel >= len(grid) * 3 // 4:
        return "home"
    if own < len(grid) * 3 // 4:
        return "other"
    # The title: dark letters in the band where the page's first line stands.
    dark = (1 for y in range(top, top + 140, 3) for x in range(left + 20, right - 20, 4)
            if max(screen.pixel(x, y) or (255, 255, 255)) < 110)
    return "waiting" if sum(1 for _, _ in zip(range(20), dark)) == 20 else "other"


def start_up_shows_no_blank(s, empty, seconds=120):
    """Step 0: screens from the application's start until one shows the
    home page: each is the waiting page or the home page (kept as
    start-up-other-N.xwd when it is neither). True when the home page
    showed and nothing else did."""
    seen = {"none": 0, "waiting": 0, "home": 0, "other": 0}
    first = None
    others = []
    unread = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and s.app.poll() is None:
        try:
            screen = s.screen("start-up")
        except subprocess.CalledProcessError:
            # The X server refuses a dump now and then while the window
            # is being mapped (BadMatch): that moment is not seen.
            unread += 1
            continue
        view = start_up_view(screen, empty)
        seen[view] += 1
        if view != "none" and first is None:
            first = time.monotonic()
        if view == "other":
            # Whether the application had said by then that the page of the
            # site painted and its own page went (or that its wait ended).
            said = [line for line in (PAINTED_LINE, PAINT_WAIT_ENDED) if s.count(line)]
            others.append("{:.2f} s{}".format(time.monotonic() - first,
                                              "".join(", after the line \"{}\"".format(line) for line in said)))
            s.keep(screen, "start-up-other-{}".format(len(others)))
        if view == "home":
            break
    print("session: {} screens from the start to the home page ({} dumps refused): {} before the window showed, {} "
          "of the waiting page, {} of the home page, {} of neither{}".format(
              sum(seen.values()), unread, seen["none"], seen["waiting"], seen["home"], seen["other"],
              "" if first is None else " ({:.2f} s from the window's first picture)".format(
                  time.monotonic() - first)), flush=True)
    s.check(seen["home"] == 1, "the home page did not show within {} s of the start".format(seconds))
    s.check(seen["waiting"] > 0, "no screen of the start showed the page saying the lessons are on their way")
    return s.check(not others, "{} screens of the start showed neither the waiting page nor the home page (from "
                               "the window's first picture: {})".format(len(others), "; ".join(others)))


def menu_opens_and_touches_nothing(s):
    """Step 1: the first menu title, "File", clicked during a game."""
    if not s.check(s.launch("practice") and s.game_shows(), "the practice game did not show"):
        return False
    wid, (x, y, width, height) = s.window()
    content = s.geometry()
    menu_height = content[1] - y
    # The title "File" (its box in the menu bar) and where its menu (one
    # item, Quit) opens, below it over the game. An open menu's title is
    # drawn highlighted (the theme's blue).
    title = [(x + dx, y + dy) for dx in range(2, 40, 2) for dy in range(2, menu_height - 1, 2)]
    area = [(x + 10 + dx, content[1] + 4 + dy) for dx in range(0, 80, 8) for dy in range(0, 20, 4)]

    def highlighted(screen):
        return sum(hue_near(screen.pixel(*p), 213, 20) for p in title)

    before = s.screen()
    touches = len(s.touches())
    plays = s.count("play from")
    s.click(x + 20, y + menu_height / 2)

    def changed_below(screen):
        return sum(before.pixel(*p) != screen.pixel(*p) for p in area)
    wait_for(lambda: highlighted(s.screen()) >= 5 and changed_below(s.screen()) > len(area) / 2, 30, s.app)
    after = s.screen("menu-open")
    changed = changed_below(after)
    s.check(highlighted(before) == 0 and highlighted(after) >= 5 and changed > len(area) / 2,
            "a click on \"File\" did not open its menu over the game (title highlighted at {} points, "
            "{} of {} points below it changed)".format(highlighted(after), changed, len(area)))
    xdotool("key", "Escape")
    # The click reached nothing of the game: a second on, no press is seen.
    time.sleep(1.0)
    s.check(len(s.touches()) == touches and s.count("play from") == plays,
            "the click on the menu title reached the game: {}".format(s.touches()[touches:]))
    # The menu closed again: the game shows there once more.
    s.check(wait_for(lambda: not s.page_pixels() and s.drawn(EXIT, RED), 30, s.app), "the game did not show again")
    landed = s.press(EXIT)
    s.landed_near(landed, EXIT, "Exit at the start size")
    return s.check(s.wait_count("EXIT GAME", 1, 30) and wait_for(s.page_shows, 30, s.app),
                   "Exit at the start size did not leave the game")


def resized_game_with_a_loop(s):
    """Step 2: 900 x 700 before the game (practised with a loop over bar
    2), 1400 x 900 and 800 x 600 during it, Exit clicked at the last."""
    if not s.check(s.resize(900, 700), "the window did not take 900 x 700"):
        return False
    if not s.check(s.launch("practice") and s.game_shows(),
                   "the practice game did not show at 900 x 700"):
        return False
    s.covers("900 x 700 before the game")

    # The options panel opens by itself (else the Options button opens it,
    # as the player would); Loop ticked, its start dragged to the second of
    # the three bars.
    open_options = ((0, 0), (4, 0), (0, 10), (4, 10))
    opened = s.wait_drawn(OPTIONS_OPEN, 213, 30, offsets=open_options)
    if not opened:
        s.screen("options-not-open")
        print("session-e2e: the options panel did not open by itself; the Options button opens it")
        # Options toggles the panel: a panel still on its way when the first
        # press lands is closed by it, and the second press opens it.
        for _ in range(2):
            s.press(OPTIONS)
            opened = s.wait_drawn(OPTIONS_OPEN, 213, 30, offsets=open_options)
            if opened:
                break
    if s.check(opened, "the options panel did not open"):
        settled(s)  # the last points of its slide
        landed = s.press(LOOP_BOX)
        s.landed_near(landed, LOOP_BOX, "the Loop box")
        # The loop over the score's start first; Options pauses that take
        # with the panel open again.
        opened = loop_over_the_start_counts_in(s)
        if opened:
            settled(s)
        # The loop's start dragged to bar 2 (a third of the track), its end
        # from the score's end to bar 2's (two thirds).
        left, right, y = LOOP_START_TRACK
        s.drag((left, y), (left + (right - left) / 3, y))
        end_left, end_right, end_y = LOOP_END_TRACK
        s.drag((end_right, end_y), (end_left + 2 * (end_right - end_left) / 3, end_y))
        content = s.geometry()

        def box(screen):
            return screen.pixel(*s.to_screen(LOOP_BOX, content))

        # A slider's light thumb at a point of its track.
        def thumb(screen, x, row):
            return [screen.pixel(*s.to_screen((x + dx, row), content)) for dx in range(-4, 5)]

        def light(pixels):
            return any(p is not None and hue(p)[2] >= 0.7 for p in pixels)

        def loop_set(screen):
            ticked = box(screen) is not None and hue(box(screen))[2] >= 0.7
            start = light(thumb(screen, left + (right - left) / 3, y)) and not light(thumb(screen, left + 2, y))
            end = (light(thumb(screen, end_left + 2 * (end_right - end_left) / 3, end_y)) and
                   not light(thumb(screen, end_right - 2, end_y)))
            return ticked, start, end

        shots = []

        def shown():
            shots[:] = [s.screen("loop-set")]
            return all(loop_set(shots[0]))
        wait_for(shown, 30, s.app)
        ticked, start, end = loop_set(shots[0])
        s.check(ticked, "the Loop box is not ticked ({})".format(box(shots[0])))
        s.check(start, "the loop start is not at bar 2 ({})".format(thumb(shots[0], left + (right - left) / 3, y)))
        s.check(end, "the loop end is not at bar 2's end ({})".format(
            thumb(shots[0], end_left + 2 * (end_right - end_left) / 3, end_y)))
    plays = s.count("play from")
    passes = s.count("loop pass:")
    mark = s.mark()
    landed = s.press(PLAY)
    s.landed_near(landed, PLAY, "Play at 900 x 700")
    s.check(s.wait_count("play from", plays + 1, 30), "Play did not start the practice take")
    # From where the music comes in, the output over three passes of the
    # loop (4 beats, 1.3 s each) is recorded.
    came = wait_for(lambda: MUSIC_IN.findall(s.since(mark)), 60, s.app)
    s.check(came, "the music did not come in on the loop over bar 2 (the game said last: {})".format(s.where(mark)))
    recorder, recording, port = record_output(s, "loop-passes", 5)
    # The loop comes round: the count-in, bar 2, and the cursor back at the
    # loop's start (beat 4, the second bar), three times.
    s.check(s.wait_count("loop pass:", passes + 3, 60) and
            re.findall(r"^loop pass: the cursor back at beat 4\.0$", s.output(), re.M),
            "the loop did not come round to its start at bar 2 three times: {}".format(
                re.findall(r"^loop pass:.*$", s.output(), re.M)[-3:]))
    if recorder is not None:
        recorder.wait(timeout=30)
        # A note of bar 3 sounding at a wrap would be about as loud as the
        # loop's own; what its pitches carry now is at most a twentieth.
        loop_note = note_heard(recording, LOOP_PITCH) if os.path.exists(recording) else None
        past = ([note_against(recording, pitch, LOOP_PITCH) for pitch in PAST_THE_LOOP]
                if os.path.exists(recording) else None)
        s.check(loop_note is not None and loop_note > 4.0 and past is not None and all(r < 0.25 for r in past),
                "the passes of the loop over bar 2 ({}) do not sound its note alone: its note {} over the "
                "neighbouring semitones {}; bar 3's notes {} against it, held {}".format(
                    port, LOOP_PITCH, loop_note, PAST_THE_LOOP, past))

    for width, height in ((1400, 900), (800, 600)):
        what = "{} x {} during the game".format(width, height)
        if not s.check(s.resize(width, height), "the window did not take " + what):
            return False
        s.covers(what)
    landed = s.press(EXIT)
    s.landed_near(landed, EXIT, "Exit at 800 x 600")
    return s.check(s.wait_count("EXIT GAME", 2, 30) and wait_for(s.page_shows, 30, s.app),
                   "Exit at 800 x 600 did not leave the game")


def loop_over_the_start_counts_in(s):
    """Loop ticked over the score's start, then Play with the cursor at the
    start: the count-in's digits show while the cursor stands still at the
    first note, the music comes in on the loop's first note, and the cursor
    moves. Options then pauses the take and opens the panel: True when it
    shows open. A screen counts for a digit only when taken wholly while
    the game said the digit showed; when none could be taken (a digit shows
    for a beat, which a busy machine may take for one screen), the take
    paused by Options is brought back to the start with Back and its
    count-in played again, slower (SLOWER_TEMPI)."""
    message = area_points(s, MESSAGE_AREA, step=2)
    rows = row_points(s, (100, 110, 1010, 600))  # the score, the options panel closed
    tried = []
    opened = False
    for attempt in range(len(SLOWER_TEMPI) + 1):
        if attempt:
            what = "the count-in of the loop over the score's start again"
            if not slow_down(s, SLOWER_TEMPI[attempt - 1], what) or not back_to_the_start(s, what):
                return opened
        bpm = tempo_now(s)
        plays = s.count("play from")
        mark = s.mark()
        landed = s.press(PLAY)
        s.landed_near(landed, PLAY, "Play with the loop over the score's start")
        if not s.check(s.wait_count("play from", plays + 1, 30), "Play did not start the take with the loop"):
            return False
        started = re.findall(r"^play from (-?[0-9.]+) vtime$", s.since(mark), re.M)
        s.check(started and float(started[0]) < 0,
                "the take with the loop did not start in a count-in before the score: {}".format(started))
        # The game says when each count-in digit shows, is on screen and
        # goes, and when the music comes in (its clock is the one
        # time.monotonic() reads): that is what judges the count-in,
        # whatever the rate of the screens. A
        # screen taken wholly while a digit showed must show that digit's
        # red, and the score as the first such screen.
        judged = []

        def judge(screen, digit):
            lit = red_digits(screen, message) >= 10
            moved = changed(judged[0][0], screen, rows) if judged else 0
            if not lit or moved:
                s.keep(screen, "loop-count-in-{}".format(digit))
            judged.append((screen if not judged else None, digit, lit, moved))
            return False
        taken, _ = count_in_screens(s, mark, "loop-count-in", judge)
        came = wait_for(lambda: MUSIC_IN.findall(s.since(mark)), 60, s.app)
        if not s.check(came, "the music did not come in with the loop over the score's start (the game said last: "
                             "{})".format(s.where(mark))):
            return False
        beat, clock = float(came[0][0]), float(came[0][1])
        s.check(0.0 <= beat < 1.0, "the music with the loop over the score's start came in at beat {}, not on its "
                                   "first note".format(beat))
        said = [(int(d), float(b), float(c)) for d, b, c in COUNT_IN_DIGIT.findall(s.since(mark))]
        counted = [d for d in said if d[2] <= clock]
        s.check(counted and [d[0] for d in counted] == list(range(counted[0][0], counted[0][0] + len(counted))) and
                all(b < 0 for _, b, _ in counted),
                "the game showed no count-in digits counting up before the music came in with the loop over the "
                "score's start: {}".format(counted))
        # The cursor stands at the first note (beat 0) until the music comes in.
        reached = [n for n in s.reached(mark) if n[2] < clock and n[0] > 0.0]
        s.check(not reached, "the cursor moved during the count-in of the loop over the score's start: it reached "
                             "{} before the music came in".format(reached))
        print("session: {} screens taken during the count-in at {} BPM, {} of them wholly while a digit "
              "showed".format(taken, bpm, len(judged)), flush=True)
        unlit = [digit for _, digit, lit, _ in judged if not lit]
        moved = [m for _, _, _, m in judged]
        s.check(not unlit, "a screen taken while the game showed count-in digit {} shows no red digit".format(unlit))
        s.check(not any(moved), "the cursor moved during the count-in of the loop over the score's start ({} of {} "
                                "points of the score changed between its digits)".format(max(moved or [0]),
                                                                                         len(rows)))
        s.check(score_moves(s), "the cursor did not move after the count-in of the loop over the score's start")
        landed = s.press(OPTIONS)
        s.landed_near(landed, OPTIONS, "Options during the take with the loop")
        s.check(wait_for(lambda: PAUSE_AT.findall(s.since(mark)), 30, s.app),
                "Options did not pause the take with the loop (the game said last: {})".format(s.where(mark)))
        opened = s.check(s.wait_drawn(OPTIONS_OPEN, 213, 30, offsets=((0, 0), (4, 0), (0, 10), (4, 10))),
                         "Options during the take with the loop did not open the options panel")
        tried.append("{} screens at {} BPM".format(taken, bpm))
        if judged or not opened:
            return opened
        print("session: no screen was taken wholly while a digit of the loop's count-in showed; its count-in "
              "again, slower", flush=True)
    s.check(False, "no screen could be taken wholly while a count-in digit of the loop over the score's start "
                   "showed, in {} takes down to {} BPM ({})".format(len(tried), SLOWER_TEMPI[-1], ", ".join(tried)))
    return opened


def back_to_the_start(s, what):
    """Back on the paused take's tool row until the game says its cursor
    went to beat 0; true when it did."""
    buttons = tool_buttons(s, settled(s))
    if not s.check(len(buttons) == 3, "{}: the paused bar shows no Chord, Back and Next: {}".format(what, buttons)):
        return False
    back = buttons[1]
    beat = None
    for _ in range(20):
        beat = step_to(s, back, "Back")
        if beat is None or beat <= 0.0:
            break
    return s.check(beat == 0.0, "{}: Back did not bring the cursor to the score's start (at beat {})".format(what,
                                                                                                           beat))


def assessed_take_after_the_loop(s):
    """Step 3: the assessed lesson after the practised loop."""
    s.resize(1003, 777)
    posts = len(s.posts())
    if not s.check(s.launch("assessed"), "the assessed lesson did not launch"):
        return False
    s.check(wait_for(lambda: len(s.posts()) > posts, 150, s.app),
            "the assessed take after a practised loop did not end: no results were posted")
    posted = s.posts()[posts:]
    if posted:
        s.check(posted[0]["form"].get("assessment") == "1" and posted[0]["form"].get("userid") == USER,
                "the results posted are not the assessed take's: {}".format(
                    {k: v[:40] for k, v in posted[0]["form"].items()}))
    # The site answers with its home page.
    return s.check(wait_for(lambda: s.page_shows() and s.content(1), 30, s.app),
                   "the home page did not show after the results were posted")


def result_screen_buttons(s):
    """Step 4: the assessed take's result screen (results only by Save)."""
    plays = s.count("play from")
    exits = s.count("EXIT GAME")
    if not s.check(s.launch("assessed-save") and s.wait_count("play from", plays + 1, 60),
                   "the assessed take did not start"):
        return False
    colours = [ORANGE, GREEN, RED, TEAL]  # Start over, Save score, Discard, Replay
    if not s.check(s.result_screen(colours, 150),
                   "the result screen's buttons are not all drawn inside the window at {}".format(
                       [s.to_screen(p) for p in s.result_row(colours)])):
        return False
    start_over, _, discard, _ = s.result_row(colours)
    landed = s.press(start_over)
    s.landed_near(landed, start_over, "Start over")
    # A new attempt: the take stopped at its start, Play to begin it.
    if not s.check(s.wait_drawn(PLAY, GREEN, 60), "Start over did not bring back Play for a new take"):
        return False
    landed = s.press(PLAY)
    s.landed_near(landed, PLAY, "Play after Start over")
    if not s.check(s.wait_count("play from", plays + 2, 30), "Play after Start over did not start a new take"):
        return False
    if not s.check(s.result_screen(colours, 150), "the second take's result screen did not show"):
        return False
    landed = s.press(discard)
    s.landed_near(landed, discard, "Discard")
    return s.check(s.wait_count("EXIT GAME", exits + 1, 30) and wait_for(s.page_shows, 30, s.app),
                   "Discard did not leave the game")


def replay_left_for_the_result_screen(s):
    """Step 4b: an assessed take's result screen (results only by Save),
    Replay, Play, then Options (the replay pauses, the panel opens) and "Exit
    Replay Mode": the take's result screen again, with all its buttons, and
    Save score posts the take with its recording."""
    plays = s.count("play from")
    posts = len(s.posts())
    if not assessed_take_to_its_result_screen(s):
        return False
    colours = SAVED_TAKE_BUTTONS
    replay = s.result_row(colours)[3]
    landed = s.press(replay)
    s.landed_near(landed, replay, "Replay")
    if not s.check(s.wait_drawn(PLAY, GREEN, 30), "Replay did not bring Play for the replay"):
        return False
    # The options panel opens by itself, as at a launch (in replay mode its
    # green shows where the practice panel's slate does).
    open_options = ((0, 0), (4, 0), (0, 10), (4, 10))
    s.check(s.wait_drawn(OPTIONS_OPEN, GREEN, 30, offsets=open_options),
            "the options panel did not open for the replay")
    settled(s)
    mark = s.mark()
    landed = s.press(PLAY)
    s.landed_near(landed, PLAY, "Play the replay")
    if not s.check(s.wait_count("play from", plays + 2, 30), "Play did not start the replay"):
        return False
    # Into the take: the game says the replay's cursor reached a note.
    if not s.check(s.wait_reached(mark), "the replay's cursor reached no note (the game said last: {})".format(
            s.where(mark))):
        return False
    landed = s.press(OPTIONS)
    s.landed_near(landed, OPTIONS, "Options during the replay")
    # Where the game says the press paused the replay: before its end.
    paused = wait_for(lambda: PAUSE_AT.findall(s.since(mark)), 30, s.app)
    at = float(paused[0]) if paused else None
    if not s.check(at is not None and at < LAST_NOTE_END, "Options during the replay paused it at beat {}, not before "
                                                          "its last note's end at beat {}".format(at, LAST_NOTE_END)):
        return False
    s.check(s.wait_drawn(OPTIONS_OPEN, GREEN, 30, offsets=open_options),
            "Options during the replay did not open the options panel")
    settled(s, "replay-options")  # the panel slid in
    landed = s.press(EXIT_REPLAY_MODE)
    s.landed_near(landed, EXIT_REPLAY_MODE, "Exit Replay Mode")
    if not s.check(s.result_screen(colours, 30),
                   "\"Exit Replay Mode\" did not bring back the take's result screen with Start over, Save score, "
                   "Discard and Replay"):
        return False
    s.check(len(s.posts()) == posts, "something was posted before Save score")
    save = s.result_row(colours)[1]
    landed = s.press(save)
    s.landed_near(landed, save, "Save score after the replay")
    # The test build holds the submission 4 s.
    if not s.check(wait_for(lambda: len(s.posts()) > posts, 60, s.app), "Save score after the replay posted nothing"):
        return False
    # Posted once: a second on, no other post has come.
    time.sleep(1)
    posted = s.posts()[posts:]
    form = posted[0]["form"]
    s.check(len(posted) == 1, "the take was posted {} times".format(len(posted)))
    s.check(form.get("assessment") == "1" and form.get("userid") == USER and form.get("format") == "opus" and
            len(form.get("recording", "")) > 100,
            "the post after the replay is not the assessed take with its recording: {}".format(
                {k: v[:40] for k, v in form.items()}))
    # The site answers with its home page.
    return s.check(wait_for(lambda: s.page_shows() and s.content(1), 30, s.app),
                   "the home page did not show after the take was posted")


def tonic_chords_of_the_demo_lessons(s):
    """Step 5b: the demo site's own lessons practised: Chord sounds the
    lesson's key, G major for Ode to Joy (a zml lesson whose voices count
    from 1), A minor for the study (MusicXML), on the JACK server."""
    ok = True
    for launch, what, pitches in DEMO_CHORDS:
        exits = s.count("EXIT GAME")
        if not s.check(s.launch(launch) and s.game_shows(), "{} did not show".format(what)):
            return False
        # The options open by themselves; the stopped bar shows Chord first.
        s.wait_drawn(OPTIONS_OPEN, 213, 30, offsets=((0, 0), (4, 0), (0, 10), (4, 10)))
        settled(s)
        buttons = tool_buttons(s, s.screen())
        ok = chord_heard(s, buttons[0] if len(buttons) == 3 else None, pitches, launch + "-chord", what) and ok
        landed = s.press(EXIT)
        s.landed_near(landed, EXIT, "Exit " + what)
        if not s.check(s.wait_count("EXIT GAME", exits + 1, 30) and wait_for(s.page_shows, 30, s.app),
                       "Exit did not leave " + what):
            return False
    return ok


# The demo page's words once it has called the application: a lesson
# taken, and one the application refused because another was opening or
# showing (its answer "busy").
OPENING_STUDY = "Opening Study in A Minor to practise: it starts in three seconds."
REFUSED_ODE = ("The application did not open Ode to Joy: another lesson is opening or showing. "
               "Try again once it has closed.")
# The application's lines for a launch it refused.
LAUNCH_REFUSED = ("LaunchGame: a game is showing; this launch is ignored",
                  "LaunchGame: the launch before this one is still fetching its lesson; this launch is refused")


def page_status(s):
    """The demo page's "What happened" as it last reported it, newest line
    first (None before any report)."""
    reports = [r["form"]["lines"] for r in requests(s.site_log) if r["form"].get("session") == "status"]
    return json.loads(reports[-1]) if reports else None


def a_launch_while_another_loads(s, site_script):
    """Step 5c: the demo page's Practise on the study, and at once its
    Practise on Ode to Joy while the study's files are still coming (the
    site holds them until the study's launch has asked for them): the
    application refuses the second launch with its line, one game plays
    (one start at the site), and the page's newest line says the
    application's answer, not "Opening": while the study shows and after
    its Exit."""
    with open(site_script, encoding="utf-8") as handle:
        before = handle.read()
    held = ("/media/demo/study.xml", "/media/demo/study1.png", "/media/demo/study2.png")
    rules = json.loads(before)
    rules.update({path: {"hold": True} for path in held})
    mark = len(requests(s.site_log))
    starts = len(game_starts(s))
    refused = sum(s.count(line) for line in LAUNCH_REFUSED)
    launched = s.count("LAUNCHING GAME")
    exits = s.count("EXIT GAME")
    try:
        with open(site_script, "w", encoding="utf-8") as handle:
            json.dump(rules, handle)
        # The second click follows the first at once, as a quick player's
        # does: both land on the page (a launch that waits longer covers it
        # with its waiting screen), and the second's call reaches the
        # application only once the first's is answered.
        if not s.check(wait_for(s.page_shows, 30, s.app), "the page did not show"):
            return False
        content, places = s.geometry(), json.loads(s.layout()["places"])
        points = [(int(round(content[0] + places[name][0])), int(round(content[1] + places[name][1])))
                  for name in ("page-study-practice", "page-ode-practice")]
        xdotool("mousemove", *points[0])
        time.sleep(0.2)
        # One command: the second click follows the first by 100 ms,
        # whatever the machine's load.
        xdotool("click", 1, "mousemove", *points[1], "sleep", 0.1, "click", 1)
        if not s.check(wait_for(lambda: [r for r in requests(s.site_log)[mark:] if r["path"] in held], 60, s.app),
                       "the study's launch asked the site for none of its files"):
            return False
    finally:
        with open(site_script, "w", encoding="utf-8") as handle:
            handle.write(before)
    s.check(s.wait_count("LAUNCHING GAME", launched + 2, 60) and
            wait_for(lambda: sum(s.count(line) for line in LAUNCH_REFUSED) == refused + 1, 30, s.app),
            "the second click's launch was not refused with its line ({} launches, {} refusals since the first "
            "click)".format(s.count("LAUNCHING GAME") - launched,
                            sum(s.count(line) for line in LAUNCH_REFUSED) - refused))
    if not s.check(s.wait_drawn(EXIT, RED, 90) and wait_for(lambda: len(game_starts(s)) > starts, 60, s.app),
                   "the study did not show, its start at the site"):
        return False
    expected = [REFUSED_ODE, OPENING_STUDY]
    s.check(wait_for(lambda: (page_status(s) or [])[:2] == expected, 30, s.app),
            "while the study shows, the page's newest lines are {}, not {}".format((page_status(s) or [])[:2],
                                                                                  expected))
    landed = s.press(EXIT)
    s.landed_near(landed, EXIT, "Exit the study")
    if not s.check(s.wait_count("EXIT GAME", exits + 1, 30) and wait_for(s.page_shows, 30, s.app),
                   "Exit did not leave the study"):
        return False
    s.check(len(game_starts(s)) == starts + 1,
            "two clicks started {} games at the site, not one".format(len(game_starts(s)) - starts))
    return s.check((page_status(s) or [])[:2] == expected,
                   "after Exit the page's newest lines are {}, not {}".format((page_status(s) or [])[:2], expected))


def countdown_take(s, site_script):
    """Step 7: a practice take started by the countdown; its results saved."""
    # From here the site answers the results with its own result page.
    with open(site_script, "w", encoding="utf-8") as handle:
        handle.write("{}")
    plays = s.count("play from")
    mark = s.mark()
    if not s.check(s.launch("practice-countdown") and s.wait_count("play from", plays + 1, 60),
                   "the countdown did not start the practice take"):
        return False
    # The playing controls of practice: Pause (where Play was) and Exit,
    # both in one screen.
    shot = []

    def controls():
        shot[:] = [s.screen()]
        return s.drawn(PLAY, GOLD, screen=shot[0]) and s.drawn(EXIT, RED, screen=shot[0])
    shows = wait_for(controls, 30, s.app)
    s.check(shows, "the take started by the countdown shows no Pause and Exit (the game said last: {})".format(
        s.where(mark)))
    if shows:
        landed = s.press(PLAY)
        s.landed_near(landed, PLAY, "Pause")
        # Where the game says the Pause came: inside the take, or the take
        # had ended and every later check would be about another place.
        paused = wait_for(lambda: PAUSE_AT.findall(s.since(mark)), 30, s.app)
        at = float(paused[0]) if paused else None
        if not s.check(at is not None and at < LAST_NOTE_END,
                       "Pause on the take started by the countdown came at beat {}, not before its last note's end "
                       "at beat {}".format(at, LAST_NOTE_END)):
            return False
        s.check(wait_for(lambda: not s.drawn(PLAY, GOLD), 30, s.app),
                "Pause did not pause the take (at beat {})".format(at))
        s.press(PLAY)
        s.check(s.wait_count("play from", plays + 2, 30), "Play did not go on with the paused take")
    colours = [ORANGE, GREEN, RED]  # Start over, Save score, Discard
    if not s.check(s.result_screen(colours, 150),
                   "the practice take's result screen is not all drawn inside the window"):
        return False
    posts = len(s.posts())
    save = s.result_row(colours)[1]
    s.click(*s.to_screen(save))
    # Until the result page shows, the home page never does.
    content = s.geometry()
    flashes = 0
    result_shown = False
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not result_shown:
        # The result page comes only after the post: a screen counts as
        # showing it only when the post was in before the screen was taken.
        posted = len(s.posts()) > posts
        screen = s.screen()
        centre = screen.pixel(content[0] + content[2] / 2, content[1] + content[3] / 2)
        flashes += is_page(centre)
        # Light at the centre, and not the application's own page (as
        # light), which covers the site's page until it has painted and has
        # the keys meanwhile.
        result_shown = posted and centre is not None and min(centre) >= 200 and not own_page_shows(s, screen)
    s.check(len(s.posts()) > posts and s.posts()[posts]["form"].get("assessment") == "0",
            "Save score did not post the practice take's results")
    s.check(result_shown, "the result page did not show")
    s.check(flashes == 0, "the home page showed {} times between Save score and the result page".format(flashes))
    return result_shown and back_from_the_result_page(s)


def own_page_shows(s, screen=None):
    """Whether a page of the application's own shows: its background at the
    content's left margin, top to bottom."""
    screen = screen or s.screen()
    x, y, width, height = s.geometry()
    spots = [screen.pixel(x + 6, y + height * k / 10) for k in range(1, 10)]
    return all(p is not None and all(abs(a - b) <= 6 for a, b in zip(p, OWN_PAGE)) for p in spots)


def own_page_drawn(s, screen=None):
    """The application's page drawn with its words and a button: its
    background down the margins, dark letters and the first button's green
    in its upper part. The screen point of the green button's middle, or
    None."""
    screen = screen or s.screen()
    if not own_page_shows(s, screen):
        return None
    x, y, width, height = s.geometry()
    dark = 0
    green = []
    for j in range(int(y), int(y + height * 0.7), 3):
        for i in range(int(x + width * 0.1), int(x + width * 0.9), 3):
            p = screen.pixel(i, j)
            if p is None:
                continue
            dark += max(p) < 110
            if all(abs(a - b) <= 20 for a, b in zip(p, FIRST_BUTTON)):
                green.append((i, j))
    if dark < 30 or len(green) < 20:
        return None
    xs, ys = [p[0] for p in green], [p[1] for p in green]
    return ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)


def bare_white(s, screen):
    """Whether the content is a bare white window: white at nearly every
    point of a grid over it."""
    x, y, width, height = s.geometry()
    spots = [screen.pixel(x + 2 + (width - 5) * i / 8, y + 2 + (height - 5) * j / 6) for i in range(9) for j in range(7)]
    return sum(p is not None and min(p) >= 245 for p in spots) >= len(spots) - 3


# The result row of a practice take: Start over, Save score, Discard.
PRACTICE_RESULT = [ORANGE, GREEN, RED]


def practice_take_to_its_result_screen(s, what):
    """A practice take started by the page's countdown, played to its result
    screen (PRACTICE_RESULT). True when it showed."""
    plays = s.count("play from")
    if not s.check(s.launch("practice-countdown") and s.wait_count("play from", plays + 1, 60),
                   "{}: the practice take did not start".format(what)):
        return False
    return s.check(s.result_screen(PRACTICE_RESULT, 150), "{}: the practice take's result screen did not show".format(what))


def result_page_shows(s):
    """The site's result page (white, black text) at the content's centre."""
    x, y, width, height = s.geometry()
    centre = s.screen().pixel(x + width / 2, y + height / 2)
    return centre is not None and min(centre) >= 200 and not own_page_shows(s)


def back_from_the_result_page(s):
    """The site's result page's one link, "Back to the lessons", followed
    with the keyboard; true once the home page shows."""
    xdotool("key", "Tab")
    time.sleep(0.3)
    xdotool("key", "Return")
    return s.check(wait_for(lambda: s.page_shows() and s.content(1), 30, s.app),
                   "the result page's link did not lead back to the home page")


def save_with_the_site_stopped(s, site, what):
    """A practice take to its result screen, the site stopped, Save score:
    the line saying the take was not sent, then the application's page.
    Gives the number of posts the site had before, or None when the page
    did not show (the site is then started again)."""
    if not practice_take_to_its_result_screen(s, what):
        return None
    site.stop()
    posts = len(s.posts())
    line = "WebViewController: the take was not sent: 127.0.0.1:{} could not be reached".format(site.port)
    failed = s.count(line)
    s.click(*s.to_screen(s.result_row(PRACTICE_RESULT)[1]))
    s.check(s.wait_count(line, failed + 1, 30), "Save score with the site down: no line says the take was not sent")
    if not s.check(wait_for(lambda: own_page_drawn(s), 30, s.app),
                   "Save score with the site down: the application's page is not drawn with its words and button"):
        site.start_again()
        return None
    return posts


def site_down_at_save(s, site):
    """Step 10: a practice take saved while the site is down, sent again
    with Return once it is back."""
    posts = save_with_the_site_stopped(s, site, "site down at save")
    if posts is None:
        return False
    s.screen("take-not-sent")
    s.check(site.start_again(), "the site did not start again on its port")
    settled(s)  # the page stands still, its button focused, before the key
    xdotool("key", "Return")
    s.check(wait_for(lambda: len(s.posts()) > posts, 30, s.app), "Return on the page did not send the take again")
    s.check(wait_for(lambda: result_page_shows(s), 30, s.app), "the site's result page did not show")
    # Sent once: a second on, no other post has come.
    time.sleep(1)
    posted = s.posts()[posts:]
    s.check(len(posted) == 1 and posted[0]["form"].get("assessment") == "0" and
            posted[0]["form"].get("userid") == USER and posted[0]["form"].get("notebynote"),
            "the take sent again was not posted once, whole: {}".format(
                [{k: v[:30] for k, v in p["form"].items()} for p in posted]))
    return back_from_the_result_page(s)


def assessed_post_meets_the_site_down(s, site):
    """Step 10: an assessed take whose post at its end meets the site
    stopped; Back to the lessons once the site is back."""
    plays = s.count("play from")
    if not s.check(s.launch("assessed") and s.wait_count("play from", plays + 1, 60),
                   "the assessed take did not start"):
        return False
    site.stop()
    posts = len(s.posts())
    line = "WebViewController: the take was not sent: 127.0.0.1:{} could not be reached".format(site.port)
    failed = s.count(line)
    s.check(s.wait_count(line, failed + 1, 150), "the assessed take's post did not meet the stopped site")
    shown = s.check(wait_for(lambda: own_page_shows(s), 30, s.app),
                    "the assessed take not sent: the application's page does not show")
    s.check(site.start_again(), "the site did not start again on its port")
    if not shown:
        return False
    settled(s)  # the page stands still, its button focused, before the key
    xdotool("key", "Tab")
    time.sleep(0.3)
    xdotool("key", "Return")
    s.check(wait_for(lambda: s.page_shows() and s.content(1), 30, s.app),
            "Back to the lessons did not lead to the home page")
    s.check(s.count("the take that was not sent is dropped: the player went back to the lessons") >= 1,
            "the application did not say the take was dropped")
    return s.check(len(s.posts()) == posts, "Back to the lessons posted the take")


def silent_site_at_save(s, site):
    """Step 10: the site stops answering at Save score, then answers."""
    if not practice_take_to_its_result_screen(s, "silent site at save"):
        return False
    posts = len(s.posts())
    before = s.screen()
    site.pause()
    try:
        s.click(*s.to_screen(s.result_row(PRACTICE_RESULT)[1]))
        # The game's picture first, saying the take is being saved (its
        # result row dimmed), then the page saying it is being sent; no
        # bare white window meanwhile, nor for 2 s after the page showed.
        saving = False
        white = 0
        sending = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and (sending is None or time.monotonic() < sending + 2):
            screen = s.screen()
            white += bare_white(s, screen)
            if own_page_shows(s, screen):
                sending = sending or time.monotonic()
            elif sending is None and not saving and not undimmed_buttons(s, PRACTICE_RESULT, before, screen):
                saving = True
                s.keep(screen, "practice-saving")
        s.check(saving, "Save score on a practice take did not show the result row dimmed before the page saying "
                        "the take is being sent")
        s.check(white == 0, "a bare white window showed {} times while the site did not answer".format(white))
        s.check(sending, "the page saying the take is being sent did not show while the site did not answer")
    finally:
        site.resume()
    s.check(wait_for(lambda: len(s.posts()) > posts, 30, s.app), "the take did not arrive once the site answered")
    s.check(wait_for(lambda: result_page_shows(s), 30, s.app), "the site's result page did not show")
    # Arrived once: a second on, no other post has come.
    time.sleep(1)
    s.check(len(s.posts()) == posts + 1, "the take arrived {} times".format(len(s.posts()) - posts))
    return back_from_the_result_page(s)


def hung_post_left_with_the_mouse(s, site_script):
    """Step 10: the site takes a take's post and never answers: after 20 s
    the window draws the way back to the lessons, which a click of the
    mouse takes; the take was posted once and is let go."""
    if not practice_take_to_its_result_screen(s, "hung post"):
        return False
    posts = len(s.posts())
    offered = s.count("the way back to the lessons is offered")
    write_site_script(site_script, {"/result.php": {"hang": True}})
    try:
        s.click(*s.to_screen(s.result_row(PRACTICE_RESULT)[1]))
        s.check(s.wait_count("the way back to the lessons is offered", offered + 1, 60),
                "a post left unanswered: no line says the way back is offered")
        button = wait_for(lambda: own_page_drawn(s), 30, s.app)
        if not s.check(button, "a post left unanswered for 20 s: the way back is not drawn"):
            s.screen("hung-post")
            return False
        s.screen("hung-post")
        left = s.count("the take's post is left before the site answered")
        s.click(*button)
        s.check(s.wait_count("the take's post is left before the site answered", left + 1, 30),
                "the click on Back to the lessons did not let the take go")
        s.check(wait_for(lambda: s.page_shows() and s.content(1), 30, s.app),
                "the click on Back to the lessons did not lead to the home page")
    finally:
        write_site_script(site_script, {})
    return s.check(len(s.posts()) == posts + 1, "the hung take was posted {} times".format(len(s.posts()) - posts))


def write_site_script(path, rules):
    """The site's scripted answers, read afresh for every request."""
    aside = path + ".tmp"
    with open(aside, "w", encoding="utf-8") as handle:
        json.dump(rules, handle)
    os.replace(aside, path)


def refused_take_then_a_page_failing_twice(s, site, site_script):
    """Step 10: the site answers a take's post with 500: the take is kept
    and the application's page says so; Return sends it once more and the
    result page shows. Then the result page's link to the lessons with the
    site stopped: the page that could not be loaded, Try again (Return)
    with the site still down fails again at the same address, and Return
    once the site is back shows the home page."""
    if not practice_take_to_its_result_screen(s, "refused take"):
        return False
    posts = len(s.posts())
    line = "the site answered the take's post with 500"
    refused = s.count(line)
    write_site_script(site_script, {"/result.php": {"status": 500}})
    try:
        s.click(*s.to_screen(s.result_row(PRACTICE_RESULT)[1]))
        s.check(s.wait_count(line, refused + 1, 30), "the post answered with 500: no line says the take is kept")
        shown = s.check(wait_for(lambda: own_page_shows(s), 15, s.app),
                        "the take refused with 500: the application's page does not show")
    finally:
        write_site_script(site_script, {})
    if not shown:
        return False
    s.screen("take-refused")
    s.check(len(s.posts()) == posts + 1, "the refused take was posted {} times".format(len(s.posts()) - posts))
    settled(s)  # the page stands still, its button focused, before the key
    xdotool("key", "Return")
    s.check(wait_for(lambda: len(s.posts()) > posts + 1, 30, s.app), "Return did not send the refused take again")
    if not s.check(wait_for(lambda: result_page_shows(s), 30, s.app), "the result page did not show after Send again"):
        return False
    # A second on, nothing more has come: shows that nothing happens.
    time.sleep(1)
    s.check(len(s.posts()) == posts + 2, "the take refused once was posted {} times".format(len(s.posts()) - posts))

    site.stop()
    failed_line = "could not be loaded (the connection was refused"
    failed = s.count(failed_line)
    try:
        xdotool("key", "Tab")
        settled(s)  # the page stands still, its button focused, before the key
        xdotool("key", "Return")
        if not s.check(s.wait_count(failed_line, failed + 1, 30) and wait_for(lambda: own_page_shows(s), 15, s.app),
                       "the result page's link with the site down: the page that could not be loaded did not show"):
            return False
        settled(s)  # the page stands still, its button focused, before the key
        xdotool("key", "Return")
        if not s.check(s.wait_count(failed_line, failed + 2, 30) and wait_for(lambda: own_page_shows(s), 15, s.app),
                       "Try again with the site still down did not fail again at the same address"):
            return False
        s.screen("failed-twice")
    finally:
        s.check(site.start_again(), "the site did not start again on its port")
    # The site back, holding its home page: Return, then Return twice more
    # while the home page is on its way, which changes nothing.
    # The result page's link leads to the home page at home.php.
    home_path = "/vlone/home.php"

    def home_asked():
        return len([r for r in requests(s.site_log) if r["path"] == home_path])

    write_site_script(site_script, {home_path: {"hold": True}})
    asked = home_asked()
    try:
        settled(s)  # the page stands still, its button focused, before the key
        xdotool("key", "Return")
        if s.check(wait_for(lambda: home_asked() > asked, 30, s.app),
                   "Try again after two failures at one address did not ask for the home page"):
            xdotool("key", "Return")
            xdotool("key", "Return")
            time.sleep(1)  # shows that the presses ask for nothing more
    finally:
        write_site_script(site_script, {})
    shown = s.check(wait_for(lambda: s.page_shows() and s.content(1), 30, s.app),
                    "Try again after two failures at one address did not show the home page")
    home = home_asked() - asked
    return shown and s.check(home == 1, "the presses during the retry asked for the home page {} times".format(home))


def quit_question(s):
    """The question the application asks before quitting, as a window id."""
    found = xdotool("search", "--onlyvisible", "--name", "^Quit VLOne$").split()
    return found[0] if found else None


def quit_with_a_take_held(s, site):
    """Step 10: Ctrl+Q while a take is not sent asks first; Return (Cancel
    is the default) keeps the application and the take, which Return on
    its page sends once the site is back."""
    posts = save_with_the_site_stopped(s, site, "quit with a take held")
    if posts is None:
        return False
    try:
        asked = s.count("the player is asked before quitting")
        kept = s.count("the player did not quit; the take is kept")
        xdotool("key", "ctrl+q")
        question = wait_for(lambda: quit_question(s), 20, s.app)
        s.check(s.wait_count("the player is asked before quitting", asked + 1, 20) and question,
                "Ctrl+Q with a take not sent did not ask first")
        if not question:
            return False
        s.screen("quit-question")
        xdotool("windowfocus", "--sync", question)
        settled(s)  # the page stands still, its button focused, before the key
        xdotool("key", "Return")
        s.check(s.wait_count("the player did not quit; the take is kept", kept + 1, 20) and
                wait_for(lambda: not quit_question(s), 20, s.app),
                "Return on the question did not answer Cancel")
        # A second on, nothing more has come: shows that nothing happens.
        time.sleep(1)
        s.check(s.app.poll() is None, "the application ended although Cancel was answered")
        s.check(own_page_shows(s), "after Cancel the take's page does not show")
    finally:
        s.check(site.start_again(), "the site did not start again on its port")
    if s.app.poll() is not None:
        return False
    xdotool("windowfocus", "--sync", s.window()[0])
    settled(s)  # the page stands still, its button focused, before the key
    xdotool("key", "Return")
    s.check(wait_for(lambda: len(s.posts()) > posts, 30, s.app), "the take kept by Cancel was not sent by Return")
    s.check(wait_for(lambda: result_page_shows(s), 30, s.app), "the site's result page did not show")
    # A second on, nothing more has come: shows that nothing happens.
    time.sleep(1)
    s.check(len(s.posts()) == posts + 1, "the take kept by Cancel was posted {} times".format(len(s.posts()) - posts))
    return back_from_the_result_page(s)


def quit_with_ctrl_q(s, cache):
    """Step 11: Ctrl+Q during a game ends the application cleanly."""
    plays = s.count("play from")
    if not s.check(s.launch("practice-countdown") and s.wait_count("play from", plays + 1, 60),
                   "the practice take did not start"):
        return False
    xdotool("key", "ctrl+q")
    ended = wait_for(lambda: s.app.poll() is not None, 30)
    s.check(ended and s.app.returncode == 0, "Ctrl+Q did not end the application (status {})".format(s.app.poll()))
    s.check(s.count("NSAppDelegate applicationWillTerminate") == 1, "the application did not end as a close ends it")
    left = [os.path.join(folder, name) for folder, _, names in os.walk(cache) for name in names
            if name.endswith(".opus")]
    return s.check(not left, "recordings left behind: {}".format(left))


def area_points(s, area, step=6):
    """Screen points of a grid over a design-space area."""
    content = s.geometry()
    left, top, right, bottom = area
    return [s.to_screen((x, y), content) for x in range(int(left), int(right), step)
            for y in range(int(top), int(bottom), step)]


def row_points(s, area, spacing=12):
    """Every screen point of rows across a design-space area, a row every
    `spacing` design points: the cursor, a line two points wide standing
    across the staves, crosses every one of them."""
    content = s.geometry()
    left, top, right, bottom = area
    x0, _ = s.to_screen((left, top), content)
    x1, _ = s.to_screen((right, top), content)
    return [(x, s.to_screen((left, y), content)[1]) for y in range(int(top), int(bottom), spacing)
            for x in range(int(x0), int(x1))]


def changed(before, after, points):
    """How many of the screen points differ between two screens."""
    return sum(before.pixel(*p) != after.pixel(*p) for p in points)


def blank_paper(screen, points):
    """Whether a screen shows paper without a score on it: a fifth of the
    points or more near white, hardly any dark grey ink (a page rolled past
    its last staff, or its edge over the background)."""
    paper = ink = 0
    for p in points:
        rgb = screen.pixel(*p)
        if rgb is None:
            continue
        paper += min(rgb) > 235
        ink += max(rgb) < 90 and max(rgb) - min(rgb) < 30
    return paper >= len(points) / 5 and ink < 60


def tool_buttons(s, screen):
    """The design points of the tool row's slate-blue buttons as drawn, left
    to right (Chord, Back and Next while the bar shows its stopped layout):
    runs of columns 30 to 60 points wide that show the colour on most of the
    scanned rows."""
    content = s.geometry()
    runs = []
    for x in range(100, 924):
        votes = sum(hue_near(screen.pixel(*s.to_screen((x, y), content)), SLATE) for y in TOOL_ROW_SCAN)
        if votes < 3:
            continue
        if runs and runs[-1][1] == x - 1:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return [((a + b) / 2.0, TOOL_ROW_Y) for a, b in runs if 30 <= b - a <= 60]


def hue_points(s, screen, area, colour, step=4):
    """How many points of rows across a design area show the colour, and
    how many were looked at."""
    content = s.geometry()
    left, right, rows = area
    points = [s.to_screen((x, y), content) for x in range(left, right + 1, step) for y in rows]
    return sum(hue_near(screen.pixel(*p), colour) for p in points), len(points)


def red_digits(screen, points):
    """How many of the points show the count-in's red."""
    red = 0
    for p in points:
        rgb = screen.pixel(*p)
        red += rgb is not None and rgb[0] > 180 and rgb[1] < 90 and rgb[2] < 90
    return red


def options_during_a_practice_take(s, state):
    """Options during a running practice take: one click pauses the take and
    opens the panel; the bar shows its paused layout with the tempo slider,
    the panel its mode toggle, and the cursor stands still. Clicked again,
    the panel closes with its mode toggle and the take stays paused."""
    plays = s.count("play from")
    mark = s.mark()
    landed = s.press(PLAY)
    s.landed_near(landed, PLAY, "Play")
    if not s.check(s.wait_count("play from", plays + 1, 30), "Play did not start the practice take"):
        return False
    # Through the count-in into the music, far enough for Back to move the
    # cursor three times: the game says its cursor reached the note at beat
    # 3 (or a later one).
    if not s.check(s.wait_reached(mark, beat=3.0), "after Play the cursor did not reach beat 3 (the game said "
                                                   "last: {})".format(s.where(mark))):
        return False
    landed = s.press(OPTIONS)
    s.landed_near(landed, OPTIONS, "Options during the take")
    # Where the game says the Options press paused the take: before the
    # take's end, or every later check would be about its result screen.
    paused = wait_for(lambda: PAUSE_AT.findall(s.since(mark)), 30, s.app)
    at = float(paused[0]) if paused else None
    if not s.check(at is not None and at < LAST_NOTE_END, "Options during the take paused it at beat {}, not before "
                                                          "its last note's end at beat {}".format(at, LAST_NOTE_END)):
        return False
    open_options = ((0, 0), (4, 0), (0, 10), (4, 10))
    checks = [s.check(s.wait_drawn(OPTIONS_OPEN, 213, 30, offsets=open_options),
                      "one click on Options during the take did not open the options panel")]
    settled(s)  # the last points of the slide
    points = row_points(s, SCORE_AREA)
    first = s.screen("options-paused-1")
    time.sleep(1.5)
    second = s.screen("options-paused-2")
    moved = changed(first, second, points)
    checks.append(s.check(moved == 0, "the cursor moved on while the options panel was open ({} of {} points of "
                                      "the score changed)".format(moved, len(points))))
    checks.append(s.check(s.drawn(PLAY, GREEN, screen=second) and len(tool_buttons(s, second)) == 3,
                          "the control bar does not show its paused layout (Play; Chord, Back, Next: {}) with the "
                          "options open".format(tool_buttons(s, second))))
    checks.append(s.check(s.count("play from") == plays + 1, "the take started again"))
    # A practice launch after the assessed lessons, whose forced tempo
    # locked the slider: the tool row shows it again. The panel shows the
    # mode toggle under its options.
    track, looked = hue_points(s, second, TEMPO_TRACK, SLATE, step=1)
    checks.append(s.check(track >= looked / 5, "the tool row shows no tempo slider ({} of {} points of its track "
                                               "drawn)".format(track, looked)))
    toggle, toggle_points = hue_points(s, second, MODE_PRACTICE, GREEN)
    checks.append(s.check(toggle >= toggle_points / 2, "the open options panel shows no mode toggle ({} of {} "
                                                       "points)".format(toggle, toggle_points)))
    # Closed again: the take stays paused.
    s.press(OPTIONS)
    checks.append(s.check(wait_for(lambda: not s.drawn(OPTIONS_OPEN, 213, offsets=open_options), 30, s.app),
                          "a second click on Options did not close the panel"))
    settled(s)  # the end of the slide back
    points = row_points(s, (100, 110, 1010, 600))
    first = s.screen()
    time.sleep(1.5)
    second = s.screen("options-closed")
    checks.append(s.check(changed(first, second, points) == 0 and s.drawn(PLAY, GREEN, screen=second),
                          "closing the options panel did not leave the take paused"))
    # The mode toggle went with the options: none over the score.
    toggle, toggle_points = hue_points(s, second, MODE_PRACTICE, GREEN)
    checks.append(s.check(toggle <= toggle_points / 10, "the mode toggle stays over the score with the options "
                                                        "panel closed ({} of {} points)".format(toggle, toggle_points)))
    return all(checks)


def settled(s, keep="screen"):
    """The screen (kept as KEEP.xwd) once the game's picture stands still, a
    panel's slide ended: two screens a moment apart alike over a grid of the
    whole design (30 s at most; then the screen as it is)."""
    points = area_points(s, (0, 0) + DESIGN, step=8)
    return wait_for(lambda: still_score(s, points, keep), 30, s.app) or s.screen(keep)


def still_score(s, points, keep):
    """The screen (kept as KEEP.xwd) once the score stands still at the
    points: two screens a moment apart alike; None while it moves."""
    first = s.screen()
    time.sleep(0.3)
    second = s.screen(keep)
    return second if changed(first, second, points) == 0 else None


def back_and_next_while_paused(s, state):
    """Back three times, then Next and Back in turn, on the paused take: the
    cursor moves at every click."""
    points = row_points(s, (100, 110, 1010, 600))
    before = s.screen()
    buttons = tool_buttons(s, before)
    if not s.check(len(buttons) == 3, "the paused bar shows no Chord, Back and Next: {}".format(buttons)):
        return False
    _, back, forward = buttons
    state["chord"] = buttons[0]
    still = []
    for i, button in enumerate([back, back, back, forward, back, forward, back, forward]):
        landed = s.press(button)
        s.landed_near(landed, button, "Back" if button == back else "Next")
        moved = wait_for(lambda: changed(before, s.screen(), points) > 0, 30, s.app)
        after = wait_for(lambda: still_score(s, points, "step-{}".format(i + 1)), 30, s.app) or before
        if not moved:
            still.append("{} {}".format(i + 1, "Back" if button == back else "Next"))
        before = after
    return s.check(not still, "the cursor did not move at clicks {}".format(", ".join(still)))


def goertzel(samples, rate, frequency):
    """The power of one frequency in Hann-windowed samples."""
    import math
    n = len(samples)
    coefficient = 2.0 * math.cos(2.0 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for i, x in enumerate(samples):
        w = 0.5 - 0.5 * math.cos(2.0 * math.pi * i / (n - 1))
        s0 = x * w + coefficient * s1 - s2
        s2, s1 = s1, s0
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2


def recorded_mono(path):
    """The rate and the mono samples (floats) of a 16-bit WAV the JACK
    recorder wrote; None when it is no such file."""
    import array
    import wave
    with wave.open(path, "rb") as handle:
        rate, channels, width = handle.getframerate(), handle.getnchannels(), handle.getsampwidth()
        frames = handle.readframes(handle.getnframes())
    if width != 2:
        return None
    data = array.array("h", frames)
    if sys.byteorder != "little":
        data.byteswap()
    return rate, [data[i] / 32768.0 for i in range(0, len(data), channels)]


def semitone_ratio(part, rate, pitch):
    """The power of a game pitch (note 57 is A4, 440 Hz) in the samples over
    the louder of its semitone neighbours."""
    f = 440.0 * 2.0 ** ((pitch - 57) / 12.0)
    here = goertzel(part, rate, f)
    neighbours = max(goertzel(part, rate, f * 2.0 ** (-1 / 12.0)), goertzel(part, rate, f * 2.0 ** (1 / 12.0)))
    return here / max(neighbours, 1e-12)


def chord_notes_heard(path, pitches):
    """Each pitch's power over the louder of its semitone neighbours, in the
    half second of a recording where the weakest of them is strongest, among
    those at least half as loud as the loudest, looked at every tenth of a
    second (a glitch of the recorder in one of them hides nothing); 0 for a
    silent recording, None when the file cannot be read."""
    read = recorded_mono(path)
    if read is None:
        return None
    rate, mono = read
    window = rate // 2
    starts = range(0, max(1, len(mono) - window), rate // 10)
    energies = [sum(x * x for x in mono[at:at + window:4]) for at in starts]
    loudest = max(energies)
    if loudest < 1e-4:
        return [0.0 for _ in pitches]
    best = None
    for at, energy in zip(starts, energies):
        if energy < loudest / 2:
            continue
        ratios = [semitone_ratio(mono[at:at + window], rate, pitch) for pitch in pitches]
        if best is None or min(ratios) > min(best):
            best = ratios
    return best


def note_heard(path, pitch):
    """The largest power of a pitch over its semitone neighbours in any half
    second of a recording that is not silent, looked at every quarter second
    (0 for a silent recording; None when the file cannot be read). Clicks
    and silence around the note do not hide it."""
    read = recorded_mono(path)
    if read is None:
        return None
    rate, mono = read
    window = rate // 2
    best = 0.0
    for at in range(0, max(1, len(mono) - window), rate // 4):
        part = mono[at:at + window]
        if sum(x * x for x in part[::4]) < 1e-4:
            continue
        best = max(best, semitone_ratio(part, rate, pitch))
    return best


def note_against(path, pitch, reference):
    """How loud a pitch sounds against a reference pitch: the power of each
    in a quarter second, looked at every eighth, the pitch's over the
    reference's; the largest such ratio that holds over two quarter seconds
    in a row (a note's attack, broad for a moment, does not count; a note
    that sounds does). None when the file cannot be read."""
    read = recorded_mono(path)
    if read is None:
        return None
    rate, mono = read
    window = rate // 4
    f = 440.0 * 2.0 ** ((pitch - 57) / 12.0)
    g = 440.0 * 2.0 ** ((reference - 57) / 12.0)
    ratios = []
    for at in range(0, max(1, len(mono) - window), rate // 8):
        part = mono[at:at + window]
        ratios.append(goertzel(part, rate, f) / max(goertzel(part, rate, g), 1e-12))
    return max([min(a, b) for a, b in zip(ratios, ratios[1:])] or [0.0])


def record_output(s, name, seconds):
    """Starts recording the application's output on the JACK server for the
    seconds, into NAME.wav in the run folder: (recorder, path, port), or
    Nones after a failed check when the application has no output port."""
    listing = subprocess.run(["jack_lsp", "-p"], capture_output=True, text=True, timeout=30).stdout.splitlines()
    outputs = []
    for i, line in enumerate(listing):
        if i + 1 < len(listing) and "output" in listing[i + 1] and not line.startswith("system:") \
                and "physical" not in listing[i + 1]:
            outputs.append(line.strip())
    if not s.check(outputs, "the application has no output port on the JACK server: {}".format(listing)):
        return None, None, None
    recording = os.path.join(s.run_dir, name + ".wav")
    before = port_connections(outputs[0])
    recorder = start(["jack_rec", "-f", recording, "-d", str(seconds), "-b", "16", outputs[0]],
                     os.path.join(s.run_dir, name + "-jack_rec.out"))
    # The recording runs once the recorder is connected to the port.
    s.check(wait_for(lambda: port_connections(outputs[0]) - before, 30, recorder),
            "the recorder did not connect to the application's output {}".format(outputs[0]))
    return recorder, recording, outputs[0]


def port_connections(port):
    """The ports a JACK port is connected to."""
    listing = subprocess.run(["jack_lsp", "-c", port], capture_output=True, text=True, timeout=30).stdout
    return {line.strip() for line in listing.splitlines() if line[:1].isspace() and line.strip()}


def chord_heard(s, chord, pitches, name, what):
    """A click on the Chord button at the design point `chord`, with the
    application's output recorded: whether its notes are all heard."""
    if not s.check(chord, "{}: the paused bar shows no Chord button".format(what)):
        return False
    recorder, recording, port = record_output(s, name, 4)
    if recorder is None:
        return False
    landed = s.press(chord)
    s.landed_near(landed, chord, "Chord ({})".format(what))
    recorder.wait(timeout=30)
    ratios = chord_notes_heard(recording, pitches) if os.path.exists(recording) else None
    return s.check(ratios is not None and all(r > 4.0 for r in ratios),
                   "{}: the application's output ({}) does not carry the chord's notes {}: power over the "
                   "neighbouring semitones {}".format(what, port, pitches, ratios))


def chord_sounds(s, state):
    """Chord on the paused take: the application's output on the JACK
    server carries the tonic chord's notes."""
    chord = state.get("chord") or (tool_buttons(s, s.screen()) or [None])[0]
    return chord_heard(s, chord, CHORD_PITCHES, "chord", "the practice lesson")


def last_beat_sought(s):
    """The beat the last Back or Next moved the cursor to, as the game says."""
    found = re.findall(r"^(?:Back|Next): the cursor to beat (-?[0-9.]+)$", s.output(), re.M)
    return float(found[-1]) if found else None


def step_to(s, button, what):
    """A click on Back or Next; the beat the game says the cursor went to."""
    before = len(re.findall(r"^(?:Back|Next): the cursor to beat", s.output(), re.M))
    landed = s.press(button)
    s.landed_near(landed, button, what)
    wait_for(lambda: len(re.findall(r"^(?:Back|Next): the cursor to beat", s.output(), re.M)) > before, 30, s.app)
    return last_beat_sought(s)


def pause_on_the_last_note(s, state):
    """Play, then Pause inside the last note: the click comes when the game
    says its cursor reached the note, and the game's word on where the
    Pause came is judged; the take pauses there (Play shows, the cursor
    stands still, no result screen). Back before the last note and Next to
    it, then Play: after the count-in the last note is heard on the JACK
    server, and once the game says its cursor passed the note's end the
    game says its result screen came, and a screen shows it, with no digit
    and no screen of blank paper before it, its title light."""
    plays = s.count("play from")
    mark = s.mark()
    # The pointer stays on the button: Play, then Pause where it was.
    s.press(PLAY)
    if not s.check(s.wait_count("play from", plays + 1, 30), "Play did not start the take again"):
        return False
    # The beat playback starts from, count-in included: the last line's.
    start_beat = float(re.findall(r"^play from (-?[0-9.]+) vtime$", s.output(), re.M)[-1])
    # Pause as soon as the game says its cursor reached the last note
    # (beats 9 to 12), however far the audio is behind the clock.
    reached = s.wait_reached(mark, LAST_NOTE_BEAT, 60, interval=0.02)
    if not s.check(reached, "the cursor did not reach the last note at beat {} (played from beat {}; the game said "
                            "last: {})".format(LAST_NOTE_BEAT, start_beat, s.where(mark))):
        return False
    xdotool("click", 1)
    clicked = time.monotonic()
    paused = wait_for(lambda: PAUSE_AT.findall(s.since(mark)), 30, s.app)
    at = float(paused[0]) if paused else None
    if not s.check(at is not None and LAST_NOTE_BEAT <= at < LAST_NOTE_END,
                   "Pause clicked when the cursor reached the last note (at beat {:.2f}; the click {:.2f} s after "
                   "that) came at beat {}, not inside the last note (beats {} to {}; played from beat {})".format(
                       reached[1], clicked - reached[2], at, LAST_NOTE_BEAT, LAST_NOTE_END, start_beat)):
        return False
    colours = [ORANGE, GREEN, RED]  # Start over, Save score, Discard
    row = s.result_row(colours)
    corners = ((-65, -45), (65, -45), (-65, 45), (65, 45), (-40, -45))
    # The bar's paused layout (its tool row: Chord, Back, Next); the Play
    # button just clicked may still be drawn pressed, so its colour is not
    # read.
    checks = [s.check(wait_for(lambda: len(tool_buttons(s, s.screen())) == 3, 30, s.app),
                      "Pause inside the last note (at beat {}) did not pause the take: no paused bar".format(at))]
    # Past the end of the note and of the take, had it gone on: the game
    # says its cursor went nowhere, and the picture stands still.
    after_pause = s.mark()
    time.sleep(2.0)
    points = row_points(s, (100, 110, 1010, 600))
    first = s.screen()
    time.sleep(1.0)
    second = s.screen("last-note-paused")
    checks.append(s.check(not all(s.drawn(point, colour, corners, second) for point, colour in zip(row, colours)),
                          "Pause inside the last note (at beat {}) ended the take: the result screen "
                          "shows".format(at)))
    moved = POSITION_LINE.findall(s.since(after_pause))
    checks.append(s.check(changed(first, second, points) == 0 and len(tool_buttons(s, second)) == 3 and not moved,
                          "the take paused inside the last note (at beat {}) did not stand still: the game "
                          "said {}".format(at, moved)))
    checks.append(s.check(s.count("play from") == plays + 1, "the take started again"))
    if not all(checks):
        return False

    # Back to before the last note, then Next lands on its start.
    buttons = tool_buttons(s, second)
    if not s.check(len(buttons) == 3, "the paused bar shows no Chord, Back and Next: {}".format(buttons)):
        return False
    _, back, forward = buttons
    beat = None
    for _ in range(4):
        beat = step_to(s, back, "Back")
        if beat is None or beat < LAST_NOTE_BEAT:
            break
    if not s.check(beat is not None and beat < LAST_NOTE_BEAT,
                   "Back did not bring the cursor before the last note (at beat {}; paused at beat {})".format(
                       beat, at)):
        return False
    beat = step_to(s, forward, "Next")
    if not s.check(beat == LAST_NOTE_BEAT, "Next did not bring the cursor to the last note's start at beat {} "
                                           "(at beat {}; paused at beat {})".format(LAST_NOTE_BEAT, beat, at)):
        return False

    # Play from there: the count-in, the last note, the end of the take.
    recorder, recording, port = record_output(s, "last-note", 8)
    if recorder is None:
        return False
    plays = s.count("play from")
    mark = s.mark()
    s.press(PLAY)
    if not s.check(s.wait_count("play from", plays + 1, 30), "Play at the last note did not start the take"):
        recorder.wait(timeout=30)
        return False
    start_beat = float(re.findall(r"^play from (-?[0-9.]+) vtime$", s.output(), re.M)[-1])
    checks = [s.check(start_beat < LAST_NOTE_BEAT, "Play at the last note counted nothing in (played from beat {}): "
                                                   "the take ended at once".format(start_beat))]
    # The screens are taken one after another until the result screen
    # shows; the first that shows it was taken no later than the time it
    # began. Screens of blank paper are kept, and counted once the game's
    # word on the note's end is known.
    seen_at = None
    blanks = []
    area = area_points(s, (0, 0, 1024, 640), step=8)
    deadline = time.monotonic() + 60
    while seen_at is None and time.monotonic() < deadline and s.app.poll() is None:
        taken = time.monotonic()
        screen = s.screen("last-note-results")
        if all(s.drawn(point, colour, corners, screen) for point, colour in zip(row, colours)):
            seen_at = taken
        elif blank_paper(screen, area):
            blanks.append(taken)
            s.keep(screen, "blank-paper-{}".format(len(blanks)))
    recorder.wait(timeout=30)
    # When the game's position passed the last note's end: the clock of
    # its line, less the beats it had gone beyond.
    ends = CURSOR_PASSES_END.findall(s.since(mark))
    note_end = None
    if ends:
        end, beat, clock = (float(v) for v in ends[0])
        note_end = clock - (beat - end) / BEATS_PER_SECOND
    heard = note_heard(recording, LAST_NOTE_PITCH) if os.path.exists(recording) else None
    checks.append(s.check(heard is not None and heard > 4.0,
                          "the last note (note {}) is not heard on the application's output ({}) when played from "
                          "its start: its power over the neighbouring semitones {}".format(LAST_NOTE_PITCH, port,
                                                                                         heard)))
    checks.append(s.check(note_end is not None, "played from beat {}, the game never said its cursor passed the last "
                                                "note's end (it said last: {})".format(start_beat, s.where(mark))))
    # The game's word on when its result screen came: once its cursor had
    # passed the last note's end, when the take's end was taken (whatever
    # the time a busy machine took for it), and a screen then showed it.
    came = RESULT_SCREEN.findall(s.since(mark))
    came = float(came[0]) if came else None
    passed = float(ends[0][2]) if ends else None
    checks.append(s.check(came is not None and passed is not None and came >= passed and seen_at is not None,
                          "the result screen did not come once the game's cursor passed the last note's end (played "
                          "from beat {}; the game showed it at clock {}, its cursor passed the end at clock {}; a "
                          "screen {} it)".format(start_beat, came, passed,
                                                 "showed" if seen_at is not None else "never showed")))
    if came is not None and note_end is not None:
        print("session: the result screen came {:.2f} s after the last note's end{}".format(
            came - note_end, "" if seen_at is None else ", and a screen showed it {:.2f} s after".format(
                seen_at - note_end)), flush=True)
    blank = len([taken for taken in blanks if note_end is not None and taken > note_end])
    checks.append(s.check(blank == 0, "{} screens of blank paper between the take's end and its result "
                                      "screen".format(blank)))
    if seen_at is None:
        return False
    message = area_points(s, MESSAGE_AREA, step=2)
    light = sum(1 for p in message if screen.pixel(*p) is not None and min(screen.pixel(*p)) >= 200)
    checks.append(s.check(red_digits(screen, message) == 0, "a count-in digit shows on the result screen"))
    checks.append(s.check(light >= 20, "the result screen's title is not drawn light on its background "
                                       "({} light points)".format(light)))
    return all(checks)


def count_in_end(s, mark):
    """The clock at which the game says, after the mark, that its count-in
    ended (the music came in, or its cursor reached a note, whichever it
    said first); None while it has said neither."""
    ends = [float(clock) for _, clock in MUSIC_IN.findall(s.since(mark))] + [n[2] for n in s.reached(mark)]
    return min(ends) if ends else None


def digit_spans(text):
    """The count-in digits the game's lines in the text say it showed, in
    order: [digit, the clock it was said to be on screen at (None while it
    was not), the clock it was said to go at (None while it shows)]."""
    lines = sorted([(float(c), 0, int(d)) for d, _, c in COUNT_IN_GOES.findall(text)] +
                   [(float(c), 1, int(d)) for d, _, c in COUNT_IN_DIGIT.findall(text)] +
                   [(float(c), 2, int(d)) for d, _, c in COUNT_IN_ON_SCREEN.findall(text)])
    spans = []
    for clock, kind, digit in lines:
        if kind == 1:
            spans.append([digit, None, None])
        elif spans and spans[-1][0] == digit and spans[-1][2] is None:
            spans[-1][1 if kind == 2 else 2] = clock
    return spans


# A screen whose digit the game's lines cannot tell yet.
UNSETTLED = "unsettled"


def digit_throughout(text, start, end):
    """The count-in digit a screen taken from start to end (steady clock)
    showed for the whole of its taking, by the game's lines in the text:
    said to be on screen at least FRAME_MARGIN before the screen began, and
    not said to go before it ended (a line of the game's with a clock at or
    after the end tells that none was). None when no digit showed
    throughout; UNSETTLED while the lines do not tell yet."""
    clocks = [float(c) for c in CLOCK_LINE.findall(text)]
    latest = max(clocks) if clocks else None
    told = latest is not None and latest >= end
    before = [span for span in digit_spans(text) if span[1] is not None and span[1] + FRAME_MARGIN <= start]
    if not before:
        return None if told else UNSETTLED
    digit, _, gone = before[-1]
    if gone is not None:
        return digit if end <= gone else None
    return digit if told else UNSETTLED


def count_in_screens(s, mark, name, judge, seconds=120):
    """Screens of a count-in started by a Play (the mark), one for each
    digit the game says is on screen, taken FRAME_MARGIN after it said so
    (the log is read every 20 ms meanwhile: screens taken back to back
    would take the time the game needs for its frames on a busy machine);
    each judged by the game's lines (digit_throughout): judge(screen,
    digit) is called for each screen taken wholly while a count-in digit
    showed, in order, until it answers true. Until the game says its
    count-in ended. (screens taken while the count-in lasted, screens
    judged)."""
    pending = []
    counts = {"taken": 0, "judged": 0, "enough": False}

    def settle(final=False):
        text = s.since(mark)
        while pending and not counts["enough"]:
            screen, start, end = pending[0]
            digit = digit_throughout(text, start, end)
            if digit == UNSETTLED and not final:
                return
            pending.pop(0)
            if digit not in (None, UNSETTLED):
                counts["judged"] += 1
                counts["enough"] = bool(judge(screen, digit))

    captured = set()
    limit = time.monotonic() + seconds
    while time.monotonic() < limit and s.app.poll() is None and not counts["enough"]:
        if count_in_end(s, mark) is not None:
            break
        due = [span for span in digit_spans(s.since(mark)) if span[1] is not None and span[2] is None and
               span[1] not in captured]
        if not due:
            time.sleep(0.02)
            continue
        shown = due[-1][1]
        captured.add(shown)
        time.sleep(max(0.0, shown + FRAME_MARGIN - time.monotonic()))
        start = time.monotonic()
        screen = s.region(name)
        end = time.monotonic()
        ended = count_in_end(s, mark)
        if ended is not None and ended <= end:
            break
        counts["taken"] += 1
        pending.append((screen, start, end))
        settle()
    # The last screens once the game's lines tell (its lines after the
    # count-in come every note).
    if pending and not counts["enough"]:
        last = pending[-1][2]
        wait_for(lambda: any(float(c) >= last for c in CLOCK_LINE.findall(s.since(mark))), 30, s.app)
    settle(final=True)
    return counts["taken"], counts["judged"]


def first_digit_screen(s, name, mark):
    """The first screen after Play taken wholly while the game showed a
    count-in digit (count_in_screens), and whether it shows the digit's red
    in the top bar: (screen, digit, lit); (None, None, None) when no screen
    was taken wholly while a digit showed. And how many screens were taken
    during the count-in."""
    points = area_points(s, MESSAGE_AREA, step=2)
    found = []

    def judge(screen, digit):
        found.append((screen, digit, red_digits(screen, points) >= 10))
        return True
    taken, _ = count_in_screens(s, mark, name, judge)
    return (found[0] if found else (None, None, None)), taken


def tempo_now(s):
    """The tempo the game last said its tempo slider set; the lessons'
    forced TEMPO when it said none in this launch."""
    said = TEMPO_SET.findall(s.output())
    return int(said[-1]) if said else TEMPO


def tempo_thumb(bpm):
    """The design x of the tempo slider's thumb at the tempo."""
    return TEMPO_TRACK_START + (bpm - 30) / BPM_PER_POINT


def set_tempo(s, bpm):
    """Drags the stopped tool row's tempo slider to about `bpm`: pressed on
    its thumb where the tempo the game said last puts it, moved to where
    the slider's scale puts `bpm`, and once more by what the game says it
    set there is off. The tempo the game says it set last; None when it
    said none."""
    def said_after(count):
        if not wait_for(lambda: len(TEMPO_SET.findall(s.output())) > count, 30, s.app):
            return None
        return int(TEMPO_SET.findall(s.output())[-1])

    def point(x):
        return [int(round(v)) for v in s.to_screen((x, TOOL_ROW_Y), content)]
    content = s.geometry()
    count = len(TEMPO_SET.findall(s.output()))
    xdotool("mousemove", *point(tempo_thumb(tempo_now(s))))
    time.sleep(0.2)
    xdotool("mousedown", 1)
    try:
        x = tempo_thumb(bpm)
        xdotool("mousemove", *point(x))
        now = said_after(count)
        if now is not None and abs(now - bpm) > 3:
            count = len(TEMPO_SET.findall(s.output()))
            xdotool("mousemove", *point(x - (now - bpm) / BPM_PER_POINT))
            now = said_after(count)
    finally:
        time.sleep(0.2)
        xdotool("mouseup", 1)
    return now


def slow_down(s, bpm, what):
    """The take's tempo set slower, to about `bpm`, with the tool row's
    slider; true when the game says it set it (within 10 BPM)."""
    now = set_tempo(s, bpm)
    print("session: {}: the tempo slider set {} BPM (asked for {})".format(what, now, bpm), flush=True)
    return s.check(now is not None and abs(now - bpm) <= 10,
                   "{}: the tempo slider did not set about {} BPM (the game said {})".format(what, bpm, now))


def red_centre(s, screen):
    """The centre of the count-in's red in the top bar, in screen points."""
    red = [p for p in area_points(s, MESSAGE_AREA, step=2) if red_digits(screen, [p])]
    if not red:
        return None
    return (sum(p[0] for p in red) / len(red), sum(p[1] for p in red) / len(red))


# A point of the score, right of the options panel open or not, above the
# control bar: a click there reaches no control.
ON_THE_SCORE = (600, 300)


def taps_on_the_score(s, state):
    """On the practice take's result screen a click on the score starts
    nothing: the game says the tap takes no action, no take starts, and the
    result row stays drawn. Start over, then a click on the score plays the
    take stopped at its start; once the music has come in a click pauses it
    before its end, and another plays it on to its result screen."""
    colours = [ORANGE, GREEN, RED]
    corners = ((-65, -45), (65, -45), (-65, 45), (65, 45), (-40, -45))
    row = s.result_row(colours)
    if not s.check(s.result_screen(colours, 30), "the practice take's result screen is not shown for a click on "
                                                 "its score"):
        return False
    plays = s.count("play from")
    mark = s.mark()
    landed = s.press(ON_THE_SCORE)
    s.landed_near(landed, ON_THE_SCORE, "a click on the result screen's score")
    answered = wait_for(lambda: TAP_REFUSED in s.since(mark) or "play from" in s.since(mark), 30, s.app)
    # The game's word came with the release: a screen from then on shows
    # what the click left.
    screen = s.screen("tap-on-results")
    started = s.count("play from") - plays
    checks = [s.check(answered and TAP_REFUSED in s.since(mark) and started == 0,
                      "a click on the score of the practice take's result screen {}".format(
                          "started a take: its result was dropped" if started else
                          "was not refused (the game said: {})".format(s.where(mark)))),
              s.check(all(s.drawn(point, colour, corners, screen) for point, colour in zip(row, colours)),
                      "the result row is not drawn after a click on the result screen's score")]
    if not all(checks):
        return False

    # Start over: the take stopped at its start; a click on the score plays.
    landed = s.press(row[0])
    s.landed_near(landed, row[0], "Start over before the clicks on the score")
    if not s.check(s.wait_drawn(PLAY, GREEN, 30), "Start over did not bring back Play"):
        return False
    settled(s)
    bpm = tempo_now(s)
    plays = s.count("play from")
    mark = s.mark()
    landed = s.press(ON_THE_SCORE)
    s.landed_near(landed, ON_THE_SCORE, "a click on the score after Start over")
    if not s.check(s.wait_count("play from", plays + 1, 30), "a click on the score after Start over did not play "
                                                             "(the game said last: {})".format(s.where(mark))):
        return False
    # Once the music has come in (the game says its cursor reached a note),
    # a click where the pointer stands pauses the take.
    if not s.check(s.wait_reached(mark, seconds=60, interval=0.02),
                   "after a click on the score the cursor reached no note (the game said last: {})".format(
                       s.where(mark))):
        return False
    xdotool("click", 1)
    paused = wait_for(lambda: PAUSE_AT.findall(s.since(mark)), 30, s.app)
    at = float(paused[0]) if paused else None
    if not s.check(at is not None and at < LAST_NOTE_END,
                   "a click on the score during the take did not pause it before its end (at beat {}; the game said "
                   "last: {})".format(at, s.where(mark))):
        return False
    xdotool("click", 1)
    checks = [s.check(s.wait_count("play from", plays + 2, 30), "a click on the score of the take paused at beat {} "
                                                                "did not play it on".format(at))]
    checks.append(s.check(s.result_screen(colours, 30 + TAKE_BEATS * 60.0 / bpm),
                          "the take played on with a click did not reach its result screen"))
    return all(checks)


def new_take_from_the_result_screen(s, state):
    """On the practice take's result screen, Options then Play; later, on
    the next take's, Start over then Play. The first frames of the two
    count-ins (their first digit) show the score alike: the lesson's title
    and first staves with the Options button where they are, the digit at
    the same place in the top bar. A digit's screen is one taken wholly
    while the game said the digit showed; when none could be taken (a
    digit shows for a beat, which a busy machine may take for one screen),
    the take is played to its result screen and the same way taken again,
    slower (SLOWER_TEMPI). Ends on the second take's result screen."""
    colours = [ORANGE, GREEN, RED]
    open_options = ((0, 0), (4, 0), (0, 10), (4, 10))
    left, top, right, bottom = MESSAGE_AREA
    shots = {}
    for way in ("Options", "Start over"):
        button = OPTIONS if way == "Options" else s.result_row(colours)[0]
        name = "first-digit-" + way.replace(" ", "-").lower()
        tried = []
        for attempt in range(len(SLOWER_TEMPI) + 1):
            landed = s.press(button)
            s.landed_near(landed, button, "{} on the result screen".format(way))
            if not s.check(s.wait_drawn(OPTIONS_OPEN, 213, 30, offsets=open_options),
                           "{} on the result screen did not open the options panel".format(way)):
                return False
            settled(s)  # the last points of the slide
            if attempt and not slow_down(s, SLOWER_TEMPI[attempt - 1], "the take after {}".format(way)):
                return False
            bpm = tempo_now(s)
            plays = s.count("play from")
            mark = s.mark()
            s.press(PLAY)
            if not s.check(s.wait_count("play from", plays + 1, 30), "Play after {} did not start a take".format(way)):
                return False
            (shot, digit, lit), taken = first_digit_screen(s, name, mark)
            tried.append("{} screens at {} BPM".format(taken, bpm))
            if shot is not None and not lit:
                s.keep(shot, name + "-unlit")
                s.check(False, "the take after {} at {} BPM shows no count-in digit in a screen taken wholly while "
                               "the game showed its digit {}".format(way, bpm, digit))
                return False
            if not s.check(s.result_screen(colours, 30 + TAKE_BEATS * 60.0 / bpm),
                           "the take after {} did not reach its result screen".format(way)):
                return False
            if shot is not None:
                shots[way] = shot
                break
            print("session: the take after {} at {} BPM: none of the {} screens taken during its count-in was taken "
                  "wholly while a digit showed; its count-in again, slower".format(way, bpm, taken), flush=True)
        if not s.check(way in shots, "no screen could be taken wholly while a count-in digit of the take after {} "
                                     "showed, in {} takes down to {} BPM ({})".format(
                                         way, len(tried), SLOWER_TEMPI[-1], ", ".join(tried))):
            return False
    # The title, the Options button and the first staves: the top of the
    # window but the top bar's middle, where the digits (1 or 2) differ.
    content = s.geometry()
    points = [s.to_screen((x, y), content) for x in range(0, 1024, 8) for y in range(0, 330, 8)
              if not (left <= x <= right and top <= y <= bottom)]
    differ = changed(shots["Start over"], shots["Options"], points)
    ours, theirs = red_centre(s, shots["Options"]), red_centre(s, shots["Start over"])
    return all([
        s.check(differ <= len(points) // 50, "a take started with Options and Play from the result screen does "
                                            "not show the top of the score as after Start over ({} of {} points "
                                            "differ)".format(differ, len(points))),
        s.check(ours is not None and theirs is not None and abs(ours[0] - theirs[0]) <= 15 and
                abs(ours[1] - theirs[1]) <= 15,
                "the count-in digit is not where Start over's take draws it ({} against {})".format(ours, theirs))])


def start_over_shows_no_title(s, state):
    """Start over after the practice take: the score shows again, with no
    title over it (the top bar's middle as at the lesson's start)."""
    start_over = s.result_row([ORANGE, GREEN, RED])[0]
    landed = s.press(start_over)
    s.landed_near(landed, start_over, "Start over")
    if not s.check(s.wait_drawn(PLAY, GREEN, 30), "Start over did not bring back Play"):
        return False
    open_options = ((0, 0), (4, 0), (0, 10), (4, 10))
    s.check(s.wait_drawn(OPTIONS_OPEN, 213, 30, offsets=open_options), "the options panel did not open again")
    screen = settled(s, "start-over")
    points = area_points(s, MESSAGE_AREA, step=2)
    reference = state.get("message")
    differ = changed(reference, screen, points) if reference else -1
    return s.check(differ == 0, "after Start over the top of the score is not as at the lesson's start "
                                "({} of {} points differ): a title or digit is drawn over it".format(differ,
                                                                                                   len(points)))


def controls_of_a_practice_take(s):
    """Step 5: the practice lesson's controls, tried as a new player would,
    in one launch: Options during the take, Back and Next while paused,
    Chord, Pause on the last note, a new take from the result screen,
    Start over."""
    exits = s.count("EXIT GAME")
    if not s.check(s.launch("practice") and s.game_shows(), "the practice game did not show"):
        return False
    # The options panel opens by itself; the top of the score as it is then.
    open_options = ((0, 0), (4, 0), (0, 10), (4, 10))
    s.check(s.wait_drawn(OPTIONS_OPEN, 213, 30, offsets=open_options), "the options panel did not open by itself")
    state = {"message": settled(s, "practice-start")}
    ok = True
    for scenario in (options_during_a_practice_take, back_and_next_while_paused, chord_sounds,
                     pause_on_the_last_note, taps_on_the_score, new_take_from_the_result_screen,
                     start_over_shows_no_title):
        began = time.monotonic()
        ok = scenario(s, state)
        print("session-e2e:   {} {} in {:.0f} s".format(scenario.__name__, "done" if ok else "failed",
                                                       time.monotonic() - began))
        if not ok:
            # The session goes back to the page from wherever the game stands.
            return False
    landed = s.press(EXIT)
    s.landed_near(landed, EXIT, "Exit after the practice take")
    return s.check(s.wait_count("EXIT GAME", exits + 1, 30) and wait_for(s.page_shows, 30, s.app),
                   "Exit did not leave the practice game")



def ruler_leaves_on_escape(s):
    """Step 6: the ruler, left with Escape."""
    if not s.check(s.launch("ruler"), "the ruler did not launch"):
        return False
    s.check(wait_for(lambda: not s.page_shows(), 30, s.app), "the ruler did not show over the page")
    xdotool("key", "Escape")
    return s.check(wait_for(s.page_shows, 30, s.app), "Escape did not leave the ruler")


def score_moves(s, seconds=10):
    """Whether the score's picture changes within the time, as the cursor
    moving over it makes it (after the count-in): rows across the score
    compared between screens half a second apart."""
    content = s.geometry()
    rows = [s.to_screen((0, y), content)[1] for y in range(160, 620, 23)]
    left, right = s.to_screen((120, 0), content)[0], s.to_screen((900, 0), content)[0]
    before = s.screen()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        time.sleep(0.5)
        now = s.screen()
        changed = sum(before.pixel(x, y) != now.pixel(x, y) for y in rows for x in range(int(left), int(right), 2))
        if changed >= 4:
            return True
        before = now
    return False


def undimmed_buttons(s, colours, before, after):
    """The result row's buttons (design centres) not drawn dimmed in the
    screen `after` (each darker, nearer the background, than in `before`)."""
    corners = ((-65, -45), (65, -45), (-65, 45), (65, 45), (-40, -45))
    content = s.geometry()
    bright = []
    for point in s.result_row(colours):
        spots = [s.to_screen((point[0] + dx, point[1] + dy), content) for dx, dy in corners]
        was = sum(sum(before.pixel(*p) or (0, 0, 0)) for p in spots)
        now = sum(sum(after.pixel(*p) or (0, 0, 0)) for p in spots)
        if now > was - 20 * 3 * len(spots):
            bright.append(point)
    return bright


def save_then(s, colours, other, what):
    """Save score on the result screen of an assessed take (its recording
    held in flight by the tests' build of the application), then at once
    the button `other`: the result row is shown inactive (dimmed) meanwhile,
    that click does nothing, and the take is posted once, after which the
    site's home page shows. True when all of it held."""
    posts = len(s.posts())
    exits = s.count("EXIT GAME")
    plays = s.count("play from")
    saves = s.count("Saving recording to file")
    sends = s.count(SENDING_TAKE)
    content = s.geometry()
    before = s.screen()
    s.click(*s.to_screen(s.result_row(colours)[1], content))
    if not s.check(s.wait_count("Saving recording to file", saves + 1, 30), "Save score did not start saving the take"):
        return False
    # The press comes at once, while the take is held (4 s).
    touches = len(s.touches())
    pressed = s.mark()
    s.click(*s.to_screen(other, content))
    landed = wait_for(lambda: s.touches()[touches:], 30, s.app)
    s.landed_near(landed[0] if landed else None, other, what + " while the take is saved")
    # Dimmed while the take is held, before it is posted: a screen taken
    # once it was posted cannot judge, and says so.
    bright = []

    def dimmed_or_posted():
        screen = s.screen("saving")
        bright[:] = [undimmed_buttons(s, colours, before, screen) if len(s.posts()) == posts else None]
        return not bright[0]
    wait_for(dimmed_or_posted, 30, s.app)
    s.check(bright[0] is not None, "no screen was taken while the take was saved (it was posted first): whether the "
                                   "result row shows inactive cannot be judged")
    s.check(not bright[0], "the result row is not shown inactive (dimmed) while the take is saved: not dimmed at "
                           "{}".format(bright[0]))
    # The press does nothing: the game took it while the take was being
    # saved (its line between the one saving the take and the one sending
    # it, however long a busy machine took for either), and nothing acted
    # on it: no exit, no take, no submission called off. A press the game
    # took only once the take had gone cannot judge that, and says so.
    s.check(wait_for(lambda: s.count(SENDING_TAKE) > sends, 60, s.app), "the saved take was not sent")
    after = s.since(pressed)
    touch, send = after.find("TOUCH DOWN LOCATION"), after.find(SENDING_TAKE)
    s.check(0 <= touch < send, "{} was not taken by the game while the take was being saved (the game sent the take "
                               "{}): whether it acts then cannot be judged".format(
                                   what, "before the press" if send < touch else "and never took the press"))
    s.check(s.count("EXIT GAME") == exits and s.count("play from") == plays and "Submission cancelled" not in after,
            "{} acted while the take was being saved: {} exits, {} takes started, {}".format(
                what, s.count("EXIT GAME") - exits, s.count("play from") - plays,
                "the submission called off" if "Submission cancelled" in after else "the submission kept"))
    s.check(wait_for(lambda: len(s.posts()) > posts, 60, s.app), "the saved take was not posted")
    # Posted once: a second on, no other post has come.
    time.sleep(1)
    s.check(len(s.posts()) == posts + 1, "the saved take was posted {} times".format(len(s.posts()) - posts))
    return s.check(wait_for(lambda: s.page_shows() and s.content(1), 30, s.app),
                   "the home page did not show after the saved take was posted")


# The result row of an assessed take: Start over, Save score, Discard, Replay.
SAVED_TAKE_BUTTONS = [ORANGE, GREEN, RED, TEAL]


def assessed_take_to_its_result_screen(s):
    """An assessed take whose results go only by Save score, launched and
    played to its result screen (SAVED_TAKE_BUTTONS). True when it showed."""
    plays = s.count("play from")
    if not s.check(s.launch("assessed-save") and s.wait_count("play from", plays + 1, 60),
                   "the assessed take did not start"):
        return False
    return s.check(s.result_screen(SAVED_TAKE_BUTTONS, 150), "the assessed take's result screen did not show")


def saved_take_then(s, button, what):
    """An assessed take held in flight when saved: played to its result
    screen, then save_then with the result row's button at `button`."""
    if not assessed_take_to_its_result_screen(s):
        return False
    return save_then(s, SAVED_TAKE_BUTTONS, s.result_row(SAVED_TAKE_BUTTONS)[button], what)


def save_then_discard(s):
    """Step 7: Save score, then at once Discard, then the next lesson:
    nothing of the saved take is posted during it, and it plays to its end
    (its own results posted at its end)."""
    if not saved_take_then(s, 2, "Discard"):
        return False
    posts = len(s.posts())
    saves = s.count("Saving recording to file")
    if not s.check(s.launch("assessed"), "the next lesson did not launch"):
        return False
    posted = wait_for(lambda: len(s.posts()) > posts, 150, s.app)
    # Its own post comes after its own take ended and was saved; a stale one
    # would come before.
    saved = s.count("Saving recording to file")
    s.check(posted and saved == saves + 1,
            "the next lesson did not play to its end: {} posts, {} takes saved".format(len(s.posts()) - posts,
                                                                                      saved - saves))
    # Posted once: a second on, no other post has come.
    time.sleep(1)
    s.check(len(s.posts()) == posts + 1, "{} posts during the next lesson".format(len(s.posts()) - posts))
    return s.check(wait_for(lambda: s.page_shows() and s.content(1), 30, s.app),
                   "the home page did not show after the next lesson was posted")


def save_then_start_over(s):
    """Step 8: Save score, then at once Start over; the same lesson
    launched again: its cursor moves, and no stale post ends the take (its
    result screen shows, then Discard leaves)."""
    if not saved_take_then(s, 0, "Start over"):
        return False
    colours = SAVED_TAKE_BUTTONS
    posts = len(s.posts())
    exits = s.count("EXIT GAME")
    plays = s.count("play from")
    mark = s.mark()
    if not s.check(s.launch("assessed-save") and s.wait_count("play from", plays + 1, 60),
                   "the lesson launched again did not start its take"):
        return False
    # The game says its cursor reached a note, and the score's picture moves.
    s.check(s.wait_reached(mark) and score_moves(s), "the new attempt's cursor does not move (the game said last: "
                                                     "{})".format(s.where(mark)))
    shown = s.result_screen(colours, 150)
    s.check(shown, "the new attempt did not reach its result screen")
    s.check(len(s.posts()) == posts, "{} posts ended the new attempt".format(len(s.posts()) - posts))
    if not shown:
        return False
    landed = s.press(s.result_row(colours)[2])
    s.landed_near(landed, s.result_row(colours)[2], "Discard")
    return s.check(s.wait_count("EXIT GAME", exits + 1, 30) and wait_for(s.page_shows, 30, s.app),
                   "Discard did not leave the game")


# Keys a player may press during a game: Space and Return press the page's
# focused launch button, Down scrolls the page.
PLAYER_KEYS = ("space", "Return", "Down")


def game_starts(s):
    """The game-start reports the site has received."""
    return [r for r in requests(s.site_log) if r["path"].endswith("/ajax/timetrack.php")
            and r["query"].get("action") == "gameSceneStarts"]


def page_scrolls(s):
    """Where the home page reported itself scrolled to, in order."""
    return [float(r["form"]["y"]) for r in requests(s.site_log) if r["form"].get("session") == "scroll"]


def launch_reported(s, name):
    """A launch from the page whose game start the site has received (so
    that a mark taken then counts only what comes later)."""
    starts = len(game_starts(s))
    return s.launch(name) and wait_for(lambda: len(game_starts(s)) > starts, 60, s.app)


def scrolls_settle(s, quiet=1.0, seconds=10):
    """Waits until the page has reported no scroll for `quiet` seconds."""
    deadline = time.monotonic() + seconds
    count = len(page_scrolls(s))
    still_since = time.monotonic()
    while time.monotonic() < deadline and time.monotonic() - still_since < quiet:
        time.sleep(0.1)
        now = len(page_scrolls(s))
        if now != count:
            count, still_since = now, time.monotonic()


def keys_mark(s):
    """What keys reaching the page would change: launches, the site's game
    starts, the page's scroll reports, posts."""
    return {"launches": s.count("LAUNCHING"), "starts": len(game_starts(s)), "scrolls": len(page_scrolls(s)),
            "posts": len(s.posts())}


def press_keys(keys=PLAYER_KEYS):
    for key in keys:
        xdotool("key", key)
        time.sleep(0.3)


def reached_no_page(s, mark, what, posts=0):
    """Since the mark: no launch (the application's log and the site's game
    starts), no scroll of the page, and `posts` posts."""
    time.sleep(1.5)
    launches = s.count("LAUNCHING") - mark["launches"]
    starts = len(game_starts(s)) - mark["starts"]
    scrolled = page_scrolls(s)[mark["scrolls"]:]
    posted = len(s.posts()) - mark["posts"]
    return s.check(launches == 0 and starts == 0 and not scrolled and posted == posts,
                   "keys {} reached the page: {} launches, {} game starts on the site, the page scrolled to {}, {} "
                   "posts".format(what, launches, starts, scrolled, posted))


def keys_over_a_practice_take(s):
    """Step 9: Space, Return and Down during a practice take launched from
    the page and on its result screen; Discard, then Down over the page."""
    exits = s.count("EXIT GAME")
    if not s.check(launch_reported(s, "practice") and s.wait_drawn(EXIT, RED, 90), "the practice game did not show"):
        return False
    mark = keys_mark(s)
    plays = s.count("play from")
    output = s.mark()
    landed = s.press(PLAY)
    s.landed_near(landed, PLAY, "Play")
    if not s.check(s.wait_count("play from", plays + 1, 30), "Play did not start the practice take"):
        return False
    press_keys()
    # The keys came during the take: the game had not yet said that its
    # cursor passed the last note's end.
    s.check(not CURSOR_PASSES_END.findall(s.since(output)),
            "the keys came after the practice take's last note (the game said last: {})".format(s.where(output)))
    reached_no_page(s, mark, "during a practice take")
    colours = [ORANGE, GREEN, RED]  # Start over, Save score, Discard
    if not s.check(s.result_screen(colours, 60) and s.count("play from") == plays + 1 and
                   s.count("EXIT GAME") == exits, "the practice take did not go on to its result screen after the "
                                                  "keys"):
        return False
    press_keys()
    reached_no_page(s, mark, "on a practice take's result screen")
    s.check(s.result_screen(colours, 30) and s.count("EXIT GAME") == exits,
            "the result screen did not stay after the keys")
    discard = s.result_row(colours)[2]
    landed = s.press(discard)
    s.landed_near(landed, discard, "Discard")
    if not s.check(s.wait_count("EXIT GAME", exits + 1, 30) and wait_for(s.page_shows, 30, s.app),
                   "Discard did not leave the practice game"):
        return False
    s.check(not page_scrolls(s)[mark["scrolls"]:], "the page is not where it was after the game: scrolled to {}".format(
        page_scrolls(s)[mark["scrolls"]:]))
    # The page has the keyboard again: Down scrolls it, Home brings it back
    # (each once the scroll before it has come to rest).
    xdotool("key", "Down")
    s.check(wait_for(lambda: page_scrolls(s)[mark["scrolls"]:] and page_scrolls(s)[-1] > 0, 30, s.app),
            "Down over the page after the game did not scroll it: the page has no keyboard")
    scrolls_settle(s)
    before = len(page_scrolls(s))
    xdotool("key", "Home")
    return s.check(wait_for(lambda: 0 in page_scrolls(s)[before:], 30, s.app),
                   "Home did not scroll the page back to its top: {}".format(page_scrolls(s)[before:]))


def keys_over_an_assessed_take(s):
    """Step 9: Space, Return and Down on the tap screen of an assessed
    launch and on its result screen; then Save score and at once Space."""
    plays = s.count("play from")
    if not s.check(launch_reported(s, "assessed-tap") and wait_for(lambda: not s.page_shows(), 60, s.app),
                   "the assessed lesson did not show"):
        return False
    mark = keys_mark(s)
    settled(s)  # the tap screen drawn and standing still
    press_keys()
    reached_no_page(s, mark, "on the tap screen")
    if not s.check(s.count("play from") == plays, "the keys started the take on the tap screen"):
        return False
    landed = s.press((512, 384))
    s.landed_near(landed, (512, 384), "the tap on the score")
    if not s.check(s.wait_count("play from", plays + 1, 30), "a tap on the score did not start the take"):
        return False
    colours = SAVED_TAKE_BUTTONS
    if not s.check(s.result_screen(colours, 150), "the assessed take's result screen did not show"):
        return False
    press_keys()
    reached_no_page(s, mark, "on an assessed take's result screen")
    s.check(s.result_screen(colours, 30), "the result screen did not stay after the keys")
    saves = s.count("Saving recording to file")
    s.click(*s.to_screen(s.result_row(colours)[1]))
    if not s.check(s.wait_count("Saving recording to file", saves + 1, 30), "Save score did not start saving the take"):
        return False
    xdotool("key", "space")
    posted = wait_for(lambda: s.posts()[mark["posts"]:], 60, s.app)
    form = posted[0]["form"] if posted else {}
    s.check(form.get("assessment") == "1" and form.get("songid") == "7001" and form.get("userid") == USER and
            form.get("format") == "opus", "Save score then Space did not post the take: {}".format(
                {k: v[:40] for k, v in form.items()}))
    s.check(wait_for(lambda: s.page_shows() and s.content(1), 30, s.app),
            "the home page did not show after the take was posted")
    time.sleep(2)
    return reached_no_page(s, mark, "after Save score", posts=1)


def main():
    run_dir, vlone = sys.argv[1], sys.argv[2]
    os.makedirs(run_dir, exist_ok=True)
    failures = Failures("session-e2e")
    script = os.path.join(run_dir, "home.js")
    with open(script, "w", encoding="utf-8") as handle:
        handle.write(home_script())
    # Until step 7 the site answers posted results with its home page.
    site_script = os.path.join(run_dir, "site-script.json")
    with open(site_script, "w", encoding="utf-8") as handle:
        json.dump({"/result.php": {"redirect": "/vlone/home.php", "status": 303}}, handle)
    site = DemoSite(run_dir, [
        "--demo", "--home-script", script, "--script", site_script,
        "--serve", "media/session/study.xml=" + os.path.join(LESSON, "guitar.musicxml"),
        "--serve", "media/session/study1.png=" + os.path.join(LESSON, "pages", "guitar1.png"),
        "--serve", "media/session/study2.png=" + os.path.join(LESSON, "pages", "guitar2.png")])
    root, site_log = site.root, site.log
    app_log = os.path.join(run_dir, "app.log")
    logs = [site_log, app_log]
    app = None
    started = time.monotonic()
    try:
        # The tests' build of the application (VLOne_test_switches) holds
        # each submission with a recording for 4 s once the take is saved,
        # so that steps 7 and 8 click while it is in flight.
        env = dict(os.environ, VLONE_LESSON_SITE_ROOT=root, VLONE_PREVIEW_SITE_ROOT=root,
                   VLONE_MEDIA_SERVER_ROOT=root, VLONE_DOWNLOAD_SERVICE_ROOT=root,
                   VLONE_TEST_SUBMISSION_DELAY_MS=str(int(SUBMISSION_HOLD * 1000)))
        # The screen before the application: what its window covers.
        empty = Screen(os.path.join(run_dir, "empty.xwd"))
        app = start([vlone], app_log, env)
        s = Session(run_dir, app, app_log, site_log, failures)
        began = time.monotonic()
        ok = start_up_shows_no_blank(s, empty)
        print("session-e2e: start-up {} in {:.0f} s".format("done" if ok else "failed", time.monotonic() - began))
        if not failures.check(s.content(120), "the home page did not report the window's content"):
            return failures.finish(logs)
        steps = [("menus", menu_opens_and_touches_nothing), ("resizing", resized_game_with_a_loop),
                 ("assessed after a loop", assessed_take_after_the_loop), ("result screen", result_screen_buttons),
                 ("replay left for the result screen", replay_left_for_the_result_screen),
                 ("save then discard", save_then_discard), ("save then start over", save_then_start_over),
                 ("keys over a practice take", keys_over_a_practice_take),
                 ("keys over an assessed take", keys_over_an_assessed_take),
                 ("practice take's controls", controls_of_a_practice_take),
                 ("tonic chords of the demo lessons", tonic_chords_of_the_demo_lessons),
                 ("a launch while another loads", lambda s: a_launch_while_another_loads(s, site_script)),
                 ("ruler", ruler_leaves_on_escape), ("countdown take", lambda s: countdown_take(s, site_script)),
                 ("site down at save", lambda s: site_down_at_save(s, site)),
                 ("assessed post meets the site down", lambda s: assessed_post_meets_the_site_down(s, site)),
                 ("silent site at save", lambda s: silent_site_at_save(s, site)),
                 ("hung post left with the mouse", lambda s: hung_post_left_with_the_mouse(s, site_script)),
                 ("refused take, then a page failing twice",
                  lambda s: refused_take_then_a_page_failing_twice(s, site, site_script)),
                 ("quit with a take held", lambda s: quit_with_a_take_held(s, site)),
                 ("quit with Ctrl+Q", lambda s: quit_with_ctrl_q(s, os.environ.get("XDG_CACHE_HOME", "")))]
        for name, step in steps:
            began = time.monotonic()
            try:
                ok = step(s)
            except Exception as error:  # a fault of the test's own: recorded, and the logs still printed
                ok = failures.check(False, "step {} stopped: {!r}".format(name, error))
            print("session-e2e: {} {} in {:.0f} s".format(name, "done" if ok else "failed", time.monotonic() - began))
            # A step that failed may leave a game on screen: the custom URL,
            # handed over by a second start, takes the window back to the
            # page, and the next step starts from there.
            if not ok and not s.recover(vlone, env):
                break
    finally:
        if app:
            stop(app)
        site.resume()
        site.stop()
        print("session-e2e: {:.0f} s in all".format(time.monotonic() - started))
    return failures.finish(logs)


if __name__ == "__main__":
    sys.exit(main())
