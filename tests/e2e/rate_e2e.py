#!/usr/bin/env python3
"""The application's sound at the audio server's rate, its word in the
window when there is no sound, and the sound server's life while it runs
(run by rate-e2e.sh, inside under-desktop.sh with a keyring). One start of
the application on the demo site, whose home page has the session test's
panel of launch buttons (a practice lesson started by a 3-second countdown
and an assessed one started by a 2-second countdown among them) and the
tuner, and one JACK server name, whose server the test starts, stops and
starts again (tests/support/jack-dummy.sh).

1. No sound server at all (JACK pointed at a server that is not running):
   the practice lesson, the tuner and the demo page's own Practise (whose
   line then says there was no sound) each show the screen that says
   there is no sound, in the window (its blue and its Exit's red where the
   page was; the output has its words, with the audio system's answer), the
   lesson standing nowhere (no take played, no game start reported to the
   site); Exit, clicked, brings the page back.
2. A JACK server at 48000 Hz started meanwhile, and restarted before any
   launch opened a stream on it: the next launch opens the stream at 48000
   Hz, converted (the output says so); the countdown starts the take, the
   music comes in and the cursor moves from note to note; the music reaches
   the server (recorded there with jack_rec, it is not silence); the custom
   URL takes the window back to the page. The tuner then opens as the tuner,
   and its Exit leaves.
3. The server's life, in one order of stops and starts:
   - stopped while an assessed take plays: the game ends on the stream's
     loss and gives way to the screen that says the sound went, that the
     take is not sent, what the server said and what to check; Exit brings
     the page back, and the take is never posted;
   - five starts at 44100 and 48000 Hz in turn, with a launch after each
     (the first after the stop above, each later one after a stop): every
     launch opens the stream on the server that runs then, at its rate
     (44100 Hz without conversion), and its music moves the cursor;
   - a server without a capture port: the launch shows the screen that
     names the missing input;
   - a server stopped while the tuner listens: the tuner gives way to the
     screen that says the sound went, and Exit leaves;
   - a server that hangs (SIGSTOP) when a lesson is launched: the window
     shows the screen that waits for the sound server (how soon is
     measured and printed), with its Exit, and goes on drawing it (its
     count of seconds moves on the screen); the hung server killed and a new one started, Exit brings
     the page back, and the next launch plays;
   - a server stopped while the home page shows, a stream open on it (the
     tuner opened and left): Ctrl+Q ends the application by itself,
     cleanly, with nothing aborted;
   - the site answering the lesson's score 6 s late: the window says the
     lesson is being fetched (how soon is measured and printed), with its
     Exit; Exit brings the page back with nothing started (no game start
     at the site) and the page saying the lesson was left; launched again with a double
     click, the fetch's screen gives way to the lesson (one game, one
     start at the site, the second press refused, the page saying so);
   - a double click on the demo page's Practise while the server hangs:
     the waiting screen, and Exit on it brings the page back with no
     launch after it (the second press's call, held behind the first,
     is refused); the page says the lesson was left and the second press
     refused; the page pressed again later launches the lesson;
   - the application started again while the server hangs, a lesson
     launched, and Ctrl+Q while the waiting screen shows: it ends by
     itself, cleanly.

    rate_e2e.py RUN_DIR VLONE"""

import hashlib
import json
import os
import re
import signal
import subprocess
import sys
import time
import wave

import session_e2e
from e2e_support import Failures, PROJECT, requests, start, start_site, stop, wait_for, xdotool
from session_e2e import LESSON, RED, Session

JACK_DUMMY = os.path.join(PROJECT, "tests", "support", "jack-dummy.sh")
RATE = 48000
# The Exit button of the no-sound screen and of the tuner: the bottom right
# 100-point square.
SCREEN_EXIT = (974, 718)
STREAM_CONVERTED = "audio: the stream runs at {} Hz, converted to and from 44100 Hz".format(RATE)
NO_SOUND_LESSON = "No sound: The lesson cannot play: no sound device could be opened. The audio system answered: "
NO_SOUND_TUNER = "No sound: The tuner cannot listen: no sound device could be opened. The audio system answered: "
SOUND_LOST_TAKE = ("Sound lost: The lesson stopped: the sound went away while it played. Your take stopped part way "
                   "and is not sent. The audio system answered: ")
SOUND_LOST_TUNER = ("Sound lost: The tuner stopped: the sound went away while it listened. The audio system "
                    "answered: ")
NO_INPUT_LESSON = ("No sound: The lesson cannot listen to you: there is a sound output but no sound input. The "
                   "audio system answered: the JACK server has no capture port.")


def home_script():
    """The session test's panel of launch buttons (its practice lesson started
    by a 3-second countdown among them), with one more: the tuner."""
    script = session_e2e.home_script()
    for old, new in (("if (id === 'ruler') { bridge.LaunchMeter(); return; }",
                      "if (id === 'ruler') { bridge.LaunchMeter(); return; }\n"
                      "    if (id === 'tuner') { bridge.LaunchTuner(); return; }"),
                     ("concat(['ruler'])", "concat(['ruler', 'tuner'])")):
        if old not in script:
            raise SystemExit("rate-e2e: the session test's home script holds no {!r} any more".format(old))
        script = script.replace(old, new)
    return script


def press(s, name):
    """A click on the page's button; true once the page reported where it is
    and a screen shows it (the tuner prints no "LAUNCHING" line for
    Session.launch to wait on)."""
    content, report = s.geometry(), s.layout()
    if not content or not report or not wait_for(s.page_shows, 30, s.app):
        return False
    x, y = json.loads(report["places"])[name]
    s.click(content[0] + x, content[1] + y)
    return True


def game_starts(site_log):
    return [r for r in requests(site_log) if r["path"].endswith("/ajax/timetrack.php")
            and r["query"].get("action") == "gameSceneStarts"]


def no_sound_screen(s, name, words, failures):
    """Launches `name` with no sound: the no-sound screen with its words, and
    Exit back to the page; true when all held."""
    mark = s.mark()
    starts = len(game_starts(s.site_log))
    pressed = s.launch(name) if name != "tuner" else press(s, name)
    if not failures.check(pressed, "the {} button did not reach the application".format(name)):
        return False
    said = wait_for(lambda: words in s.since(mark), 60, s.app)
    failures.check(said, "no \"{}...\" line for the {} without sound".format(words[:40], name))
    shown = wait_for(lambda: not s.page_shows() and s.drawn(SCREEN_EXIT, RED), 30, s.app)
    failures.check(shown, "the {} without sound did not show the no-sound screen with its Exit".format(name))
    screen = s.screen("no-sound-" + name)
    x, y = s.to_screen((60, 384))
    blue = screen.pixel(x, y)
    failures.check(blue and blue[2] > blue[0] + 40, "the no-sound screen's background is not the game's blue "
                   "(at the left edge: {})".format(blue))
    answer = re.search(re.escape(words) + r"(.*?)\. Check that", s.since(mark))
    failures.check(answer and answer.group(1), "the screen does not say what the audio system answered")
    s.click(*s.to_screen(SCREEN_EXIT))
    back = wait_for(s.page_shows, 30, s.app)
    failures.check(back and "No sound screen: Exit was pressed" in s.since(mark),
                   "Exit on the no-sound screen of the {} did not bring the page back".format(name))
    failures.check("play from" not in s.since(mark) and len(game_starts(s.site_log)) == starts,
                   "the {} without sound played or reported a game start".format(name))
    return bool(said and shown and back)


class Servers:
    """The test's JACK dummy servers, one at a time under one name, each
    through the shared helper in a shell that stops it when it is stopped
    (by its process id)."""

    def __init__(self, run_dir, name):
        self.run_dir = run_dir
        self.name = name
        self.process = None
        self.logs = []

    def start(self, rate=RATE, options=""):
        """A server at the rate, with the dummy backend's further options;
        true once it answers."""
        self.stop()
        number = len(self.logs) + 1
        ready = os.path.join(self.run_dir, "jackd-{}.ready".format(number))
        log = os.path.join(self.run_dir, "jackd-{}.log".format(number))
        self.logs.append(log)
        script = ('. "$1" && jack_dummy_start "$2" "$3" "$4" "$5" || exit 1\n'
                  'trap "jack_dummy_stop; exit 0" TERM INT\n'
                  ': >"$6"\n'
                  'wait "$jack_dummy_pid"\n')
        self.process = start(["sh", "-c", script, "sh", JACK_DUMMY, self.name, log, str(rate), options, ready],
                             os.path.join(self.run_dir, "jack-dummy.out"))
        if not wait_for(lambda: os.path.exists(ready), 60, self.process):
            self.stop()
            return False
        return True

    def server_pid(self):
        """The process id of the running jackd (the helper shell's child)."""
        if not self.process:
            return None
        try:
            with open("/proc/{0}/task/{0}/children".format(self.process.pid), encoding="ascii") as handle:
                children = handle.read().split()
        except OSError:
            return None
        return int(children[0]) if children else None

    def hang(self):
        """The server stops answering (SIGSTOP); true when it was there."""
        pid = self.server_pid()
        if pid:
            os.kill(pid, signal.SIGSTOP)
        return bool(pid)

    def kill_hung(self):
        """The hung server killed (a stopped process takes no SIGTERM) and
        its helper stopped. A killed server keeps its place in JACK's
        registry of servers (eight places) until a server of its name starts
        again: the next server this test starts, or end_hung."""
        pid = self.server_pid()
        if pid:
            os.kill(pid, signal.SIGKILL)
        self.stop()

    def end_hung(self):
        """The hung server let go on and ended, its name taken out of the
        registry."""
        pid = self.server_pid()
        if pid:
            os.kill(pid, signal.SIGCONT)
        self.stop()

    def stop(self):
        """The server stopped, once it has ended."""
        if self.process:
            stop(self.process)
            self.process = None


def recorded_level(path):
    """The RMS level of a 16-bit WAV recording (0 when it is absent)."""
    try:
        with wave.open(path) as handle:
            frames = handle.readframes(handle.getnframes())
            width, channels = handle.getsampwidth(), handle.getnchannels()
    except (OSError, EOFError, wave.Error):
        return 0.0
    if width != 2 or not frames:
        return 0.0
    samples = [int.from_bytes(frames[i:i + 2], "little", signed=True) for i in range(0, len(frames), 2 * channels)]
    return (sum(v * v for v in samples) / len(samples)) ** 0.5 / 32768.0


def with_sound(s, run_dir, vlone, env, failures):
    """Step 2: the lesson at the server's rate, then the tuner."""
    mark = s.mark()
    if not failures.check(s.launch("practice-countdown"), "the practice button did not reach the application"):
        return False
    failures.check(wait_for(lambda: STREAM_CONVERTED in s.since(mark), 60, s.app),
                   "the output does not say \"{}\"".format(STREAM_CONVERTED))
    failures.check(NO_SOUND_LESSON not in s.since(mark), "the no-sound screen showed with a server running")
    if not failures.check(wait_for(lambda: "play from" in s.since(mark), 60, s.app),
                          "the countdown did not start the take at {} Hz".format(RATE)):
        return False
    recording = os.path.join(run_dir, "server.wav")
    recorder = subprocess.run(["jack_rec", "-f", recording, "-d", "3", "-b", "16", "VLOne:out_0"],
                              capture_output=True, text=True, timeout=60, env=env)
    failures.check(recorder.returncode == 0, "jack_rec failed: {}".format(recorder.stdout + recorder.stderr))
    level = recorded_level(recording)
    failures.check(level > 0.003, "the lesson's music did not reach the server (RMS {:.5f})".format(level))
    first = s.wait_reached(mark)
    second = first and s.wait_reached(mark, beat=first[0] + 0.5)
    failures.check(first and second and second[1] > first[1],
                   "the cursor did not move from note to note (the game said last: {})".format(s.where(mark)))
    failures.check(not s.page_shows(), "the page showed during the take")
    # Back to the page whatever the take's state by now (playing, or its
    # result screen on a busy machine): a second start hands the custom URL
    # over, which leaves any game.
    if not failures.check(s.recover(vlone, env), "the custom URL did not bring the page back after the lesson"):
        return False

    mark = s.mark()
    if not failures.check(press(s, "tuner"), "the page did not say where its tuner button is"):
        return False
    failures.check(wait_for(lambda: "Tuner layer setMode" in s.since(mark) and not s.page_shows(), 60, s.app),
                   "the tuner did not open with the server running")
    failures.check(NO_SOUND_TUNER not in s.since(mark), "the tuner said there was no sound with a server running")
    s.click(*s.to_screen(SCREEN_EXIT))
    return failures.check(wait_for(s.page_shows, 30, s.app), "the tuner's Exit did not bring the page back")


def plays(s, mark, rate, what):
    """After a launch since the mark: the stream runs at the rate (converted
    unless it is 44100 Hz), no screen says there is no sound, the take
    starts and its music moves the cursor from note to note."""
    line = "audio: the stream runs at {} Hz{}".format(rate, ", converted to and from 44100 Hz" if rate != 44100
                                                       else "\n")
    if not s.check(wait_for(lambda: line in s.since(mark), 60, s.app),
                   "{}: the output does not say \"{}\"".format(what, line.strip())):
        return False
    s.check("No sound:" not in s.since(mark) and "Sound lost:" not in s.since(mark),
            "{}: a screen said there was no sound".format(what))
    if not s.check(wait_for(lambda: "play from" in s.since(mark), 60, s.app),
                   "{}: the take did not start".format(what)):
        return False
    first = s.wait_reached(mark)
    second = first and s.wait_reached(mark, beat=first[0] + 0.5)
    return s.check(first and second and second[1] > first[1],
                   "{}: the cursor did not move from note to note (the game said last: {})".format(what, s.where(mark)))


def leave(s, what):
    """Exit, where the game and the screens that stand in for it have it;
    true once the page shows."""
    s.click(*s.to_screen(SCREEN_EXIT))
    return s.check(wait_for(s.page_shows, 30, s.app), "{}: Exit did not bring the page back".format(what))


def stop_during_a_take(s, servers):
    """Step 3, first: the server stopped while an assessed take plays. True
    when the game gave way to its screen and Exit left it."""
    mark = s.mark()
    if not s.check(s.launch("assessed") and s.wait_reached(mark), "the assessed take did not start to play"):
        return False
    servers.stop()
    stopped = time.monotonic()
    lost = wait_for(lambda: SOUND_LOST_TAKE in s.since(mark), 30, s.app, interval=0.05)
    seconds = time.monotonic() - stopped
    print("rate-e2e: the lost sound was said {:.2f} s after the server stopped".format(seconds))
    s.check(lost, "no \"{}\" line after the server stopped during the take".format(SOUND_LOST_TAKE[:50]))
    # Said at once: the game asks the stream at every frame, and ended on
    # the loss the stream saw (by the server's word, or a second without
    # sound), whatever the time a busy machine took to get there.
    output = s.since(mark)
    seen = re.search(r"^audio: the stream was lost: (.*)$", output, re.M)
    ended = re.search(r"^SCRLScene: the sound was lost at beat [0-9.-]+; the game ends, its take dropped$", output,
                      re.M)
    s.check(seen and ended and seen.start() < ended.start(),
            "the game did not end on the stream's loss: {} then {}".format(
                seen.group(0) if seen else "no loss seen", ended.group(0) if ended else "no end of the game"))
    s.check("JACK server" in s.since(mark), "the screen does not say what the server said")
    s.check(wait_for(lambda: not s.page_shows() and s.drawn(SCREEN_EXIT, RED), 30, s.app),
            "the game did not give way to the lost sound's screen with its Exit")
    return bool(lost) and leave(s, "the lost sound's screen")


def restarts_with_a_launch_between(s, servers):
    """Step 3, then: five starts, 44100 and 48000 Hz in turn, each followed
    by a launch that plays on it; true when all played."""
    ok = True
    for n, rate in enumerate((44100, 48000, 44100, 48000, 44100), 1):
        what = "the launch after start {} ({} Hz)".format(n, rate)
        servers.stop()
        if not s.check(servers.start(rate), "the JACK server at {} Hz did not start".format(rate)):
            return False
        mark = s.mark()
        if not s.check(s.launch("practice-countdown"), "{}: the button did not reach the application".format(what)):
            return False
        ok = plays(s, mark, rate, what) and ok
        if not leave(s, what):
            return False
    return ok


def no_capture_port(s, servers):
    """Step 3, then: a server with no capture port; the launch's screen names
    the input."""
    if not s.check(servers.start(RATE, "-C 0"), "the JACK server without a capture port did not start"):
        return False
    mark = s.mark()
    if not s.check(s.launch("practice-countdown"), "the practice button did not reach the application"):
        return False
    said = wait_for(lambda: NO_INPUT_LESSON in s.since(mark), 60, s.app)
    s.check(said, "no \"{}\" line for a server without a capture port".format(NO_INPUT_LESSON))
    s.check(wait_for(lambda: not s.page_shows() and s.drawn(SCREEN_EXIT, RED), 30, s.app),
            "the screen that names the input did not show with its Exit")
    return bool(said) and leave(s, "the screen that names the input")


def open_tuner(s, what):
    """The tuner opened from the page on the running server; true once it
    shows, its stream opened there."""
    mark = s.mark()
    if not s.check(press(s, "tuner") and wait_for(lambda: "Tuner layer setMode" in s.since(mark)
                                                   and not s.page_shows(), 60, s.app),
                   "{}: the tuner did not open".format(what)):
        return False
    return s.check(wait_for(lambda: STREAM_CONVERTED in s.since(mark), 30, s.app),
                   "{}: the tuner did not open the stream on the server".format(what))


def stop_under_the_tuner(s, servers):
    """Step 3, then: the server stopped while the tuner listens; the tuner
    gives way to the screen that says the sound went, and Exit leaves."""
    if not s.check(servers.start(RATE), "the JACK server did not start") or not open_tuner(s, "before the stop"):
        return False
    mark = s.mark()
    servers.stop()
    lost = wait_for(lambda: SOUND_LOST_TUNER in s.since(mark), 30, s.app)
    s.check(lost, "no \"{}\" line after the server stopped under the tuner".format(SOUND_LOST_TUNER[:50]))
    s.check(wait_for(lambda: not s.page_shows() and s.drawn(SCREEN_EXIT, RED), 30, s.app),
            "the tuner did not give way to the lost sound's screen with its Exit")
    return bool(lost) and leave(s, "the tuner's lost sound's screen")


WAITING = ("Waiting for the sound server: The lesson starts as soon as the sound server answers. Exit stops "
           "waiting and takes you back to the lessons; nothing starts after it.")
# The fetch's waiting screen for a lesson whose score has not come yet.
FETCHING = "Opening the lesson: fetching the lesson's score"
# The demo page's words for the study's launches, by the application's answer.
OPENING_STUDY = "Opening Study in A Minor to practise: it starts in three seconds."
LEFT_STUDY = "You left Study in A Minor before it opened."
NO_SOUND_ODE = "The application did not open Ode to Joy: it has no sound (its window says why)."
BUSY_STUDY = ("The application did not open Study in A Minor: another lesson is opening or showing. "
              "Try again once it has closed.")
NOT_USED_STUDY = ("That press on Study in A Minor was not used: it came while the launch before it waited, "
                  "which did not open.")
# The application's line for a press held behind a launch that was left.
HELD_BACK = "LaunchGame: the launch before this one was left; a press given while it waited is not used"
# The waiting screen's count of seconds: its third line's box, in design
# points.
WAIT_COUNT_BOX = (72, 350, 952, 440)


# The waiting screens' heading: its line's box, in design points.
HEADING_BOX = (72, 150, 952, 230)


def white_points(s, screen, box):
    """How many points of a grid over the design box are white (text)."""
    content = s.geometry()
    x0, y0 = s.to_screen(box[:2], content)
    x1, y1 = s.to_screen(box[2:], content)
    count = 0
    for y in range(int(y0), int(y1), 2):
        for x in range(int(x0), int(x1), 2):
            pixel = screen.pixel(x, y)
            count += bool(pixel and min(pixel) > 220)
    return count


def count_pixels(s, screen):
    """A digest of the screen's pixels over the waiting screen's count."""
    content = s.geometry()
    x0, y0 = s.to_screen(WAIT_COUNT_BOX[:2], content)
    x1, y1 = s.to_screen(WAIT_COUNT_BOX[2:], content)
    digest = hashlib.sha1()
    for y in range(int(y0), int(y1), 2):
        for x in range(int(x0), int(x1), 2):
            digest.update(bytes(screen.pixel(x, y) or (0, 0, 0)))
    return digest.hexdigest()


def launch_while_the_server_hangs(s, servers):
    """Step 3, then: a lesson launched while the server hangs: the waiting
    screen (how soon, printed), drawn on while it waits; the hung server killed,
    a new one started, Exit, and the next launch plays."""
    if not s.check(servers.start(RATE) and servers.hang(), "the JACK server did not start and hang"):
        return False
    mark = s.mark()
    if not s.check(s.launch("practice-countdown"), "the practice button did not reach the application"):
        return False
    launched = time.monotonic()
    # How soon it comes is the window's promise in time, a benchmark's
    # matter: measured and printed here, and waited for as long as a busy
    # machine may take.
    said = wait_for(lambda: WAITING in s.since(mark), 30, s.app, interval=0.02)
    seconds = time.monotonic() - launched
    print("rate-e2e: the waiting screen was said {:.2f} s after the launch reached the application".format(seconds))
    s.check(said, "the waiting screen was not said ({:.2f} s after the launch)".format(seconds))
    shown = wait_for(lambda: not s.page_shows() and s.drawn(SCREEN_EXIT, RED), 30, s.app)
    s.check(shown, "the waiting screen with its Exit did not show")
    first = count_pixels(s, s.screen())
    moved = wait_for(lambda: count_pixels(s, s.screen()) != first and WAITING in s.since(mark)
                     and "No sound:" not in s.since(mark), 10, s.app)
    s.check(moved, "no frame drawn while waiting: the count of seconds did not move on the screen")
    servers.kill_hung()
    if not s.check(servers.start(RATE), "the JACK server did not start after the hung one"):
        return False
    # Whatever shows by now (still waiting, the no-sound screen, or the
    # lesson once the new server answered the waiting start), Exit leaves.
    if not leave(s, "the waiting screen, or what followed it"):
        return False
    mark = s.mark()
    if not s.check(s.launch("practice-countdown"), "the practice button did not reach the application"):
        return False
    ok = plays(s, mark, RATE, "the launch after the hung server was killed")
    return leave(s, "the launch after the hung server") and ok


def double_click(s, name):
    """Two clicks on the page's button, 150 ms apart, as a quick double
    click gives them (one xdotool command, so the gap is the player's, not
    the test's)."""
    content, report = s.geometry(), s.layout()
    if not content or not report or not wait_for(s.page_shows, 30, s.app):
        return False
    x, y = json.loads(report["places"])[name]
    xdotool("mousemove", int(round(content[0] + x)), int(round(content[1] + y)))
    time.sleep(0.2)
    xdotool("click", "--repeat", 2, "--delay", 150, 1)
    return True


def newest_lines(s, count):
    """The demo page's newest lines of "What happened"."""
    return (session_e2e.page_status(s) or [])[:count]


def double_click_while_the_server_hangs(s, servers):
    """Step 3, then: a double click on the page's Practise while the server
    hangs, then Exit on the waiting screen: the page shows, and the second
    press's call, which reaches the application once the first is answered,
    is refused; nothing more waits for the sound. The page says what became
    of both presses. The hung server killed and another started, the page
    pressed again launches the lesson."""
    if not s.check(servers.start(RATE) and servers.hang(), "the JACK server did not start and hang"):
        return False
    mark = s.mark()
    launched = s.count("LAUNCHING GAME")
    starts = len(game_starts(s.site_log))
    if not s.check(double_click(s, "page-study-practice"), "the page did not say where its Practise is"):
        return False
    if not s.check(wait_for(lambda: WAITING in s.since(mark), 30, s.app) and
                   wait_for(lambda: not s.page_shows() and s.drawn(SCREEN_EXIT, RED), 30, s.app),
                   "the double click did not lead to the waiting screen with its Exit"):
        return False
    s.click(*s.to_screen(SCREEN_EXIT))
    s.check(wait_for(s.page_shows, 30, s.app), "Exit on the waiting screen did not bring the page back")
    refused = wait_for(lambda: HELD_BACK in s.since(mark), 30, s.app)
    s.check(refused and s.count("LAUNCHING GAME") == launched + 2,
            "the second press was not refused after Exit ({} launch calls)".format(s.count("LAUNCHING GAME") - launched))
    s.check(s.since(mark).count("Waiting for the sound server:") == 1 and "No sound:" not in s.since(mark),
            "a launch went on after Exit on the waiting screen")
    s.check(len(game_starts(s.site_log)) == starts, "a game start was reported after Exit")
    s.check(wait_for(lambda: newest_lines(s, 2) == [NOT_USED_STUDY, LEFT_STUDY], 30, s.app),
            "the page's newest lines are {}, not {}".format(newest_lines(s, 2), [NOT_USED_STUDY, LEFT_STUDY]))
    servers.kill_hung()
    if not s.check(servers.start(RATE), "the JACK server did not start after the hung one"):
        return False
    mark = s.mark()
    if not s.check(press(s, "page-study-practice") and wait_for(lambda: "play from" in s.since(mark), 60, s.app),
                   "the page pressed again after Exit did not launch the lesson"):
        return False
    return leave(s, "the lesson launched after the double click")


def write_rules(path, rules):
    with open(path, "w", encoding="utf-8") as handle:
        json.dump(rules, handle)


def slow_lesson(s, site_script):
    """Step 3, then: the site answers the study's score 6 s late. The window
    says that the lesson is being fetched (how soon, printed), with its Exit; Exit ends
    the fetch: the page shows, nothing started, and the page says the
    lesson was left. Launched again with a double click, the fetch's screen
    gives way to the lesson: one game, one start at the site, the second
    press refused, and the page says both."""
    write_rules(site_script, {"/media/demo/study.xml": {"delay_ms": 6000}})
    try:
        mark = s.mark()
        starts = len(game_starts(s.site_log))
        if not s.check(press(s, "page-study-practice"), "the page did not say where its Practise is"):
            return False
        clicked = time.monotonic()
        # How soon it comes is the window's promise in time, a benchmark's
        # matter: measured and printed here, and waited for as long as a
        # busy machine may take.
        said = wait_for(lambda: FETCHING in s.since(mark), 30, s.app, interval=0.02)
        seconds = time.monotonic() - clicked
        print("rate-e2e: the fetch's waiting screen was said {:.2f} s after the click".format(seconds))
        s.check(said, "the fetch's waiting screen was not said ({:.2f} s after the click)".format(seconds))
        if not s.check(wait_for(lambda: not s.page_shows() and s.drawn(SCREEN_EXIT, RED), 30, s.app),
                       "the fetch's waiting screen with its Exit did not show"):
            return False
        screen = s.screen("fetching")
        s.check(white_points(s, screen, HEADING_BOX) > 40,
                "the fetch's waiting screen does not show its heading in white")
        s.click(*s.to_screen(SCREEN_EXIT))
        s.check(wait_for(s.page_shows, 30, s.app), "Exit on the fetch's screen did not bring the page back")
        s.check(wait_for(lambda: "LaunchGame: left while fetching the lesson; nothing is launched" in s.since(mark),
                         30, s.app),
                "no line says the launch was left while fetching")
        s.check(wait_for(lambda: newest_lines(s, 1) == [LEFT_STUDY], 30, s.app),
                "the page's newest line is {}, not {}".format(newest_lines(s, 1), [LEFT_STUDY]))
        output = s.since(mark)
        s.check("Waiting for the sound server:" not in output and "play from" not in output and
                len(game_starts(s.site_log)) == starts,
                "something of the lesson started after Exit on the fetch's screen")

        mark = s.mark()
        refused = s.count("LaunchGame: a game is showing; this launch is ignored")
        if not s.check(double_click(s, "page-study-practice"), "the page did not say where its Practise is"):
            return False
        s.check(wait_for(lambda: FETCHING in s.since(mark), 30, s.app), "the second launch did not say it fetches")
        if not s.check(wait_for(lambda: "play from" in s.since(mark), 90, s.app),
                       "the lesson did not start once its files had come"):
            return False
        s.check(wait_for(lambda: s.count("LaunchGame: a game is showing; this launch is ignored") == refused + 1,
                         30, s.app), "the double click's second press was not refused")
        s.check(wait_for(lambda: len(game_starts(s.site_log)) == starts + 1, 30, s.app),
                "the lesson's start did not reach the site")
        s.check(wait_for(lambda: newest_lines(s, 2) == [BUSY_STUDY, OPENING_STUDY], 30, s.app),
                "the page's newest lines are {}, not {}".format(newest_lines(s, 2), [BUSY_STUDY, OPENING_STUDY]))
        ok = leave(s, "the slow lesson")
        s.check(len(game_starts(s.site_log)) == starts + 1, "a double click started {} games".format(
            len(game_starts(s.site_log)) - starts))
        return ok
    finally:
        write_rules(site_script, {})


def quit_after_a_stop_at_home(s, servers):
    """Step 3, last: the tuner opened and left (the stream open on the
    server, the home page showing), the server stopped, then Ctrl+Q: the
    application ends by itself, cleanly (every call into the server has its
    bound)."""
    if not s.check(servers.start(RATE), "the JACK server did not start") or not open_tuner(s, "before Quit"):
        return False
    mark = s.mark()
    if not leave(s, "the tuner"):
        return False
    servers.stop()
    asked = time.monotonic()
    xdotool("key", "ctrl+q")
    ended = wait_for(lambda: s.app.poll() is not None, 30, interval=0.05)
    seconds = time.monotonic() - asked
    print("rate-e2e: the application ended {:.2f} s after Ctrl+Q".format(seconds))
    s.failures.check(ended and s.app.returncode == 0,
                     "Ctrl+Q did not end the application cleanly (status {})".format(s.app.poll()))
    # Every call into the server has its bound (the stream's close 1 s):
    # the application ends by itself, whatever the time a busy machine
    # takes, and says so when a close was left to end on its own.
    left = "the stream is left to close on its own" in s.since(mark)
    print("rate-e2e: the stream's close {}".format("was left to end on its own" if left else "ended"))
    return s.failures.check("NSAppDelegate applicationWillTerminate" in s.since(mark),
                            "the application did not end as a close ends it")


def quit_while_waiting(run_dir, vlone, env, site_log, servers, failures):
    """After step 3: the application started again while the server hangs,
    a lesson launched, and Ctrl+Q while the waiting screen shows: the
    application ends by itself, cleanly (the start it waits for is called
    off; nothing waits on the hung server)."""
    if not failures.check(servers.start(RATE) and servers.hang(), "the JACK server did not start and hang"):
        return False
    def layouts():
        return [r for r in requests(site_log) if r["form"].get("session") == "layout"]
    before = len(layouts())
    app_log = os.path.join(run_dir, "app-quit.log")
    app = start([vlone], app_log, env)
    try:
        s = Session(run_dir, app, app_log, site_log, failures)
        # The page of this start, not the last one the first start reported.
        if not failures.check(wait_for(lambda: len(layouts()) > before, 120, app) and s.content(120),
                              "the second start: the home page did not report the window's content"):
            return False
        mark = s.mark()
        if not s.check(s.launch("practice-countdown"), "the practice button did not reach the application"):
            return False
        if not s.check(wait_for(lambda: WAITING in s.since(mark), 30, s.app, interval=0.02),
                       "the waiting screen was not said"):
            return False
        asked = time.monotonic()
        xdotool("key", "ctrl+q")
        ended = wait_for(lambda: app.poll() is not None, 30, interval=0.05)
        print("rate-e2e: the application ended {:.2f} s after Ctrl+Q on the waiting screen".format(
            time.monotonic() - asked))
        failures.check(ended and app.returncode == 0,
                       "Ctrl+Q on the waiting screen did not end the application cleanly (status {})".format(app.poll()))
        return failures.check("NSAppDelegate applicationWillTerminate" in s.since(mark),
                              "the application did not end as a close ends it")
    finally:
        stop(app)
        servers.end_hung()


def main():
    run_dir, vlone = sys.argv[1], sys.argv[2]
    os.makedirs(run_dir, exist_ok=True)
    failures = Failures("rate-e2e")
    script = os.path.join(run_dir, "home.js")
    with open(script, "w", encoding="utf-8") as handle:
        handle.write(home_script())
    site_script = os.path.join(run_dir, "site-script.json")
    write_rules(site_script, {})
    site, root, site_log = start_site(run_dir, "site", "--demo", "--home-script", script, "--script", site_script,
                                      "--serve", "media/session/study.xml=" + os.path.join(LESSON, "guitar.musicxml"),
                                      "--serve", "media/session/study1.png=" +
                                      os.path.join(LESSON, "pages", "guitar1.png"),
                                      "--serve", "media/session/study2.png=" +
                                      os.path.join(LESSON, "pages", "guitar2.png"))
    app_log = os.path.join(run_dir, "app.log")
    servers = Servers(run_dir, "vlrate{}".format(os.getpid()))
    app = None
    started = time.monotonic()
    try:
        # Every JACK client of the application looks for this server, which
        # does not run until step 2 starts it.
        jack = {"JACK_DEFAULT_SERVER": servers.name, "JACK_NO_START_SERVER": "1", "JACK_NO_AUDIO_RESERVATION": "1"}
        env = dict(os.environ, VLONE_LESSON_SITE_ROOT=root, VLONE_PREVIEW_SITE_ROOT=root,
                   VLONE_MEDIA_SERVER_ROOT=root, VLONE_DOWNLOAD_SERVICE_ROOT=root, **jack)
        app = start([vlone], app_log, env)
        s = Session(run_dir, app, app_log, site_log, failures)
        if not failures.check(s.content(120), "the home page did not report the window's content"):
            return failures.finish([site_log, app_log] + servers.logs)
        ok = no_sound_screen(s, "practice-countdown", NO_SOUND_LESSON, failures)
        ok = no_sound_screen(s, "tuner", NO_SOUND_TUNER, failures) and ok
        # The demo page's own Practise: its line says there was no sound.
        ok = no_sound_screen(s, "page-ode-practice", NO_SOUND_LESSON, failures) and ok
        failures.check(wait_for(lambda: newest_lines(s, 1) == [NO_SOUND_ODE], 30, s.app),
                       "the page's newest line is {}, not {}".format(newest_lines(s, 1), [NO_SOUND_ODE]))
        print("rate-e2e: no sound said in {:.0f} s".format(time.monotonic() - started))
        # A server started, then restarted before any stream was opened on it.
        ok = ok and failures.check(servers.start() and servers.start(),
                                   "the JACK server at {} Hz did not start".format(RATE))
        ok = ok and with_sound(s, run_dir, vlone, env, failures)
        print("rate-e2e: the sound at {} Hz after {:.0f} s".format(RATE, time.monotonic() - started))
        if ok:
            posts = len(s.posts())
            ok = stop_during_a_take(s, servers)
            ok = ok and restarts_with_a_launch_between(s, servers)
            ok = ok and no_capture_port(s, servers)
            ok = ok and stop_under_the_tuner(s, servers)
            ok = ok and launch_while_the_server_hangs(s, servers)
            ok = ok and slow_lesson(s, site_script)
            ok = ok and double_click_while_the_server_hangs(s, servers)
            ok = ok and quit_after_a_stop_at_home(s, servers)
            failures.check(len(s.posts()) == posts, "a take was posted after the sound went")
            ok = ok and quit_while_waiting(run_dir, vlone, env, site_log, servers, failures)
    finally:
        if app:
            stop(app)
        servers.stop()
        stop(site)
        print("rate-e2e: {:.0f} s in all".format(time.monotonic() - started))
    return failures.finish([site_log, app_log] + servers.logs)


if __name__ == "__main__":
    sys.exit(main())
