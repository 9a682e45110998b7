#!/usr/bin/env python3
"""Floods a helper the way a hostile peer of the same user could, and says what it cost.

    bench/peer_flood.py ZELKAR REQUEST_TOOL VIDEO boxes [SENDERS]
        SENDERS (600) senders each ask for the About box (WM_SYSCOMMAND 0x10) and hang up at
        once; prints the helper's descriptors and resident memory before and after, and whether
        a request made right after is served.
    bench/peer_flood.py ZELKAR REQUEST_TOOL VIDEO posted [MESSAGES]
        posts MESSAGES (1500) system commands (0x20, no effect), sends SIGTERM, and prints how
        long the helper took to end.

The helper runs without a display, with session and data folders of its own (temporary), so
the user's own are never touched.
"""
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

WM_SYSCOMMAND = 0x0112
REQUEST_MAGIC = 0x4D4B4C5A  # the message socket's request record, version 1
SEND, POST = 1, 2


def record(kind, hwnd, message, wparam):
    return struct.pack("=IHHQIIQQQII", REQUEST_MAGIC, 1, kind, hwnd, message, 0, wparam, 0, 0, 0, 0)


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def wait_for_window(tool, env, pid):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        listing = subprocess.run([tool, "--list"], env=env, capture_output=True, text=True).stdout
        for line in listing.splitlines()[1:]:
            fields = line.split("\t")
            if fields[1] == str(pid) and fields[3] == "ZelkarWnd":
                return int(fields[0], 0)
        time.sleep(0.05)
    sys.exit("the helper's window did not appear")


def deliver(path, data):
    with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as peer:
        peer.connect(path)
        peer.send(data)


def main():
    if len(sys.argv) < 5 or sys.argv[4] not in ("boxes", "posted"):
        sys.exit(__doc__)
    zelkar, tool, video, mode = sys.argv[1:5]
    count = int(sys.argv[5]) if len(sys.argv) > 5 else (600 if mode == "boxes" else 1500)
    with tempfile.TemporaryDirectory() as runtime, tempfile.TemporaryDirectory() as data:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "ZELKAR_BOXES")}
        env.update(XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=data)
        helper = subprocess.Popen([zelkar], env=env, stderr=subprocess.DEVNULL)
        try:
            hwnd = wait_for_window(tool, env, helper.pid)
            path = f"{runtime}/zelkar/wnd-{helper.pid}.sock"
            request = [tool, "--window", hex(hwnd), video, f"{data}/thumb.bmp"]
            if mode == "boxes":
                subprocess.run(request, env=env, check=True)  # what a request costs comes first
                fds, rss = descriptors(helper.pid), status_kb(helper.pid, "VmRSS")
                for _ in range(count):
                    deliver(path, record(SEND, hwnd, WM_SYSCOMMAND, 0x10))
                time.sleep(5)  # the last ones have been taken long before
                fds_after, rss_after = descriptors(helper.pid), status_kb(helper.pid, "VmRSS")
                try:
                    served = subprocess.run(request, env=env, timeout=60).returncode == 0
                except subprocess.TimeoutExpired:
                    served = False
                print(f"{count} About senders: descriptors {fds} -> {fds_after} "
                      f"(+{fds_after - fds}), resident {rss // 1024} MB -> {rss_after // 1024} MB "
                      f"(+{(rss_after - rss) / 1024:.1f} MB); request after: "
                      f"{'served' if served else 'NOT served within 60 s'}")
            else:
                for _ in range(count):
                    deliver(path, record(POST, hwnd, WM_SYSCOMMAND, 0x20))
                start = time.monotonic()
                helper.send_signal(signal.SIGTERM)
                code = helper.wait(timeout=600)
                print(f"{count} posted messages: SIGTERM ended the helper in "
                      f"{time.monotonic() - start:.2f} s (exit {code})")
        finally:
            if helper.poll() is None:
                helper.kill()
                helper.wait()


if __name__ == "__main__":
    main()
