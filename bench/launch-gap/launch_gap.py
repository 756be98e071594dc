#!/usr/bin/env python3
"""The launch benchmark's runs (launch-gap.sh starts it in a desktop of its
own with a JACK dummy server): the demo lesson site with the window tests'
panel of launch buttons (tests/e2e/session_e2e.py, whose
"page-study-practice" presses the demo page's own Practise on Study in A
Minor and whose layout report says where it is) and two of the benchmark's
own, and the application under VLONE_LAUNCH_GAPS=1, started afresh for each
run with an empty cache (its lesson files fetched by each first launch).

Each run: the study pressed as soon as the home page shows, its game shown,
its Exit; the study again; then a lesson of twelve pages at 2200 x 1700
(made here: a score of twelve pages and its page images, served by the
site under the launch's names), twice the same way. The application's line
for each launch gives the longest hold of its main loop from the press to
the game; each lesson's first launch may hold it at most LIMIT times as
long as its second, or MARGIN_MS more, whichever is larger.

Then, in one more start, a session of SERIES lessons: the study launched
under a name of its own each time (so each fetches and shows its own
files), left, and the application's resident memory read after each. It
may grow by at most SERIES_GROWTH_KB a launch after the third.

    launch_gap.py RUN_DIR VLONE RUNS"""

import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__)))),
                                "tests", "e2e"))

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))

import session_e2e  # noqa: E402
from e2e_support import (Failures, paged_score, requests, start, start_site, stop, wait_for,  # noqa: E402
                         write_page_png)
from rate_e2e import SCREEN_EXIT, leave  # noqa: E402
from session_e2e import RED, Session  # noqa: E402

GAP = re.compile(r"^launch: the main loop was held at most ([0-9]+) ms from the press to the game \(LaunchGame\)$",
                 re.M)
# The first launch's hold may be at most this many times the second's, or
# this much more, whichever is larger.
LIMIT = 1.5
MARGIN_MS = 10
# The session of many lessons: its launches, and how much the resident
# memory may grow a launch after the third.
SERIES = 12
SERIES_GROWTH_KB = 2048
# The lesson of many pages.
PAGES = 12
PAGE_SIZE = (2200, 1700)

# The benchmark's own launches on the panel, as session_e2e's are given:
# practice at the lesson's own tempo, no countdown; the bridge method, song
# id, content name and files under /media/ ("#": the press's number, so
# that each press of "bench-series" is a lesson of its own).
LAUNCHES = {
    "bench-pages": [-10, -1, -1, 0, "LaunchGame", "9101", "benchpages", "bench/lesson"],
    "bench-series": [-10, -1, -1, 0, "LaunchGame", "9102", "series#", "series#/study"],
}


def lesson_files(run_dir):
    """The site's --serve entries: the lesson of many pages (its score and
    pages written now) and the study under every name of the series."""
    folder = os.path.join(run_dir, "lesson")
    os.makedirs(folder, exist_ok=True)
    score = os.path.join(folder, "lesson.xml")
    with open(score, "w", encoding="utf-8") as handle:
        handle.write(paged_score(PAGES, "Twelve Pages", PAGE_SIZE))
    serve = ["media/bench/lesson.xml=" + score]
    for n in range(1, PAGES + 1):
        page = os.path.join(folder, "lesson{}.png".format(n))
        write_page_png(page, *PAGE_SIZE)
        serve.append("media/bench/lesson{}.png={}".format(n, page))
    lessons = os.path.join(ROOT, "tools", "fake-lesson-site", "demo", "lessons")
    for n in range(1, SERIES + 1):
        serve.append("media/series{}/study.xml={}".format(n, os.path.join(lessons, "study.musicxml")))
        serve.append("media/series{}/study1.png={}".format(n, os.path.join(lessons, "study1.png")))
    args = []
    for entry in serve:
        args += ["--serve", entry]
    return args


def resident_kb(process):
    """The process's resident memory in kB (VmRSS), or 0."""
    try:
        with open("/proc/{}/status".format(process.pid), encoding="utf-8") as handle:
            for line in handle:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def launch_once(s, what, button="page-study-practice"):
    """A lesson's launch pressed, its game shown, then its Exit: the
    longest hold the application says, or None."""
    mark = s.mark()
    if not s.check(s.launch(button), "{}: the press did not reach the application".format(what)):
        return None
    found = wait_for(lambda: GAP.search(s.since(mark)), 120, s.app)
    if not s.check(found, "{}: the application printed no launch gap (is it built with VLONE_LAUNCH_GAPS?)"
                   .format(what)):
        return None
    s.check(wait_for(lambda: not s.page_shows() and s.drawn(SCREEN_EXIT, RED), 60, s.app),
            "{}: the game did not show".format(what))
    if not leave(s, what):
        return None
    return int(found.group(1))


def started(run_dir, vlone, site, failures, name):
    """The application started afresh (an empty cache), once its home page
    shows: (process, session), or None."""
    process, root, site_log = site
    env = dict(os.environ, VLONE_LESSON_SITE_ROOT=root, VLONE_PREVIEW_SITE_ROOT=root, VLONE_MEDIA_SERVER_ROOT=root,
               VLONE_DOWNLOAD_SERVICE_ROOT=root, VLONE_LAUNCH_GAPS="1",
               XDG_CACHE_HOME=os.path.join(run_dir, "cache-{}".format(name)))
    def layouts():
        return len([r for r in requests(site_log) if r["form"].get("session") == "layout"])
    before = layouts()
    log = os.path.join(run_dir, "app-{}.log".format(name))
    app = start([vlone], log, env)
    s = Session(run_dir, app, log, site_log, failures)
    if not s.check(wait_for(lambda: layouts() > before, 120, app) and s.content(120),
                   "{}: the home page did not show".format(name)):
        stop(app)
        return None
    return app, s


def one_run(run_dir, vlone, site, failures, number):
    """One start of the application: {lesson: (first, second)} holds in ms,
    or None."""
    begun = started(run_dir, vlone, site, failures, "run-{}".format(number))
    if begun is None:
        return None
    app, s = begun
    try:
        held = {}
        for lesson, button in (("the study", "page-study-practice"), ("the lesson of 12 pages", "bench-pages")):
            first = launch_once(s, "run {}, {}'s first launch".format(number, lesson), button)
            if first is None:
                return None
            second = launch_once(s, "run {}, {}'s second launch".format(number, lesson), button)
            if second is None:
                return None
            held[lesson] = (first, second)
        return held
    finally:
        stop(app)


def series(run_dir, vlone, site, failures):
    """A session of SERIES different lessons: the resident memory (kB)
    after each, or None."""
    begun = started(run_dir, vlone, site, failures, "series")
    if begun is None:
        return None
    app, s = begun
    try:
        memory = []
        for n in range(1, SERIES + 1):
            if launch_once(s, "the session's lesson {}".format(n), "bench-series") is None:
                return None
            memory.append(resident_kb(app))
            print("launch-gap: the session's lesson {} left: resident memory {:.1f} MB"
                  .format(n, memory[-1] / 1024.0), flush=True)
        return memory
    finally:
        stop(app)


def main():
    run_dir, vlone, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(run_dir, exist_ok=True)
    failures = Failures("launch-gap")
    script = os.path.join(run_dir, "home.js")
    with open(script, "w", encoding="utf-8") as handle:
        handle.write(session_e2e.home_script(LAUNCHES))
    site = start_site(run_dir, "site", "--demo", "--home-script", script, "--lifetime", "3600",
                      *lesson_files(run_dir))
    logs = [site[2]]
    results = []
    memory = None
    try:
        for number in range(1, runs + 1):
            began = time.monotonic()
            held = one_run(run_dir, vlone, site, failures, number)
            logs.append(os.path.join(run_dir, "app-run-{}.log".format(number)))
            if held is None:
                break
            results.append(held)
            for lesson, (first, second) in held.items():
                print("launch-gap: run {}, {}: the first launch held the main loop at most {} ms, the second {} ms "
                      "(ratio {:.2f})".format(number, lesson, first, second, first / max(second, 1)), flush=True)
            print("launch-gap: run {} took {:.0f} s".format(number, time.monotonic() - began), flush=True)
        if len(results) == runs:
            memory = series(run_dir, vlone, site, failures)
            logs.append(os.path.join(run_dir, "app-series.log"))
    finally:
        stop(site[0])
    if len(results) != runs or memory is None:
        return failures.finish(logs)
    status = 0
    for lesson in results[0]:
        first = statistics.median(r[lesson][0] for r in results)
        second = statistics.median(r[lesson][1] for r in results)
        allowed = max(LIMIT * second, second + MARGIN_MS)
        print("launch-gap: {}, medians over {} runs: the first launch {:.0f} ms, the second {:.0f} ms; ratio {:.2f} "
              "(at most {:.0f} ms: {} times the second, or {} ms more)".format(
                  lesson, runs, first, second, first / max(second, 1), allowed, LIMIT, MARGIN_MS))
        if first > allowed:
            print("launch-gap: FAILED: {}'s first launch holds the main loop {:.0f} ms, more than {:.0f} ms"
                  .format(lesson, first, allowed))
            status = 1
    growth = (memory[-1] - memory[2]) / float(len(memory) - 3)
    print("launch-gap: a session of {} lessons: resident memory {} MB; {:.2f} MB a launch after the third "
          "(at most {:.1f})".format(len(memory), ", ".join("{:.0f}".format(kb / 1024.0) for kb in memory),
                                   growth / 1024.0, SERIES_GROWTH_KB / 1024.0))
    if growth > SERIES_GROWTH_KB:
        print("launch-gap: FAILED: the session's memory grows {:.2f} MB with each lesson".format(growth / 1024.0))
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
