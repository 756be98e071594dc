#!/usr/bin/env python3
"""The fake lesson site's demo mode, as ./run.sh starts it: the demo home
page on both servers (with a script of the caller's own), the demo lessons
under the names the launches ask for, the result page listing every
parameter, and files served in place with --serve.

    demo_test.py SCRATCH
Prints "demo-test: passed" and exits 0 when every check held; otherwise
prints each failed check and exits 1."""

import filecmp
import json
import os
import subprocess
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.realpath(__file__))
SITE = os.path.join(HERE, "fake_lesson_site.py")
FIXTURES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "fixtures")
LESSONS = os.path.join(HERE, "demo", "lessons")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def fetch(url, data=None):
    try:
        with urllib.request.urlopen(url, data=data, timeout=10) as answer:
            return answer.status, answer.read(), answer.headers.get("Content-Type", "")
    except urllib.error.HTTPError as error:
        return error.code, error.read(), ""


def start(scratch, name, *options):
    port_file = os.path.join(scratch, name + ".port")
    log = os.path.join(scratch, name + ".log")
    for stale in (port_file, log):
        if os.path.exists(stale):
            os.remove(stale)
    process = subprocess.Popen([sys.executable, SITE, "--port-file", port_file, "--log", log] + list(options),
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 30
    while not os.path.exists(port_file):
        if process.poll() is not None or time.monotonic() > deadline:
            output = process.communicate()[0].decode("utf-8", "replace")
            raise SystemExit("demo-test: the site did not start: " + output)
        time.sleep(0.05)
    with open(port_file, encoding="ascii") as handle:
        return process, "http://127.0.0.1:{}/".format(int(handle.read())), log


def main():
    scratch = sys.argv[1]
    os.makedirs(scratch, exist_ok=True)
    script = os.path.join(scratch, "extra.js")
    with open(script, "w", encoding="utf-8") as handle:
        handle.write("window.extraScriptRan = 'yes'; // </script> stays inside\n")
    served = os.path.join(FIXTURES, "zml", "repeat.layout")

    process, root, log = start(scratch, "demo", "--demo", "--lifetime", "0", "--home-script", script,
                               "--serve", "media/e2e/lesson.xml=" + served)
    try:
        # The home page on both servers: the bridge's calls, the lessons and
        # browseContent, with the extra script as the page's own.
        for path in ("vlone/home.php", "vlone/", "preview/vlone/home.php"):
            status, body, kind = fetch(root + path)
            page = body.decode("utf-8")
            check(status == 200 and kind.startswith("text/html"), path + ": not an HTML page")
            for text in ("setUsername", "setPassHash", "switchServer", "LaunchGame", "LaunchZML",
                         "LaunchTuner", "LaunchCalib", "LaunchMeter", "window.browseContent",
                         "window.extraScriptRan = 'yes'; // <\\/script> stays inside"):
                check(text in page, "{}: no \"{}\"".format(path, text))

        # The demo lessons: what LaunchGame and LaunchZML ask for.
        for path, file in (("media/demo/study.xml", "study.musicxml"),
                           ("media/demo/study1.png", "study1.png"),
                           ("media/demo/zmlode.xml", "ode.zml"),
                           ("media/demo/ode1.png", "ode1.png")):
            status, body, _ = fetch(root + path)
            with open(os.path.join(LESSONS, file), "rb") as handle:
                check(status == 200 and body == handle.read(), path + ": not the file " + file)
        status, body, _ = fetch(root + "media/e2e/lesson.xml")
        with open(served, "rb") as handle:
            check(status == 200 and body == handle.read(), "media/e2e/lesson.xml: not the file served in place")
        for path in ("media/demo/study2.png", "media/demo/ode2.png", "media/demo/lessons/write_lessons.py"):
            check(fetch(root + path)[0] == 404, path + ": served, but there is no such page")
        # Every launch button of the home page has an id of its own.
        status, body, _ = fetch(root + "vlone/home.php")
        page = body.decode("utf-8")
        for button in ("study-assess", "study-practice", "ode-assess", "ode-practice"):
            check('<button id="{}" onclick="launch(\'{}\')">'.format(button, button) in page,
                  "home page: no launch button {}".format(button))

        # The result page: every parameter, long values cut, text escaped.
        fields = [("userid", "demo-player"), ("songid", "9001"), ("score", "75"), ("assessment", "1"),
                  ("part", "-1"), ("staff", "-1"), ("voice", "-1"), ("assignmentId", "4301"),
                  ("notebynote", "0_0_0.1000_0.2000_0.0100_0.0080_0.00_1_0.000_52_0.00"),
                  ("format", "opus"), ("recording", "A" * 5000), ("devserver", "1"), ("odd", "<b>&")]
        status, body, _ = fetch(root + "result.php", urllib.parse.urlencode(fields).encode())
        page = body.decode("utf-8")
        check(status == 200, "result.php: status {}".format(status))
        check("(13 in all)" in page, "result.php: not 13 parameters counted")
        for key, value in fields:
            shown = value if len(value) <= 160 else value[:160] + "\u2026 (5000 characters)"
            shown = shown.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            check("<td>{}</td><td class=\"value\">{}</td>".format(key, shown) in page,
                  "result.php: the parameter {} is not listed".format(key))
        check("A" * 161 not in page, "result.php: the long recording is shown whole")
        check("window.browseContent" in page, "result.php: no browseContent")
        check('href="/preview/vlone/home.php"' in page, "result.php: no way back to the preview home page")

        # report.php is logged with its fields.
        fetch(root + "report.php", b"browseContent=42&page=result")
        with open(log, encoding="utf-8") as handle:
            records = [json.loads(line) for line in handle]
        check(any(r["path"] == "/report.php" and r["form"].get("browseContent") == "42" for r in records),
              "report.php: the report is not in the log")
    finally:
        process.terminate()
        process.wait(timeout=10)

    # Without --demo the plain pages stay as they were, and --serve still works.
    process, root, _ = start(scratch, "plain", "--serve", "/media/x/a.xml=" + served)
    try:
        status, body, _ = fetch(root + "vlone/home.php")
        check(status == 200 and b"The fake lesson site (production server)" in body,
              "plain mode: the home page changed")
        check(fetch(root + "media/demo/study.xml")[0] == 404, "plain mode: serves the demo lessons")
        check(fetch(root + "media/x/a.xml")[0] == 200, "plain mode: --serve is not honoured")
    finally:
        process.terminate()
        process.wait(timeout=10)

    # Refused command lines: a script without the demo, a missing file.
    for options, text in ((["--home-script", script], "--home-script needs --demo"),
                          (["--serve", "a.xml=/no/such/file"], "no file at /no/such/file"),
                          (["--serve", "a.xml"], "--serve takes PATH=FILE")):
        run = subprocess.run([sys.executable, SITE] + options, capture_output=True, text=True, timeout=20)
        check(run.returncode == 2 and text in run.stderr, "{}: not refused with \"{}\"".format(options, text))

    if failures:
        for failure in failures:
            print("demo-test: " + failure)
        return 1
    print("demo-test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
