#!/usr/bin/env python3
"""A launch from the page in the real window (run by window-e2e.sh inside
under-desktop.sh with a keyring, on a 1600 x 1000 screen, with a JACK
dummy server as the audio device): a lesson whose files cannot be fetched,
and a first launch that waits for the score game's sounds. The demo site's
home page carries the session test's panel of launch buttons (its
"page-study-practice" presses the demo page's own Practise on Study in A
Minor, whose line in "What happened" and reports to the site say what
became of the launch). Each start of the application has a Downloads
folder of its own (XDG_CACHE_HOME), and the study's files are taken out
of it before each launch that is to fetch them.

Start A (the decoding of the sample banks not held):
 a. As soon as the home page shows, the study's Practise: the lesson plays
    (its countdown's "play from") with every instrument of the score game:
    the piano, three oscillators, the metronome and the percussion.
 b. The site answering the study's score 404: the window's own page (its
    background down the margin, its words, its green Try again; no pixel
    of the page, nothing of the game's blue), no countdown and no game
    start at the site; the page's call answered "failed", which the demo
    page reports, with its report of what could not be fetched and why.
    A click on Try again while the site still answers 404 brings the page
    back (saying when it was tried again) with Try again where it was; the
    rule taken away, a click in the same place starts the lesson, and the
    demo page's newest line says Try again opened it; its Exit leaves it.
 c. The connection closed in the middle of the score: the window's page
    says the site stopped sending it, and no part of the score is left in
    the Downloads folder; Back to the lessons brings the home page back
    (loaded again: it reports its layout anew).
 d. The site stopped: the window's page says it could not be reached; the
    site started again on its port, Try again starts the lesson; Exit.
 e. The window's page again (404), and Ctrl+Q on it: the application ends
    by itself, cleanly.
Start B (the decoding held 3 s once the home page shows):
 f. A launch as soon as the home page shows: the screen that says the
    sounds are loading (its line; its picture: the game's blue, the heading
    in white, Exit's red, no pixel of the page; judged only while the
    application says the banks are still being decoded); Exit brings the
    page back with nothing started (no game start at the site) and the page
    saying the lesson was left. Once the application says the banks are
    decoded, the next launch plays with every instrument. Should the banks
    be decoded before the screen was judged and left (a machine too busy
    for the 3 s), the step is taken once more in a start that holds them
    12 s.
Start C (the decoding held 60 s):
 g. A launch, the screen that says the sounds are loading, and Ctrl+Q: the
    application ends by itself, cleanly, long before the decoding would
    have begun (it is called off).
Start D (a lesson's pages said ready no sooner than 8 s after a launch
asked for them), with a lesson of three pages written by the test:
 h. Its launch: the screen that says its pages are being prepared (its line;
    its picture: the game's blue, the heading in white, Exit's red, no pixel
    of the page); Exit brings the page back with nothing started. Launched
    again, the same screen, then its game shows every page (a line for
    each, none that could not be loaded; the paper white under the score)
    and plays; its Exit.
 i. Launched once more, the pages' screen, and Ctrl+Q: the application ends
    by itself, cleanly.

    launch_e2e.py RUN_DIR VLONE"""

import glob
import json
import os
import re
import sys
import time

import session_e2e
from e2e_support import Failures, paged_score, requests, start, stop, wait_for, write_page_png, xdotool
from rate_e2e import HEADING_BOX, LEFT_STUDY, OPENING_STUDY, SCREEN_EXIT, game_starts, leave, white_points
from session_e2e import RED, DemoSite, Session, own_page_drawn, own_page_shows, page_status

STUDY = "page-study-practice"
# The score's address on the demo site, and the names the study's files
# take in the Downloads folder (its content name "demostudy").
SCORE = "/media/demo/study.xml"
STUDY_FILES = "demostudy*"
# The application's lines.
NOT_FETCHED = "LaunchGame: the lesson could not be fetched; nothing is launched"
ANSWERED_FAILED = "LaunchGame: the page's call is answered \"failed\""
TRIED_AGAIN = "LaunchGame: tried again"
RETRIED = "the lesson's launch is tried again"
LOADING_SOUNDS = ("Loading the sounds: The lesson starts as soon as its sounds are loaded. Exit stops waiting "
                  "and takes you back to the lessons; nothing starts after it.")
SOUNDS_EXIT = "Sounds wait screen: Exit was pressed"
LEFT_LOADING = "LaunchGame: left while loading the sounds; nothing is launched"
BANKS_DECODED = re.compile(r"^Sample banks: decoded, ([0-9]+) of ([0-9]+) loaded, in [0-9]+ ms$", re.M)
BANKS_CALLED_OFF = "Sample banks: decoding called off"
# The synthesizer's instrument set, printed once as the score game builds
# it: each instrument one "> ..." line.
INSTRUMENT_SET = re.compile(r"VLSynth inited((?:> [^\n]*\n)+)SEQ LEN")
# The set in its order, with the least length each sampler's bank has (as
# the sampler says it, in frames): the piano's 108 slices of 176400 frames,
# the metronome's 3 and the percussion's 20 of 44100.
INSTRUMENTS = (("sampler", 176400 * 108), ("osc", 0), ("osc", 0), ("osc", 0), ("sampler", 44100 * 3),
               ("sampler", 44100 * 20))
# The lesson of three pages: the panel's launch of it (practice, started by
# a 2-second countdown), its files on the site and their names in the
# Downloads folder (its content name "threepages"), and the lines of its
# pages' wait.
PAGES_LAUNCH = "lesson-pages"
PAGES_LAUNCHES = {PAGES_LAUNCH: [-10, -1, -1, 2, "LaunchGame", "9201", "threepages", "pages/lesson"]}
PAGE_COUNT = 3
PAGE_SIZE = (1100, 850)
PREPARING_PAGES = ("Preparing the pages: The lesson starts as soon as its pages are ready. Exit stops waiting "
                   "and takes you back to the lessons; nothing starts after it.")
PAGES_EXIT = "Pages wait screen: Exit was pressed"
LEFT_PAGES = "LaunchGame: left while preparing the lesson's pages; nothing is launched"
PAGES_PREPARED = re.compile(r"^Lesson pages prepared: 3 pages, [0-9]+ steps in [0-9]+ ms", re.M)
# The demo page's lines.
NOT_OPENED_STUDY = "The application could not open Study in A Minor."
WHY_404 = "the lesson site does not have this lesson's score (it answered 404)"
NOT_FETCHED_404 = ("The application could not fetch Study in A Minor: its score could not be fetched: " + WHY_404 +
                   ".")
# The demo page's newest line once Try again has opened the study.
OPENED_AFTER_TRY_AGAIN = "Try again: Study in A Minor opened."


def not_fetched_line(why):
    """The window's line for the study whose score could not be fetched
    (the line cuts a reason longer than 64 characters short with "...")."""
    logged = why if len(why) <= 64 else why[:64] + "..."
    return re.compile(r"^WebViewController: (?:Study in A Minor|the lesson): its score could not be fetched \("
                      + re.escape(logged) + r"\); the window says so$", re.M)


def write_rules(path, rules):
    """The site's scripted answers, read afresh for every request."""
    aside = path + ".tmp"
    with open(aside, "w", encoding="utf-8") as handle:
        json.dump(rules, handle)
    os.replace(aside, path)


class Start:
    """One start of the application, with a Downloads folder of its own."""

    def __init__(self, run_dir, vlone, site, name, failures, **variables):
        self.cache = os.path.join(run_dir, "cache-" + name)
        self.downloads = os.path.join(self.cache, "Velmora", "VLOne", "Downloads")
        self.log = os.path.join(run_dir, "app-{}.log".format(name))
        root = site.root
        self.env = dict(os.environ, VLONE_LESSON_SITE_ROOT=root, VLONE_PREVIEW_SITE_ROOT=root,
                        VLONE_MEDIA_SERVER_ROOT=root, VLONE_DOWNLOAD_SERVICE_ROOT=root, XDG_CACHE_HOME=self.cache)
        self.env.pop("VLONE_TEST_BANK_DELAY_MS", None)
        self.env.pop("VLONE_TEST_PAGES_DELAY_MS", None)
        self.env.update(variables)
        self.layouts = len(layouts(site.log))
        self.began = time.monotonic()
        self.app = start([vlone], self.log, self.env)
        self.s = Session(run_dir, self.app, self.log, site.log, failures)

    def home(self):
        """True once the home page of this start reported the window's
        content and shows."""
        s = self.s
        return bool(wait_for(lambda: len(layouts(s.site_log)) > self.layouts, 120, self.app) and s.content(120)
                    and wait_for(s.page_shows, 60, self.app))

    def forget_study(self):
        """The study's files taken out of the Downloads folder: its next
        launch fetches them."""
        for path in glob.glob(os.path.join(self.downloads, STUDY_FILES)):
            os.remove(path)

    def study_files(self):
        return sorted(os.path.basename(p) for p in glob.glob(os.path.join(self.downloads, STUDY_FILES)))

    def end(self):
        return stop(self.app)


def layouts(site_log):
    return [r for r in requests(site_log) if r["form"].get("session") == "layout"]


def reports(s, since, **fields):
    """The demo page's reports to the site since the record number that
    have these fields."""
    return [r["form"] for r in requests(s.site_log)[since:] if r["path"] == "/report.php"
            and all(r["form"].get(k) == v for k, v in fields.items())]


def instruments(s, mark):
    """The instrument set the synthesizer printed since the mark: (kind,
    length) each; None when it printed none."""
    found = INSTRUMENT_SET.search(s.since(mark))
    if not found:
        return None
    kinds = []
    for line in found.group(1).splitlines():
        sampler = re.match(r"^> sampler of len ([0-9]+)$", line)
        kinds.append(("sampler", int(sampler.group(1))) if sampler else (line[2:], 0))
    return kinds


def every_instrument(s, mark, what):
    """The lesson launched since the mark was given the whole instrument set."""
    found = instruments(s, mark)
    whole = (found is not None and len(found) == len(INSTRUMENTS) and
             all(kind == want and length >= least for (kind, length), (want, least) in zip(found, INSTRUMENTS)))
    return s.check(whole, "{}: the instrument set is {}, not the piano, three oscillators, the metronome and the "
                          "percussion".format(what, found))


def plays(s, mark, what):
    """The lesson launched since the mark plays: its countdown's "play from"."""
    return s.check(wait_for(lambda: "play from" in s.since(mark), 90, s.app),
                   "{}: the lesson did not start".format(what))


def start_reached(s, starts, what=None):
    """The site's log has one lesson's start more than `starts` (within
    30 s): the lesson the application opened told the site."""
    return s.check(wait_for(lambda: len(game_starts(s.site_log)) == starts + 1, 30, s.app),
                   "{}the lesson's start did not reach the site".format(what + ": " if what else ""))


def failure_page(s, mark, why, what):
    """The window's own page for the study whose score could not be
    fetched (the window's line with the reason, the page drawn: its
    background, words and green first button; nothing of the page beneath
    or of the game), judged while no line says anything took its place.
    The screen point of Try again, or None."""
    line = not_fetched_line(why)
    said = wait_for(lambda: NOT_FETCHED in s.since(mark) and line.search(s.since(mark)), 60, s.app)
    if not s.check(said, "{}: no line says the score could not be fetched ({})".format(what, why)):
        return None
    button = wait_for(lambda: own_page_drawn(s), 30, s.app)
    if not s.check(button, "{}: the window's page that says the lesson could not be fetched did not show".format(what)):
        return None
    screen = s.screen("not-fetched")
    s.check(own_page_shows(s, screen) and not s.page_pixels(screen),
            "{}: the window's page is not over the whole content ({} points of the page show)".format(
                what, len(s.page_pixels(screen))))
    x, y, width, height = s.geometry()
    middle = screen.pixel(x + width / 2, y + height - 20)
    s.check(middle and not middle[2] > middle[0] + 40, "{}: the game's blue shows under the window's page ({})".format(
        what, middle))
    # The page stays until one of its buttons is pressed: nothing since the
    # failure took its place.
    output = s.since(mark)
    s.check(TRIED_AGAIN not in output and "play from" not in output and output.count("LAUNCHING GAME") == 1,
            "{}: something followed the failure while its page was judged".format(what))
    return button


def second_button(s, first):
    """The screen point of the window's page's second button, right of the
    green first one: the middle of the longest run of its light face
    (#fffaf2) along the rows across the first button (its label breaks the
    runs of some); None when there is none 60 points long."""
    screen = s.screen()
    x0, y0 = int(first[0]), int(first[1])
    best = []
    for y in range(y0 - 14, y0 + 15, 2):
        run = []
        for x in range(x0, min(screen.width, x0 + 600)):
            p = screen.pixel(x, y)
            if p and all(abs(a - b) <= 8 for a, b in zip(p, (255, 250, 242))):
                run.append((x, y))
                if len(run) > len(best):
                    best = list(run)
            else:
                run = []
    return ((best[0][0] + best[-1][0]) / 2, best[0][1]) if len(best) >= 60 else None


def not_fetched_404(a, site_script):
    """Step b: the score answered 404; Try again once the site serves it."""
    s = a.s
    a.forget_study()
    write_rules(site_script, {SCORE: {"status": 404}})
    since = len(requests(s.site_log))
    starts = len(game_starts(s.site_log))
    mark = s.mark()
    try:
        if not s.check(s.launch(STUDY), "the study's Practise did not reach the application"):
            return False
        button = failure_page(s, mark, WHY_404, "404")
        s.check(wait_for(lambda: ANSWERED_FAILED in s.since(mark), 30, s.app),
                "no line says the page's call was answered \"failed\"")
        s.check(wait_for(lambda: reports(s, since, launch="LaunchGame", answer="failed"), 30, s.app),
                "the demo page did not report the answer \"failed\"")
        why = "its score could not be fetched: " + WHY_404
        # The score did not come: the application knows the lesson by no
        # title, and the page names it as it launched it.
        s.check(wait_for(lambda: reports(s, since, notFetched="the lesson", why=why, said=NOT_FETCHED_404), 30,
                         s.app),
                "the demo page did not report what could not be fetched ({})".format(
                    [r for r in reports(s, since) if "notFetched" in r]))
        newest = (page_status(s) or [])[:2]
        s.check(sorted(newest) == sorted([NOT_OPENED_STUDY, NOT_FETCHED_404]),
                "the page's newest lines are {}".format(newest))
        s.check("play from" not in s.since(mark) and len(game_starts(s.site_log)) == starts,
                "the lesson whose score was not fetched started (its countdown, or a game start at the site)")
        s.check(not a.study_files(), "files of the lesson not fetched are in the Downloads folder: {}".format(
            a.study_files()))
        if not button:
            return False
        # Try again while the site still answers 404: the page comes back
        # saying when it was tried again, its Try again where it was, so
        # that a second click in the same place presses it again.
        mark = s.mark()
        s.click(*button)
        s.check(wait_for(lambda: TRIED_AGAIN in s.since(mark) and RETRIED in s.since(mark), 30, s.app),
                "the first Try again: no line says the launch is tried again")
        line = not_fetched_line(WHY_404)
        if not s.check(wait_for(lambda: line.search(s.since(mark)), 60, s.app),
                       "the first Try again: no line says the score could not be fetched again"):
            return False
        again = wait_for(lambda: own_page_drawn(s, s.screen("tried-again")), 30, s.app)
        if not s.check(again, "the first Try again: the window's page did not come back"):
            return False
        s.check(abs(again[0] - button[0]) <= 2 and abs(again[1] - button[1]) <= 2,
                "the first Try again moved Try again from {} to {}".format(button, again))
    finally:
        write_rules(site_script, {})
    # The site serves the score again: Try again, clicked where the first
    # one was, opens the lesson, and the page's newest line says so.
    mark = s.mark()
    s.click(*button)
    s.check(wait_for(lambda: TRIED_AGAIN in s.since(mark) and RETRIED in s.since(mark), 30, s.app),
            "the second Try again, clicked where the first was: no line says the launch is tried again")
    if not plays(s, mark, "Try again after 404"):
        return False
    start_reached(s, starts, "Try again")
    s.check(wait_for(lambda: (page_status(s) or [""])[0] == OPENED_AFTER_TRY_AGAIN, 30, s.app),
            "Try again opened the study, but the page's newest line is {!r}".format((page_status(s) or [""])[0]))
    s.check(wait_for(lambda: reports(s, since, triedAgain="Study in A Minor", answer="shown"), 30, s.app),
            "the demo page did not report that Try again opened the study")
    return leave(s, "the lesson after Try again")


def connection_closed(a, site_script):
    """Step c: the score cut off after 100 bytes; Back to the lessons."""
    s = a.s
    a.forget_study()
    write_rules(site_script, {SCORE: {"truncate": 100}})
    layouts_before = len(layouts(s.site_log))
    starts = len(game_starts(s.site_log))
    mark = s.mark()
    try:
        if not s.check(s.launch(STUDY), "the study's Practise did not reach the application"):
            return False
        button = failure_page(s, mark, "the lesson site stopped sending it", "cut off")
    finally:
        write_rules(site_script, {})
    s.check(not a.study_files(), "a part of the score cut off is left in the Downloads folder: {}".format(
        a.study_files()))
    back = button and second_button(s, button)
    if not s.check(back, "the window's page shows no second button (Back to the lessons)"):
        return False
    mark = s.mark()
    s.click(*back)
    s.check(wait_for(lambda: len(layouts(s.site_log)) > layouts_before, 30, s.app) and
            wait_for(s.page_shows, 30, s.app),
            "Back to the lessons did not bring the home page back, loaded anew")
    s.check(TRIED_AGAIN not in s.since(mark) and "play from" not in s.since(mark) and
            len(game_starts(s.site_log)) == starts, "Back to the lessons started the lesson")
    return True


def site_stopped(a, site):
    """Step d: the site down; started again, Try again plays."""
    s = a.s
    a.forget_study()
    starts = len(game_starts(s.site_log))
    mark = s.mark()
    site.stop()
    try:
        if not s.check(s.launch(STUDY), "the study's Practise did not reach the application"):
            return False
        button = failure_page(s, mark, "the lesson site could not be reached", "site stopped")
    finally:
        started = site.start_again()
    if not s.check(started, "the site did not start again on its port") or not button:
        return False
    mark = s.mark()
    s.click(*button)
    if not plays(s, mark, "Try again once the site is back"):
        return False
    start_reached(s, starts, "Try again once the site is back")
    return leave(s, "the lesson after the site came back")


def quit_now(start, mark, where):
    """Ctrl+Q: true once the application has ended by itself, cleanly and
    as a close ends it, within 20 s."""
    s = start.s
    asked = time.monotonic()
    xdotool("key", "ctrl+q")
    ended = wait_for(lambda: start.app.poll() is not None, 30, interval=0.05)
    seconds = time.monotonic() - asked
    print("launch-e2e: the application ended {:.2f} s after Ctrl+Q on {}, {:.1f} s after its start"
          .format(seconds, where, time.monotonic() - start.began))
    s.check(ended and start.app.returncode == 0,
            "Ctrl+Q on {} did not end the application cleanly (status {})".format(where, start.app.poll()))
    s.check("NSAppDelegate applicationWillTerminate" in s.since(mark), "the application did not end as a close ends it")
    return s.check(ended and seconds < 20, "the application took {:.1f} s to end after Ctrl+Q".format(seconds))


def quit_on_the_failure_page(a, site_script):
    """Step e: Ctrl+Q on the window's page: the application ends by itself."""
    s = a.s
    a.forget_study()
    write_rules(site_script, {SCORE: {"status": 404}})
    mark = s.mark()
    try:
        if not s.check(s.launch(STUDY), "the study's Practise did not reach the application"):
            return False
        if not failure_page(s, mark, WHY_404, "before Quit"):
            return False
    finally:
        write_rules(site_script, {})
    return quit_now(a, mark, "the window's page")


# A judgement made too late for the hold of the banks: the banks were
# decoded before the screen was judged or Exit pressed (a busy machine).
LATE = "late"


def waiting_screen_drawn(s, screen, shown, what):
    """A waiting screen of the launch's on the screen taken: the game's blue
    at the left edge, the heading in white, Exit's red (shown), no pixel of
    the page."""
    x, y = s.to_screen((60, 384))
    blue = screen.pixel(x, y)
    s.check(shown and blue and blue[2] > blue[0] + 40 and not s.page_pixels(screen),
            "{}: the screen is not the game's blue over the whole content with Exit's red (left edge {}, {} points "
            "of the page)".format(what, blue, len(s.page_pixels(screen))))
    s.check(white_points(s, screen, HEADING_BOX) > 40, "{}: the screen's heading is not in white".format(what))
    return bool(shown)


def loading_sounds_screen(s, mark, what):
    """The screen that says the sounds are loading, launched since the mark:
    its line, then its picture (the game's blue at the left edge, the
    heading in white, Exit's red, no pixel of the page), judged only while
    no line says the banks are decoded. True when it showed so, LATE when
    the banks were decoded before it was judged."""
    if not s.check(wait_for(lambda: LOADING_SOUNDS in s.since(mark) or BANKS_DECODED.search(s.since(mark)), 60,
                            s.app, interval=0.05) and LOADING_SOUNDS in s.since(mark),
                   "{}: no line says the sounds are loading".format(what)):
        return False
    shown = wait_for(lambda: not s.page_shows() and s.drawn(SCREEN_EXIT, RED), 30, s.app, interval=0.05)
    screen = s.screen("loading-sounds")
    if BANKS_DECODED.search(s.since(mark)):
        return LATE
    return waiting_screen_drawn(s, screen, shown, what)


def banks_left_then_played(b):
    """Step f: the first launch waits for the sounds; Exit; then it plays.
    LATE when the hold of the banks ran out before the screen was judged
    and left."""
    s = b.s
    since = len(requests(s.site_log))
    starts = len(game_starts(s.site_log))
    mark = s.mark()
    if not s.check(s.launch(STUDY), "the study's Practise did not reach the application"):
        return False
    judged = loading_sounds_screen(s, mark, "the first launch")
    if judged is not True:
        return judged
    s.click(*s.to_screen(SCREEN_EXIT))
    clicked = time.monotonic()
    if not s.check(wait_for(lambda: BANKS_DECODED.search(s.since(mark)), 60, s.app, interval=0.05),
                   "no line says the sample banks were decoded"):
        return False
    print("launch-e2e: the banks were said decoded {:.2f} s after Exit was clicked".format(
        time.monotonic() - clicked))
    output = s.since(mark)
    decoded = BANKS_DECODED.search(output)
    if SOUNDS_EXIT in output[decoded.start():]:
        return LATE
    s.check(SOUNDS_EXIT in output and LEFT_LOADING in output,
            "Exit on the screen that says the sounds are loading: no line says the launch was left")
    s.check(decoded.group(1) == decoded.group(2), "not every bank loaded: {}".format(decoded.group(0)))
    s.check(wait_for(s.page_shows, 30, s.app), "Exit on the sounds' screen did not bring the page back")
    s.check(wait_for(lambda: (page_status(s) or [])[:1] == [LEFT_STUDY], 30, s.app) and
            reports(s, since, launch="LaunchGame", answer="left"),
            "the page does not say the lesson was left: {}".format((page_status(s) or [])[:1]))
    s.check("play from" not in s.since(mark) and "VLSynth inited" not in s.since(mark) and
            len(game_starts(s.site_log)) == starts, "the lesson left on the sounds' screen started")
    mark = s.mark()
    if not s.check(s.launch(STUDY), "the study's Practise did not reach the application") or \
            not plays(s, mark, "the launch once the banks were decoded"):
        return False
    s.check(LOADING_SOUNDS not in s.since(mark), "the launch once the banks were decoded waited for them")
    every_instrument(s, mark, "the launch once the banks were decoded")
    start_reached(s, starts)
    return leave(s, "the lesson once the banks were decoded")


def quit_while_loading_sounds(c):
    """Step g: Ctrl+Q on the sounds' screen ends the application."""
    s = c.s
    mark = s.mark()
    if not s.check(s.launch(STUDY), "the study's Practise did not reach the application"):
        return False
    if not s.check(loading_sounds_screen(s, mark, "before Quit") is True,
                   "before Quit: the screen that says the sounds are loading did not show while they loaded"):
        return False
    ended = quit_now(c, mark, "the sounds' screen")
    output = s.since(mark)
    s.check(BANKS_CALLED_OFF in output and not BANKS_DECODED.search(output),
            "the held decoding was not called off at the end")
    return ended


def lesson_of_pages(run_dir):
    """The lesson of three pages, written now: the site's --serve options."""
    folder = os.path.join(run_dir, "pages-lesson")
    os.makedirs(folder, exist_ok=True)
    score = os.path.join(folder, "lesson.xml")
    with open(score, "w", encoding="utf-8") as handle:
        handle.write(paged_score(PAGE_COUNT, "Three Pages", PAGE_SIZE))
    options = ["--serve", "media/pages/lesson.xml=" + score]
    for n in range(1, PAGE_COUNT + 1):
        page = os.path.join(folder, "lesson{}.png".format(n))
        write_page_png(page, *PAGE_SIZE)
        options += ["--serve", "media/pages/lesson{}.png={}".format(n, page)]
    return options


def preparing_pages_screen(s, mark, what):
    """The screen that says the lesson's pages are being prepared, launched
    since the mark: its line, then its picture (the game's blue at the left
    edge, the heading in white, Exit's red, no pixel of the page), judged
    only while no line says the pages are ready."""
    if not s.check(wait_for(lambda: PREPARING_PAGES in s.since(mark), 60, s.app, interval=0.05),
                   "{}: no line says the lesson's pages are being prepared".format(what)):
        return False
    shown = wait_for(lambda: not s.page_shows() and s.drawn(SCREEN_EXIT, RED), 30, s.app, interval=0.05)
    screen = s.screen("preparing-pages")
    if not s.check(not PAGES_PREPARED.search(s.since(mark)),
                   "{}: the pages were ready before their screen was judged (the hold is too short for this "
                   "machine)".format(what)):
        return False
    return waiting_screen_drawn(s, screen, shown, what)


def pages_left_then_played(d):
    """Step h: the pages' screen, Exit; launched again, every page shows and
    the lesson plays."""
    s = d.s
    starts = len(game_starts(s.site_log))
    mark = s.mark()
    if not s.check(s.launch(PAGES_LAUNCH), "the lesson of three pages did not reach the application"):
        return False
    if not preparing_pages_screen(s, mark, "the lesson's first launch"):
        return False
    s.click(*s.to_screen(SCREEN_EXIT))
    s.check(wait_for(s.page_shows, 30, s.app), "Exit on the pages' screen did not bring the page back")
    s.check(wait_for(lambda: PAGES_EXIT in s.since(mark) and LEFT_PAGES in s.since(mark), 30, s.app),
            "Exit on the pages' screen: no line says the launch was left")
    s.check("play from" not in s.since(mark) and len(game_starts(s.site_log)) == starts,
            "the lesson left on the pages' screen started")

    mark = s.mark()
    if not s.check(s.launch(PAGES_LAUNCH), "the lesson of three pages did not reach the application again") or \
            not preparing_pages_screen(s, mark, "the lesson's second launch") or \
            not plays(s, mark, "the lesson of three pages"):
        return False
    output = s.since(mark)
    s.check(PAGES_PREPARED.search(output), "no line says the lesson's three pages were prepared")
    for n in range(1, PAGE_COUNT + 1):
        s.check(re.search(r"^LOADING: .*/threepages{}\.png$".format(n), output, re.M),
                "the game did not place page {}".format(n))
    s.check("cannot load image" not in output, "a page could not be loaded: {}".format(
        [line for line in output.splitlines() if "cannot load image" in line]))
    # The paper under the score, right of the play button drawn over its
    # middle and clear of the controls: white, but for the staff lines.
    screen = s.screen("pages-game")
    white = 0
    points = 0
    for x in range(720, 1000, 28):
        for y in range(130, 560, 23):
            pixel = screen.pixel(*s.to_screen((x, y)))
            points += 1
            white += bool(pixel and min(pixel) > 220)
    s.check(white > points * 3 // 4, "the lesson's page is not shown: {} of {} points of the score are white"
            .format(white, points))
    start_reached(s, starts)
    return leave(s, "the lesson of three pages")


def quit_while_preparing_pages(d):
    """Step i: Ctrl+Q on the pages' screen ends the application."""
    s = d.s
    mark = s.mark()
    if not s.check(s.launch(PAGES_LAUNCH), "the lesson of three pages did not reach the application"):
        return False
    if not preparing_pages_screen(s, mark, "before Quit"):
        return False
    return quit_now(d, mark, "the pages' screen")


def main():
    run_dir, vlone = sys.argv[1], sys.argv[2]
    os.makedirs(run_dir, exist_ok=True)
    failures = Failures("launch-e2e")
    script = os.path.join(run_dir, "home.js")
    with open(script, "w", encoding="utf-8") as handle:
        handle.write(session_e2e.home_script(PAGES_LAUNCHES))
    site_script = os.path.join(run_dir, "site-script.json")
    write_rules(site_script, {})
    site = DemoSite(run_dir, ["--demo", "--home-script", script, "--script", site_script, "--lifetime", "1800"] +
                    lesson_of_pages(run_dir))
    logs = [site.log]
    current = None
    started = time.monotonic()

    def step(name, run, *arguments):
        began = time.monotonic()
        try:
            ok = run(*arguments)
        except Exception as error:  # a fault of the test's own: recorded, and the logs still printed
            ok = failures.check(False, "step {} stopped: {!r}".format(name, error))
        print("launch-e2e: {} {} in {:.0f} s".format(
            name, "late" if ok == LATE else "done" if ok else "failed", time.monotonic() - began), flush=True)
        return ok

    try:
        # Start A: the banks decoded as soon as the home page shows.
        current = a = Start(run_dir, vlone, site, "a", failures)
        logs.append(a.log)
        ok = failures.check(a.home(), "start A: the home page did not show")

        def first_launch():
            mark = a.s.mark()
            if not a.s.check(a.s.launch(STUDY), "the study's Practise did not reach the application"):
                return False
            ok = plays(a.s, mark, "the first launch")
            ok = ok and every_instrument(a.s, mark, "the first launch")
            a.s.check(wait_for(lambda: (page_status(a.s) or [])[:1] == [OPENING_STUDY], 30, a.app),
                      "the page's newest line is {}, not {}".format((page_status(a.s) or [])[:1], [OPENING_STUDY]))
            return leave(a.s, "the first launch") and ok
        ok = ok and step("a: the first launch plays", first_launch)
        ok = ok and step("b: a score answered 404, then Try again", not_fetched_404, a, site_script)
        ok = ok and step("c: a score cut off, then Back to the lessons", connection_closed, a, site_script)
        ok = ok and step("d: the site stopped, then Try again", site_stopped, a, site)
        ok = ok and step("e: Quit on the window's page", quit_on_the_failure_page, a, site_script)
        a.end()

        # Start B: the decoding held 3 s. On a machine too busy to judge
        # the screen and press its Exit within the hold, once more with a
        # longer one.
        for hold in (3000, 12000):
            current = b = Start(run_dir, vlone, site, "b-{}".format(hold), failures,
                                VLONE_TEST_BANK_DELAY_MS=str(hold))
            logs.append(b.log)
            if not failures.check(b.home(), "start B: the home page did not show"):
                break
            ran = step("f: the sounds' screen, Exit, then the lesson (the banks held {} ms)".format(hold),
                       banks_left_then_played, b)
            b.end()
            if ran != LATE:
                break
            print("launch-e2e: the banks were decoded before the screen was judged and left; again with a "
                  "longer hold")
        else:
            failures.check(False, "the banks were decoded before their screen was judged and left, with every hold")

        # Start C: the decoding held 60 s.
        current = c = Start(run_dir, vlone, site, "c", failures, VLONE_TEST_BANK_DELAY_MS="60000")
        logs.append(c.log)
        if failures.check(c.home(), "start C: the home page did not show"):
            step("g: Quit on the sounds' screen", quit_while_loading_sounds, c)
        c.end()

        # Start D: a lesson's pages held 8 s.
        current = d = Start(run_dir, vlone, site, "d", failures, VLONE_TEST_PAGES_DELAY_MS="8000")
        logs.append(d.log)
        if failures.check(d.home(), "start D: the home page did not show"):
            if step("h: the pages' screen, Exit, then the lesson of three pages", pages_left_then_played, d):
                step("i: Quit on the pages' screen", quit_while_preparing_pages, d)
        d.end()
    finally:
        if current:
            current.end()
        site.resume()
        site.stop()
        print("launch-e2e: {:.0f} s in all".format(time.monotonic() - started))
    return failures.finish(logs)


if __name__ == "__main__":
    sys.exit(main())
