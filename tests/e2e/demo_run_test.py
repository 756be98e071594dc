#!/usr/bin/env python3
"""The demo lesson site and the application started the way ./run.sh starts
them (tools/fake-lesson-site/demo-session.sh), in a desktop of its own
(under-desktop.sh):
1. without VLONE_LESSON_SITE_ROOT: the demo site starts, the application
   loads its home page (the home request carries the user agent "VLOne Mac
   <build>", and the page reports that it found "stonebright"); SIGTERM to
   the session stops the application and the site (by its process id);
   at the window's default size the page's "What happened" box is in view
   without scrolling; the page's buttons reach the application: signing in
   stores the user name (read back through the bridge), the server switch
   and the ruler print their lines, the header names the server chosen
   as its button does;
   loaded again, the page shows the name still signed in and the server
   still chosen; each lesson button asks for its lesson with the
   arguments it promises (the guitar's part, assessed and waiting for a tap,
   or practice starting after a countdown) and files the site serves (the
   launches themselves are caught on the page, not run);
2. with VLONE_LESSON_SITE_ROOT set: no demo site is started and the
   application opens that site.
    demo_run_test.py APP SCRATCH"""

import json
import os
import re
import sys
import urllib.request

from e2e_support import (DEMO_SESSION, USER_AGENT, Failures, process_exists, requests, start, start_site, stop,
                         wait_for)


# The lesson buttons: bridge method, the part a guitarist plays, and the
# mode: assessed takes submit their results, so the game waits for a tap
# ("Tap or Click to Begin", submission option 0 or more) and has no
# countdown; practice takes submit nothing by themselves (only Save score on
# their result screen sends them) and start after a countdown.
LAUNCHES = {
    "study-assess": ("LaunchGame", 0, "assessed"),
    "study-practice": ("LaunchGame", 0, "practice"),
    "ode-assess": ("LaunchZML", 1, "assessed"),
    "ode-practice": ("LaunchZML", 1, "practice"),
}


def check_launch(failures, button, method, args):
    """The arguments of one lesson button's launch, and its files on the site."""
    expected_method, part, mode = LAUNCHES[button]
    failures.check(method == expected_method, "{} calls {}, not {}".format(button, method, expected_method))
    if not failures.check(len(args) == 26, "{} passes {} arguments, not 26".format(button, len(args))):
        return
    failures.check(args[6] == part, "{} assesses part {}, not the guitar's part {}".format(button, args[6], part))
    assessed, submission, countdown = args[9] != -10, args[22], args[25]
    if mode == "assessed":
        failures.check(assessed and submission >= 1 and countdown <= 1,
                       "{}: not an assessed take that waits for a tap (assessment {}, submission {}, countdown {})"
                       .format(button, args[9], submission, countdown))
    else:
        failures.check(not assessed and submission == -1 and countdown > 1,
                       "{}: not a practice take with a countdown and no tap (assessment {}, submission {}, "
                       "countdown {})".format(button, args[9], submission, countdown))
    stem = args[3]
    folder, name = stem.rsplit("/", 1)
    score = stem + ".xml" if method == "LaunchGame" else folder + "/zml" + name + ".xml"
    for url in (score, stem + "1.png"):
        try:
            with urllib.request.urlopen(url, timeout=10) as answer:
                failures.check(answer.status == 200, "{}: {} answers {}".format(button, url, answer.status))
        except OSError as error:
            failures.check(False, "{}: {} cannot be fetched ({})".format(button, url, error))


def home_requests(log):
    return [r for r in requests(log) if r["method"] == "GET" and r["path"] in ("/vlone/", "/vlone/home.php")]


def main():
    app, scratch = sys.argv[1], sys.argv[2]
    failures = Failures("demo-run-test")
    os.makedirs(scratch, exist_ok=True)

    # 1. The demo site.
    site_log = os.path.join(scratch, "demo-site.log")
    session_out = os.path.join(scratch, "session.out")
    # Once loaded, the page tells where its "What happened" box is, then
    # presses its buttons as a user would (the lesson launches are caught and
    # reported instead of run) and loads itself again, and then tells what it
    # shows.
    script = os.path.join(scratch, "press.js")
    with open(script, "w", encoding="utf-8") as handle:
        handle.write("window.addEventListener('load', function () {\n"
                     "  function shown() {\n"
                     "    return {stored: document.getElementById('stored').textContent,\n"
                     "            server: document.getElementById('server').textContent,\n"
                     "            button: document.getElementById('preview').textContent};\n"
                     "  }\n"
                     "  if (window.sessionStorage.getItem('press-test-pressed')) {\n"
                     "    report({again: JSON.stringify(shown())});\n"
                     "    return;\n"
                     "  }\n"
                     "  var box = document.getElementById('status').parentNode.getBoundingClientRect();\n"
                     "  report({status_box: JSON.stringify({left: box.left, top: box.top, right: box.right,\n"
                     "          width: window.innerWidth, height: window.innerHeight})});\n"
                     "  var pressing = '';\n"
                     "  var bridgeAsk = ask;\n"
                     "  ask = function (name, args) {\n"
                     "    if (name !== 'LaunchGame' && name !== 'LaunchZML') return bridgeAsk(name, args);\n"
                     "    report({launched: pressing, method: name, args: JSON.stringify(args)});\n"
                     "    return {reached: false};\n"
                     "  };\n"
                     "  ['signin', 'preview', 'ruler'].concat(" + json.dumps(sorted(LAUNCHES)) + ")"
                     ".forEach(function (id) { pressing = id; document.getElementById(id).click(); });\n"
                     "  report({pressed: JSON.stringify(shown())});\n"
                     "  window.sessionStorage.setItem('press-test-pressed', '1');\n"
                     "  setTimeout(function () { window.location.reload(); }, 500);\n"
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
    box = wait_for(lambda: [json.loads(r["form"]["status_box"]) for r in requests(site_log)
                            if "status_box" in r["form"]], 30, session)
    if failures.check(box, "the demo home page did not tell where its \"What happened\" box is"):
        box = box[0]
        # About the window's default size, 1024 x 768 (the menu bar takes
        # some of the height, the window's fitting to the screen a little).
        failures.check(960 <= box["width"] <= 1024 and 700 <= box["height"] <= 768,
                       "the page is not shown at the window's default size: {}".format(box))
        failures.check(0 <= box["left"] and box["right"] <= box["width"] and 0 <= box["top"] <= box["height"] - 100,
                       "\"What happened\" is not in view without scrolling: {}".format(box))
    pressed = wait_for(lambda: [json.loads(r["form"]["pressed"]) for r in requests(site_log)
                                if "pressed" in r["form"]], 30, session)
    failures.check(pressed and pressed[0]["stored"] == "signed in as demo-player",
                   "signing in on the demo page did not store the user name: {}".format(pressed))
    failures.check(pressed and pressed[0]["server"] and pressed[0]["server"] == pressed[0]["button"],
                   "the header does not name the preview server as its button does once it is chosen: {}".format(
                       pressed))
    again = wait_for(lambda: [json.loads(r["form"]["again"]) for r in requests(site_log)
                              if "again" in r["form"]], 30, session)
    failures.check(again and pressed and again[0] == {"stored": "signed in as demo-player",
                                                      "server": pressed[0]["button"], "button": pressed[0]["button"]},
                   "loaded again, the page does not show the name signed in and the server chosen: {}".format(again))
    homes = home_requests(site_log)
    failures.check(homes and all(USER_AGENT.match(r["headers"].get("User-Agent", "")) for r in homes),
                   "the home page was not asked for with the user agent \"VLOne Mac <build>\"")
    with open(session_out, encoding="utf-8", errors="replace") as handle:
        started = re.search(r"^run: the demo lesson site is at (http://127\.0\.0\.1:\d+/)vlone/home\.php "
                            r"\(process (\d+)\)$", handle.read(), re.M)
    failures.check(started, "the session did not say where the demo site is")
    def launches():
        return {r["form"]["launched"]: r["form"] for r in requests(site_log) if "launched" in r["form"]}
    launched = wait_for(lambda: len(launches()) >= len(LAUNCHES) and launches(), 30, session) or launches()
    failures.check(sorted(launched) == sorted(LAUNCHES),
                   "the lesson buttons launched {}, not {}".format(sorted(launched), sorted(LAUNCHES)))
    for button, form in sorted(launched.items()):
        if button in LAUNCHES:
            check_launch(failures, button, form["method"], json.loads(form["args"]))
    status = stop(session)
    with open(session_out, encoding="utf-8", errors="replace") as handle:
        printed = handle.read()
    for line in ("switchServer was pressed", "LAUNCHING DEBUG RULER"):
        failures.check(line in printed, "the application did not print \"{}\"".format(line))
    failures.check(status == 143, "the session ended with status {} after SIGTERM, not 143".format(status))
    if started:
        site_pid = int(started.group(2))
        failures.check(wait_for(lambda: not process_exists(site_pid), 30), "the demo site was not stopped")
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
