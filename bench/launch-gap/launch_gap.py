#!/usr/bin/env python3
"""The launch benchmark's runs (launch-gap.sh starts it in a desktop of its
own with a JACK dummy server): the demo lesson site with the window tests'
panel of launch buttons (tests/e2e/session_e2e.py, whose
"page-study-practice" presses the demo page's own Practise on Study in A
Minor and whose layout report says where it is), and the application
under VLONE_LAUNCH_GAPS=1, started afresh for each run with an empty cache
(its lesson files fetched by the first launch). Each run: the press as soon
as the home page shows, the game shown, its Exit; the press again, the
game, its Exit. The application's line for each launch gives the longest
hold of its main loop from the press to the game.

    launch_gap.py RUN_DIR VLONE RUNS"""

import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__)))),
                                "tests", "e2e"))

import session_e2e  # noqa: E402
from e2e_support import Failures, requests, start, start_site, stop, wait_for  # noqa: E402
from rate_e2e import SCREEN_EXIT, leave  # noqa: E402
from session_e2e import RED, Session  # noqa: E402

GAP = re.compile(r"^launch: the main loop was held at most ([0-9]+) ms from the press to the game \(LaunchGame\)$",
                 re.M)
# The first launch's hold may be at most this many times the second's.
LIMIT = 1.5


def launch_once(s, what):
    """The study's Practise pressed, its game shown, then its Exit: the
    longest hold the application says, or None."""
    mark = s.mark()
    if not s.check(s.launch("page-study-practice"), "{}: the press did not reach the application".format(what)):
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


def one_run(run_dir, vlone, site, failures, number):
    """One start of the application; (first, second) holds in ms, or None."""
    process, root, site_log = site
    env = dict(os.environ, VLONE_LESSON_SITE_ROOT=root, VLONE_PREVIEW_SITE_ROOT=root, VLONE_MEDIA_SERVER_ROOT=root,
               VLONE_DOWNLOAD_SERVICE_ROOT=root, VLONE_LAUNCH_GAPS="1",
               XDG_CACHE_HOME=os.path.join(run_dir, "cache-{}".format(number)))
    def layouts():
        return len([r for r in requests(site_log) if r["form"].get("session") == "layout"])
    before = layouts()
    log = os.path.join(run_dir, "app-{}.log".format(number))
    app = start([vlone], log, env)
    try:
        s = Session(run_dir, app, log, site_log, failures)
        if not s.check(wait_for(lambda: layouts() > before, 120, app) and s.content(120),
                       "run {}: the home page did not show".format(number)):
            return None
        first = launch_once(s, "run {}, the first launch".format(number))
        if first is None:
            return None
        second = launch_once(s, "run {}, the second launch".format(number))
        return None if second is None else (first, second)
    finally:
        stop(app)


def main():
    run_dir, vlone, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(run_dir, exist_ok=True)
    failures = Failures("launch-gap")
    script = os.path.join(run_dir, "home.js")
    with open(script, "w", encoding="utf-8") as handle:
        handle.write(session_e2e.home_script())
    site = start_site(run_dir, "site", "--demo", "--home-script", script, "--lifetime", "3600")
    logs = [site[2]]
    results = []
    try:
        for number in range(1, runs + 1):
            began = time.monotonic()
            held = one_run(run_dir, vlone, site, failures, number)
            logs.append(os.path.join(run_dir, "app-{}.log".format(number)))
            if held is None:
                break
            first, second = held
            results.append(held)
            print("launch-gap: run {}: the first launch held the main loop at most {} ms, the second {} ms "
                  "(ratio {:.2f}; {:.0f} s)".format(number, first, second, first / max(second, 1),
                                                    time.monotonic() - began), flush=True)
    finally:
        stop(site[0])
    if len(results) != runs:
        return failures.finish(logs)
    first = statistics.median(r[0] for r in results)
    second = statistics.median(r[1] for r in results)
    ratio = first / max(second, 1)
    print("launch-gap: medians over {} runs: the first launch {:.0f} ms, the second {:.0f} ms; ratio {:.2f} "
          "(at most {})".format(runs, first, second, ratio, LIMIT))
    if ratio > LIMIT:
        print("launch-gap: FAILED: the first launch after start-up holds the main loop {:.2f} times as long as "
              "the next".format(ratio))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
