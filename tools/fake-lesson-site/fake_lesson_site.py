#!/usr/bin/env python3
"""A stand-in for the lesson site and its services, for tests and local runs.

Serves on one loopback address (127.0.0.1 by default, a free port unless one
is given) the paths the application uses on both servers:

  vlone/, vlone/home.php                      home page of the production server
  preview/vlone/, preview/vlone/home.php      home page of the preview server
                                              (both define browseContent(n), which asks
                                              for report.php?step=browse&value=n)
  vlone/ajax/timetrack.php (and preview/...)  time tracking (answers "OK")
  result.php                                  result page (GET or POST)
  report.php                                  a test page's report (GET or POST; answers "OK")
  pages/<name>                                the site's test pages (this program's pages/ folder)
  media/<path>                                lesson files from the --media folder
                                              (.html and .txt files as pages and texts)
  download.aspx?filename=<path>&username=&passwordhash=
                                              a file of the --media folder
  downloadcrc.aspx?filename=<path>            "<crc>xxxxxxxx.ext</crc>": the file's
                                              CRC-32 in 8 lower-case hex digits

Every request is written to the --log file as one JSON line (method, path,
query, headers, form fields) before it is answered, so a test can see that
a request arrived even when the answer never comes.

Answers can be scripted with --script FILE, a JSON object read afresh for
every request, keyed by path (without the query):

  {"/media/a.xml": {"status": 500},
   "/media/b.xml": {"redirect": "/media/a.xml"},           302 unless "status" says
   "/media/c.xml": {"truncate": 10},                       full length announced, 10 bytes sent
   "/media/d.xml": {"no_length": true},                    no Content-Length, close ends the body
   "/media/e.xml": {"hang": true},                         request read, nothing ever answered
   "/vlone/": {"hold": true},                              request read, answered once the script no
                                                           longer holds this rule, as it then says
   "/result.php": {"close": true},                         request and body read, connection closed
                                                           without a word
   "/result.php": {"status": 204},                         204 (and 304) carry no body
   "/result.php": {"headers": {"Content-Disposition": "attachment; filename=r.txt"}}
   "/media/f.xml": {"stall_after": 100},                   headers and 100 bytes, then silence
   "/downloadcrc.aspx": {"body": "<crc>../../x.png</crc>"}, a body of its own
   "/media/g.xml": {"delay_ms": 200, "headers": {"X-A": "1"}}}

With --tls-cert and --tls-key the server speaks https only.

--serve PATH=FILE (repeatable) serves FILE at PATH (e.g. media/x/a.xml), so
a lesson can be read in place under the names a launch asks for.

--demo makes it the project's demo lesson site (./run.sh): the home pages
are demo/home.html (user name, server switch, the demo lessons, tuner,
calibration and ruler; --home-script FILE adds a script of its own to it,
run as the page loads), the result page lists every parameter it received
(demo/result.html), and the demo lessons are served from demo/lessons:
  media/demo/study.xml, study<N>.png      study.musicxml (Study in A Minor) and its pages
  media/demo/zmlode.xml, ode<N>.png       ode.zml (Ode to Joy) and its pages
Both pages define browseContent(id), which reports the id to report.php.

The port in use is written to --port-file once the server listens (written
aside and renamed, so a reader never sees half a number). The server stops
on SIGTERM or SIGINT, when the process that started it ends, and after
--lifetime seconds at the latest, so a crashed test leaves nothing running.
"""

import argparse
import binascii
import html
import json
import os
import signal
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Longest time one scripted connection is held without an answer.
MAX_HANG_SECONDS = 120.0

HOME_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>{title}</title>
<script>function browseContent(n) {{ new Image().src = '/report.php?step=browse&value=' + n; }}</script></head>
<body><h1>{title}</h1><p>The fake lesson site ({server} server).</p></body></html>
"""

# Pages and texts among the media files are shown as such; anything else is
# a file to download.
MEDIA_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".htm": "text/html; charset=utf-8",
    ".txt": "text/plain; charset=utf-8",
}

RESULT_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Result</title></head>
<body><h1>Result</h1><ul>{items}</ul></body></html>
"""


# The site's own test pages and the demo site's pages, beside this program.
HERE = os.path.dirname(os.path.realpath(__file__))
PAGES = os.path.join(HERE, "pages")
DEMO = os.path.join(HERE, "demo")

# URL path -> file of the demo lessons, as the launches of demo/home.html ask
# for them ("LaunchZML" asks for the score as zml + name).
LESSONS = os.path.join(DEMO, "lessons")
DEMO_FILES = {
    "media/demo/study.xml": os.path.join(LESSONS, "study.musicxml"),
    "media/demo/study1.png": os.path.join(LESSONS, "study1.png"),
    "media/demo/zmlode.xml": os.path.join(LESSONS, "ode.zml"),
    "media/demo/ode1.png": os.path.join(LESSONS, "ode1.png"),
}

FILE_TYPES = dict(MEDIA_TYPES, **{".png": "image/png", ".xml": "application/xml"})

# Longest value the demo result page shows whole.
DEMO_VALUE_CHARS = 160


class Site:
    def __init__(self, args):
        self.media = os.path.realpath(args.media) if args.media else None
        self.script_path = args.script
        self.log_path = args.log
        self.account = args.account
        self.demo = args.demo
        self.home_script = args.home_script_text
        self.served = dict(DEMO_FILES) if args.demo else {}
        self.served.update(args.served)
        self.log_lock = threading.Lock()
        self.stopping = threading.Event()

    def script(self):
        if not self.script_path:
            return {}
        try:
            with open(self.script_path, encoding="utf-8") as handle:
                data = json.load(handle)
            return data if isinstance(data, dict) else {}
        except (OSError, ValueError):
            return {}

    def log(self, record):
        if not self.log_path:
            return
        line = json.dumps(record, ensure_ascii=False, sort_keys=True) + "\n"
        with self.log_lock:
            with open(self.log_path, "a", encoding="utf-8") as handle:
                handle.write(line)
                handle.flush()

    def media_file(self, relative):
        """The file of the media folder at the relative path, or None when it
        is absent or the path leads outside the folder."""
        return file_in(self.media, relative)


def file_in(folder, relative):
    """The file of the folder at the relative path, or None when it is
    absent or the path leads outside the folder."""
    if not folder or not relative:
        return None
    candidate = os.path.realpath(os.path.join(folder, relative))
    if candidate != folder and not candidate.startswith(folder + os.sep):
        return None
    return candidate if os.path.isfile(candidate) else None


class Handler(BaseHTTPRequestHandler):
    server_version = "FakeLessonSite/1"
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):  # noqa: A002 - keep stderr quiet
        pass

    @property
    def site(self):
        return self.server.site

    def do_GET(self):
        self.handle_any(b"")

    def do_HEAD(self):
        self.handle_any(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.handle_any(body)

    def handle_any(self, body):
        parsed = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parsed.path)
        query = urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        form = {}
        content_type = self.headers.get("Content-Type", "")
        if body and content_type.startswith("application/x-www-form-urlencoded"):
            form = urllib.parse.parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True)
        self.site.log({
            "method": self.command,
            "path": path,
            "raw_query": parsed.query,
            "query": {key: values[-1] for key, values in query.items()},
            "headers": {key: value for key, value in self.headers.items()},
            "form": {key: values[-1] for key, values in form.items()},
            "body_length": len(body),
        })

        rule = self.site.script().get(path) or {}
        if not isinstance(rule, dict):
            rule = {}
        if rule.get("hold"):
            rule = self.held_until_rescripted(path, rule)
        if rule.get("delay_ms"):
            time.sleep(min(float(rule["delay_ms"]) / 1000.0, MAX_HANG_SECONDS))
        if rule.get("hang"):
            self.hold()
            return
        if rule.get("close"):
            # The whole request was read and logged: the site may have it,
            # but the client gets no answer.
            self.close_connection = True
            return
        if "redirect" in rule:
            self.answer(int(rule.get("status", 302)), b"", extra={"Location": rule["redirect"]}, rule=rule)
            return

        status, payload, content_type = self.default_answer(path, query, form)
        if "body" in rule:
            status = 200
            payload = str(rule["body"]).encode("utf-8")
            content_type = "text/plain; charset=utf-8"
        if "status" in rule:
            status = int(rule["status"])
        if status in (204, 304):
            payload = b""
        self.answer(status, payload, content_type=content_type, rule=rule)

    def default_answer(self, path, query, form):
        stripped = path.lstrip("/")
        if stripped in self.site.served:
            found = self.site.served[stripped]
            if not os.path.isfile(found):
                return 404, b"not found\n", "text/plain"
            with open(found, "rb") as handle:
                return 200, handle.read(), FILE_TYPES.get(os.path.splitext(stripped)[1].lower(), "application/octet-stream")
        if self.site.demo:
            answer = self.demo_answer(stripped, query, form)
            if answer:
                return answer
        if stripped in ("vlone/", "vlone/home.php"):
            return 200, HOME_PAGE.format(title="VLOne", server="production").encode(), "text/html; charset=utf-8"
        if stripped in ("preview/vlone/", "preview/vlone/home.php"):
            return 200, HOME_PAGE.format(title="VLOne preview", server="preview").encode(), "text/html; charset=utf-8"
        if stripped in ("vlone/ajax/timetrack.php", "preview/vlone/ajax/timetrack.php"):
            return 200, b"OK\n", "text/plain"
        if stripped == "result.php":
            fields = dict(form)
            fields.update(query)
            items = "".join("<li>{}={}</li>".format(html.escape(k), html.escape(v[-1])) for k, v in fields.items())
            return 200, RESULT_PAGE.format(items=items).encode(), "text/html; charset=utf-8"
        if stripped == "report.php":
            return 200, b"OK\n", "text/plain"
        if stripped.startswith("pages/"):
            found = file_in(os.path.realpath(PAGES), stripped[len("pages/"):])
            if not found:
                return 404, b"not found\n", "text/plain"
            with open(found, "rb") as handle:
                return 200, handle.read(), MEDIA_TYPES.get(os.path.splitext(found)[1].lower(), "text/plain")
        if stripped.startswith("media/"):
            return self.file_answer(stripped[len("media/"):])
        if stripped == "download.aspx":
            if self.site.account:
                user, _, hash_ = self.site.account.partition(":")
                if query.get("username", [""])[-1] != user or query.get("passwordhash", [""])[-1] != hash_:
                    return 403, b"forbidden\n", "text/plain"
            return self.file_answer(query.get("filename", [""])[-1])
        if stripped == "downloadcrc.aspx":
            relative = query.get("filename", [""])[-1]
            found = self.site.media_file(relative)
            if not found:
                return 404, b"not found\n", "text/plain"
            with open(found, "rb") as handle:
                crc = binascii.crc32(handle.read()) & 0xFFFFFFFF
            extension = os.path.splitext(relative)[1]
            return 200, "<crc>{:08x}{}</crc>".format(crc, extension).encode(), "text/plain"
        return 404, b"not found\n", "text/plain"

    def demo_answer(self, stripped, query, form):
        """The demo site's home and result pages, or None for any other path."""
        if stripped in ("vlone/", "vlone/home.php", "preview/vlone/", "preview/vlone/home.php"):
            with open(os.path.join(DEMO, "home.html"), encoding="utf-8") as handle:
                page = handle.read()
            if self.site.home_script:
                script = self.site.home_script.replace("</", "<\\/")
                page = page.replace("<!-- extra script -->", "<script>\n" + script + "\n</script>")
            return 200, page.encode("utf-8"), "text/html; charset=utf-8"
        if stripped == "result.php":
            fields = dict(form)
            fields.update(query)
            rows = []
            for key, values in fields.items():
                value = values[-1]
                shown = value if len(value) <= DEMO_VALUE_CHARS else "{}… ({} characters)".format(
                    value[:DEMO_VALUE_CHARS], len(value))
                rows.append('<tr><td>{}</td><td class="value">{}</td></tr>'.format(
                    html.escape(key), html.escape(shown)))
            home = "preview/vlone/home.php" if fields.get("devserver", [""])[-1] == "1" else "vlone/home.php"
            with open(os.path.join(DEMO, "result.html"), encoding="utf-8") as handle:
                page = handle.read()
            page = page.replace("{count}", str(len(rows))).replace("{rows}", "\n".join(rows)).replace("{home}", home)
            return 200, page.encode("utf-8"), "text/html; charset=utf-8"
        return None

    def file_answer(self, relative):
        found = self.site.media_file(relative)
        if not found:
            return 404, b"not found\n", "text/plain"
        with open(found, "rb") as handle:
            return 200, handle.read(), MEDIA_TYPES.get(os.path.splitext(found)[1].lower(), "application/octet-stream")

    def answer(self, status, payload, content_type="text/plain", extra=None, rule=None):
        rule = rule or {}
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            if not rule.get("no_length"):
                self.send_header("Content-Length", str(len(payload)))
            for key, value in (extra or {}).items():
                self.send_header(key, value)
            for key, value in (rule.get("headers") or {}).items():
                self.send_header(str(key), str(value))
            self.end_headers()
            if self.command == "HEAD":
                return
            if "stall_after" in rule:
                self.wfile.write(payload[:int(rule["stall_after"])])
                self.wfile.flush()
                self.hold()
                return
            if "truncate" in rule:
                self.wfile.write(payload[:int(rule["truncate"])])
                self.wfile.flush()
                self.close_connection = True
                return
            self.wfile.write(payload)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    def held_until_rescripted(self, path, rule):
        """Waits until the script no longer holds this rule for the path (a
        test has seen what it wanted while the answer was kept back), the
        server stops, or the longest hold has passed; gives the rule the
        script then holds."""
        deadline = time.monotonic() + MAX_HANG_SECONDS
        now = rule
        while now == rule and not self.site.stopping.is_set() and time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.site.script().get(path) or {}
            if not isinstance(now, dict):
                now = {}
        return now

    def hold(self):
        """Keeps the connection open without a word until the client leaves,
        the server stops, or the longest hold has passed."""
        deadline = time.monotonic() + MAX_HANG_SECONDS
        self.connection.settimeout(0.2)
        while not self.site.stopping.is_set() and time.monotonic() < deadline:
            try:
                if self.connection.recv(1, 0) == b"":
                    break
            except TimeoutError:
                continue
            except (OSError, ValueError):
                break
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    tls_context = None

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread, so a client
        # that never finishes it holds up no one else.
        if self.tls_context is None:
            self.RequestHandlerClass(request, client_address, self)
            return
        try:
            secure = self.tls_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(secure, client_address, self)
        finally:
            secure.close()

    def handle_error(self, request, client_address):
        # A client that gives up (a refused certificate, an aborted
        # transfer) is no error of the site's.
        pass


def write_port(path, port):
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="ascii") as handle:
        handle.write("{}\n".format(port))
    os.replace(temporary, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1", help="loopback address to listen on")
    parser.add_argument("--port", type=int, default=0, help="port (0: a free one)")
    parser.add_argument("--port-file", help="file that receives the port in use")
    parser.add_argument("--log", help="file that receives one JSON line per request")
    parser.add_argument("--media", help="folder of the lesson files to serve")
    parser.add_argument("--script", help="JSON file of scripted answers, read for every request")
    parser.add_argument("--account", help="USER:HASH that download.aspx requires (any when absent)")
    parser.add_argument("--tls-cert", help="certificate (PEM): serve https")
    parser.add_argument("--tls-key", help="private key (PEM) of the certificate")
    parser.add_argument("--lifetime", type=float, default=900.0,
                        help="seconds after which the server stops (0: never)")
    parser.add_argument("--demo", action="store_true", help="be the demo lesson site (home page, lessons, results)")
    parser.add_argument("--home-script", help="JavaScript file the demo home page runs as it loads")
    parser.add_argument("--serve", action="append", default=[], metavar="PATH=FILE",
                        help="serve FILE at the URL path PATH (repeatable)")
    args = parser.parse_args()

    args.served = {}
    for entry in args.serve:
        url_path, _, file_path = entry.partition("=")
        url_path = url_path.lstrip("/")
        if not url_path or not file_path:
            parser.error("--serve takes PATH=FILE, not {}".format(entry))
        if not os.path.isfile(file_path):
            parser.error("no file at {}".format(file_path))
        args.served[url_path] = os.path.realpath(file_path)
    args.home_script_text = ""
    if args.home_script:
        if not args.demo:
            parser.error("--home-script needs --demo")
        try:
            with open(args.home_script, encoding="utf-8") as handle:
                args.home_script_text = handle.read()
        except OSError as error:
            parser.error("cannot read {}: {}".format(args.home_script, error))

    if not (args.host.startswith("127.") or args.host in ("localhost", "::1")):
        parser.error("the fake site listens on loopback addresses only")
    if args.media and not os.path.isdir(args.media):
        parser.error("no media folder at {}".format(args.media))

    server = Server((args.host, args.port), Handler)
    server.site = Site(args)
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        server.tls_context = context

    parent = os.getppid()
    started = time.monotonic()

    def stop(*_):
        server.site.stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    def watch():
        while not server.site.stopping.is_set():
            expired = args.lifetime > 0 and time.monotonic() - started > args.lifetime
            if os.getppid() != parent or expired:
                stop()
                return
            time.sleep(0.5)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    threading.Thread(target=watch, daemon=True).start()

    if args.port_file:
        write_port(args.port_file, server.server_address[1])
    try:
        server.serve_forever(poll_interval=0.1)
    finally:
        server.site.stopping.set()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
