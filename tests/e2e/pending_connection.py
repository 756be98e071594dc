"""A program that opens the display while another client comes and goes is
answered: the test's virtual X server does not reset when its last client
leaves (a reset closes every connection still being set up).

A connection is made to the server and held before its setup is sent; a
short-lived client (xwd) then comes and goes, and another after it, so the
server has dealt with the first one's leaving. The held connection's setup
must then be answered with success. Run on the server under test
(tests/support/virtual-x.sh); exits 0, or 1 with the reason.
"""
import os
import shutil
import socket
import struct
import subprocess
import sys


def cookie_for(display):
    listing = subprocess.run(["xauth", "list"], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0].endswith(":" + display) and parts[1] == "MIT-MAGIC-COOKIE-1":
            return bytes.fromhex(parts[2])
    return None


def padded(data):
    return data + b"\0" * (-len(data) % 4)


def main():
    for tool in ("xwd", "xauth"):
        if shutil.which(tool) is None:
            print("skipped: {} is not installed (deps/apt/engine2d-platform.txt)".format(tool))
            return 77
    display = os.environ["DISPLAY"].lstrip(":").split(".")[0]
    cookie = cookie_for(display)
    if cookie is None:
        print("pending-connection: no cookie for display :{} in {}".format(display, os.environ.get("XAUTHORITY")))
        return 1
    held = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    # A server that takes the connection but never answers fails the test
    # with its reason, not by the test's time bound.
    held.settimeout(30)
    # The abstract name, which Xlib tries first: the server accepts on one
    # listener in order, so this connection is taken before xwd's.
    try:
        held.connect("\0/tmp/.X11-unix/X" + display)
    except OSError as error:
        print("pending-connection: cannot connect to display :{} by its abstract socket ({})".format(display, error))
        return 1
    for client in range(2):
        dump = subprocess.run(["xwd", "-root", "-silent"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if dump.returncode != 0:
            print("pending-connection: xwd {} could not open the display: {}".format(
                client + 1, dump.stderr.decode(errors="replace").strip()))
            return 1
    name = b"MIT-MAGIC-COOKIE-1"
    setup = struct.pack("<cxHHHHxx", b"l", 11, 0, len(name), len(cookie)) + padded(name) + padded(cookie)
    try:
        held.sendall(setup)
        reply = held.recv(8)
    except socket.timeout:
        print("pending-connection: the server did not answer a connection's setup within 30 s")
        return 1
    except OSError as error:
        reply, reason = b"", str(error)
    else:
        reason = "the connection was closed"
    if not reply:
        print("pending-connection: the server closed a connection being set up when another client left ({})"
              .format(reason))
        return 1
    if reply[0] != 1:
        print("pending-connection: the server refused the connection (status {})".format(reply[0]))
        return 1
    print("pending-connection: a connection being set up while other clients came and went was answered")
    return 0


if __name__ == "__main__":
    sys.exit(main())
