#!/usr/bin/env python3
"""The demo lesson site and the application started the way ./run.sh starts
them (tools/fake-lesson-site/demo-session.sh), in a desktop of its own
(under-desktop.sh):
1. without VLONE_LESSON_SITE_ROOT: the demo site starts, the application
   loads its home page (the home request carries the user agent "VLOne Mac
   <build>", and the page reports that it found "stonebright"); SIGTERM to
   the session stops the application and the site (by its process id);
   the page's buttons reach the application: signing in stores the user
   name (read back through the bridge), the server switch and the ruler
   print their lines;
2. with VLONE_LESSON_SITE_ROOT set: no demo site is started and the
   application opens that site.
    demo_run_test.py APP SCRATCH"""

import os
import re
import sys

from e2e_support import (DEMO_SESSION, USER_AGENT, Failures, process_exists, requests, start, start_site, stop,
                         wait_for)


def home_requests(log):
    return [r for r in requests(log) if r["method"] == "GET" and r["path"] in ("/vlone/", "/vlone/home.php")]


def main():
    app, scratch = sys.argv[1], sys.argv[2]
    failures = Failures("demo-run-test")
    os.makedirs(scratch, exist_ok=True)

    # 1. The demo site.
    site_log = os.path.join(scratch, "demo-site.log")
    session_out = os.path.join(scratch, "session.out")
    # Once loaded, the page presses its buttons as a user would.
    script = os.path.join(scratch, "press.js")
    with open(script, "w", encoding="utf-8") as handle:
        handle.write("window.addEventListener('load', function () {\n"
                     "  ['signin', 'preview', 'ruler'].forEach(function (id) { document.getElementById(id).click(); });\n"
                     "  report({pressed: document.getElementById('stored').textContent});\n"
                     "});\n")
    env = dict(os.environ, VLONE_DEMO_SITE_LOG=site_log, VLONE_DEMO_HOME_SCRIPT=script)
    session = start([DEMO_SESSION, app], session_out, env)
    loaded = wait_for(lambda: [r for r in requests(site_log) if r["path"] == "/report.php"
                               and r["form"].get("demo") == "home-loaded"], 120, session)
    failures.check(loaded, "the demo home page did not report that it loaded")
    if loaded:
        failures.check(loaded[0]["form"].get("stonebright") == "yes",
                       "the demo home page found no \"stonebright\" object")
        failures.check(loaded[0]["form"].get("server") == "production", "the home page is not the production one")
    pressed = wait_for(lambda: [r for r in requests(site_log) if "pressed" in r["form"]], 30, session)
    failures.check(pressed and pressed[0]["form"]["pressed"] == "signed in as demo-player",
                   "signing in on the demo page did not store the user name")
    homes = home_requests(site_log)
    failures.check(homes and all(USER_AGENT.match(r["headers"].get("User-Agent", "")) for r in homes),
                   "the home page was not asked for with the user agent \"VLOne Mac <build>\"")
    with open(session_out, encoding="utf-8", errors="replace") as handle:
        started = re.search(r"^run: the demo lesson site is at (http://127\.0\.0\.1:\d+/)vlone/home\.php "
                            r"\(process (\d+)\)$", handle.read(), re.M)
    failures.check(started, "the session did not say where the demo site is")
    status = stop(session)
    with open(session_out, encoding="utf-8", errors="replace") as handle:
        printed = handle.read()
    for line in ("switchServer was pressed", "LAUNCHING DEBUG RULER"):
        failures.check(line in printed, "the application did not print \"{}\"".format(line))
    failures.check(status == 143, "the session ended with status {} after SIGTERM, not 143".format(status))
    if started:
        site_pid = int(started.group(2))
        failures.check(wait_for(lambda: not process_exists(site_pid), 10), "the demo site was not stopped")
    if failures.items:
        return failures.finish([session_out, site_log])

    # 2. A lesson site of the caller's own.
    site, root, own_log = start_site(scratch, "own-site")
    try:
        env = dict(os.environ, VLONE_LESSON_SITE_ROOT=root)
        env.pop("VLONE_DEMO_SITE_LOG", None)
        own_out = os.path.join(scratch, "own-session.out")
        session = start([DEMO_SESSION, app], own_out, env)
        failures.check(wait_for(lambda: home_requests(own_log), 120, session),
                       "with VLONE_LESSON_SITE_ROOT set the application did not open that site")
        stop(session)
        with open(own_out, encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        failures.check("run: opening the lesson site at {} (no demo site started)".format(root) in text,
                       "the session did not say it opens the given site")
        failures.check("the demo lesson site is at" not in text, "a demo site was started all the same")
    finally:
        stop(site)
    return failures.finish([os.path.join(scratch, "own-session.out"), own_log])


if __name__ == "__main__":
    sys.exit(main())
