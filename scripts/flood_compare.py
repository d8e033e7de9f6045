#!/usr/bin/python3
"""A channel flood shown by two whole programs, Quorvi and HexChat.

Each client runs on a private virtual display against a scripted IRC
server on a free loopback port, joins one channel, and is sent the same
PRIVMSG lines there. Its CPU time (utime + stime of /proc/PID/stat, every
thread, ended ones included) is read just before the flood and again once
it has gone quiet (no change for a second); the difference divided by the
lines is its CPU per line. Runs alternate between the clients, and the
figures compared are medians over the runs.

Quorvi is also measured with a window that already shows PREFILL lines
(sent and shown before the measured flood), to see that a long history
costs nothing per line.

    scripts/flood_compare.py --quorvi build/quorvi [--runs 5] [--lines 3000]
                             [--prefill 10000] [--only quorvi|hexchat]
"""
import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CHANNEL = "#flood"
NICK = "flooder"
TICKS = os.sysconf("SC_CLK_TCK")
# Both clients get a window of this size for the channel.
WIDTH, HEIGHT = 800, 600


def log(text):
    print(text, file=sys.stderr, flush=True)


# --- measuring ---------------------------------------------------------------

def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    # The command name may hold blanks; the fields after it are fixed.
    fields = stat[stat.rfind(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def wait_quiet(pid, quiet_s=1.0, poll_s=0.05, limit_s=600.0):
    """The process's CPU time once it has not changed for quiet_s, and when
    it last changed (time.monotonic())."""
    last = cpu_seconds(pid)
    start = since = time.monotonic()
    while True:
        time.sleep(poll_s)
        now, at = cpu_seconds(pid), time.monotonic()
        if now != last:
            last, since = now, at
        elif at - since >= quiet_s:
            return last, since
        if at - start > limit_s:
            raise TimeoutError("pid %d never went quiet" % pid)


# --- the server --------------------------------------------------------------

def chat_lines(count, seed):
    """Chat-like lines of 40 to 80 characters from six speakers."""
    nicks = ["alice", "bob", "carol", "dave", "erin", "frank"]
    words = ["did", "anyone", "try", "the", "new", "build", "on", "warp", "it",
             "works", "fine", "here", "with", "a", "few", "small", "fixes", "today"]
    state = (seed * 2654435761 + 1) & 0xFFFFFFFF
    out = []
    for i in range(count):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        nick = nicks[(state >> 16) % 6]
        target = 40 + (state >> 8) % 41
        text = ""
        while len(text) < target:
            state = (state * 1103515245 + 12345) & 0xFFFFFFFF
            text += words[(state >> 16) % 18] + " "
        text = text[:target] + " #" + str(i)
        out.append(":%s!%s@127.0.0.1 PRIVMSG %s :%s\r\n" % (nick, nick, CHANNEL, text))
    return out


class ScriptedServer:
    """Registers one client, answers its JOINs and PINGs, and floods."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))  # the system picks a free port
        self.listener.listen(1)
        self.listener.settimeout(0.2)
        self.port = self.listener.getsockname()[1]
        self.conn = None
        self.send_lock = threading.Lock()
        self.joined = threading.Event()
        self.registered = threading.Event()
        self.stopping = False
        self.nick = NICK
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stopping and self.conn is None:
            try:
                self.conn, _ = self.listener.accept()
            except socket.timeout:
                continue
        if self.conn is None:
            return
        self.conn.settimeout(0.2)
        pending = b""
        while not self.stopping:
            try:
                data = self.conn.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            if not data:
                return
            pending += data
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                self._answer(line.rstrip(b"\r").decode("utf-8", "replace"))

    def _answer(self, line):
        word = line.split(" ", 1)[0].upper()
        rest = line.split(" ", 1)[1] if " " in line else ""
        if word == "PING":
            self.send("PONG %s\r\n" % rest)
        elif word == "NICK":
            self.nick = rest.lstrip(":")
        elif word == "USER":
            n = self.nick
            self.send(":irc.test 001 %s :Welcome to the flood test network %s\r\n"
                      ":irc.test 375 %s :- irc.test message of the day\r\n"
                      ":irc.test 376 %s :End of MOTD command\r\n" % (n, n, n, n))
            self.registered.set()
        elif word == "JOIN":
            for channel in rest.split(" ", 1)[0].lstrip(":").split(","):
                n = self.nick
                self.send(":%s!%s@127.0.0.1 JOIN :%s\r\n"
                          ":irc.test 353 %s = %s :%s alice bob carol dave erin frank\r\n"
                          ":irc.test 366 %s %s :End of NAMES list\r\n"
                          % (n, n, channel, n, channel, n, n, channel))
                if channel.lower() == CHANNEL:
                    self.joined.set()

    def send(self, text):
        with self.send_lock:
            if self.conn is not None:
                self.conn.sendall(text.encode("utf-8"))

    def flood(self, lines, chunk=64):
        # In chunks, so a PONG can go out between them.
        for at in range(0, len(lines), chunk):
            self.send("".join(lines[at:at + chunk]))

    def close(self):
        self.stopping = True
        self.thread.join(2)
        if self.conn is not None:
            self.conn.close()
        self.listener.close()


# --- the display ---------------------------------------------------------------

def spawn(args, env=None, cwd=None):
    environment = dict(os.environ)
    environment.update(env or {})
    return subprocess.Popen(args, env=environment, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def end(process, timeout=3.0):
    """SIGTERM, then SIGKILL if it has not ended within timeout."""
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Display:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            got = os.read(read_end, 16)
            if not got:
                break
            number += got
        os.close(read_end)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.wm = spawn(["openbox", "--sm-disable"], {"DISPLAY": self.name}) \
            if shutil.which("openbox") else None
        time.sleep(0.5)

    def xdotool(self, *args, timeout=20):
        return subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.name),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=timeout, text=True).stdout

    def window(self, title, timeout_s=20.0):
        """The id of the first window whose title starts with title."""
        until = time.monotonic() + timeout_s
        while time.monotonic() < until:
            found = self.xdotool("search", "--onlyvisible", "--name", "^" + title).split()
            if found:
                return found[0]
            time.sleep(0.1)
        raise RuntimeError("no window titled %r" % title)

    def window_of(self, pid, timeout_s=20.0):
        """The id of a window the process shows."""
        until = time.monotonic() + timeout_s
        while time.monotonic() < until:
            found = self.xdotool("search", "--onlyvisible", "--pid", str(pid)).split()
            if found:
                return found[0]
            time.sleep(0.1)
        raise RuntimeError("process %d shows no window" % pid)

    def close(self):
        end(self.wm)
        end(self.xvfb)


# --- the clients -----------------------------------------------------------------

def settings_from_starter(starter, overrides):
    kept = []
    with open(starter) as f:
        for line in f.read().splitlines():
            key = line.split("=", 1)[0].lower() + "=" if "=" in line else None
            if key not in {k.lower() + "=" for k in overrides}:
                kept.append(line)
    return "\n".join(kept + ["%s=%s" % kv for kv in overrides.items()]) + "\n"


class Quorvi:
    name = "quorvi"

    def __init__(self, program, starter):
        self.program = os.path.abspath(program)
        self.starter = starter

    def start(self, display, server, folder):
        # Positions count from the screen's lower-left corner.
        overrides = {
            "server": "127.0.0.1", "port": str(server.port), "nickname": NICK,
            "realname": "Flood Bench", "userid": NICK, "auto_connect": "yes",
            "channel_window": "100 100 %d %d" % (WIDTH, HEIGHT),
        }
        with open(os.path.join(folder, "quorvi.ini"), "w") as f:
            f.write(settings_from_starter(self.starter, overrides))
        return spawn([self.program], {"DISPLAY": display.name, "QT_QPA_PLATFORM": "xcb",
                                      "XDG_RUNTIME_DIR": folder, "HOME": folder}, cwd=folder)

    def join(self, display, server, process):
        # The product information box waits for Enter; the connection
        # starts once it is answered.
        box = display.window("Product Information")
        display.xdotool("windowactivate", "--sync", box, "key", "Return")
        if not server.registered.wait(30):
            raise RuntimeError("quorvi did not register")
        # The general window is the program's only window now.
        general = display.window_of(process.pid)
        display.xdotool("windowactivate", "--sync", general)
        time.sleep(0.3)
        display.xdotool("type", "--delay", "15", "/join " + CHANNEL)
        display.xdotool("key", "Return")


class HexChat:
    name = "hexchat"

    def start(self, display, server, folder):
        with open(os.path.join(folder, "hexchat.conf"), "w") as f:
            f.write("version = 2.16.1\n"
                    "gui_slist_skip = 1\n"      # no network list at start-up
                    "gui_join_dialog = 0\n"
                    "gui_quit_dialog = 0\n"
                    "gui_tray = 0\n"
                    "gui_win_width = %d\n"
                    "gui_win_height = %d\n"
                    "irc_nick1 = %s\nirc_nick2 = %s_\nirc_nick3 = %s__\n"
                    "irc_user_name = %s\nirc_real_name = Flood Bench\n"
                    % (WIDTH, HEIGHT, NICK, NICK, NICK, NICK))
        with open(os.path.join(folder, "servlist.conf"), "w") as f:
            # F=8: connect at start-up, with this network's own nickname.
            f.write("v=2.16.1\n\nN=FloodTest\nI=%s\ni=%s_\nU=%s\nR=Flood Bench\n"
                    "J=%s\nF=8\nD=0\nS=127.0.0.1/%d\n\n"
                    % (NICK, NICK, NICK, CHANNEL, server.port))
        return spawn(["hexchat", "--cfgdir", folder, "--no-plugins"],
                     {"DISPLAY": display.name, "XDG_RUNTIME_DIR": folder, "HOME": folder,
                      "DBUS_SESSION_BUS_ADDRESS": "disabled:"}, cwd=folder)

    def join(self, display, server, process):
        # It connects and joins by itself; started by root it first warns in
        # a box of its own (its only window then) and waits for OK.
        if os.geteuid() == 0:
            box = display.window_of(process.pid)
            display.xdotool("windowactivate", "--sync", box, "key", "Return")


def measure(client, display, lines, prefill, shot=None, profile=None):
    """CPU per line, in milliseconds, of one run of one client, the X
    server's over the same time (what the client had it draw), and how long
    the client was busy (seconds from the flood's start to its last CPU).
    profile: a file perf records the flood's samples in (cpu-clock, with
    call graphs), from just before the flood until the client is quiet."""
    server = ScriptedServer()
    folder = tempfile.mkdtemp(prefix="quorvi-flood-")
    process = None
    try:
        process = client.start(display, server, folder)
        client.join(display, server, process)
        if not server.joined.wait(30):
            raise RuntimeError("%s did not join %s" % (client.name, CHANNEL))
        wait_quiet(process.pid)
        if prefill:
            server.flood(chat_lines(prefill, 1))
            wait_quiet(process.pid)
        recorder = None
        if profile:
            recorder = subprocess.Popen(
                ["perf", "record", "-q", "-e", "cpu-clock", "-F", "2000", "--call-graph",
                 "dwarf,16384", "-p", str(process.pid), "-o", profile],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1.0)
        before = cpu_seconds(process.pid)
        x_before = cpu_seconds(display.xvfb.pid)
        started = time.monotonic()
        server.flood(chat_lines(lines, 2))
        after, busy_until = wait_quiet(process.pid)
        x_after = cpu_seconds(display.xvfb.pid)
        if recorder is not None:
            recorder.send_signal(signal.SIGINT)
            recorder.wait(60)
        if shot and shutil.which("import"):
            # A picture of the screen after the flood (ImageMagick's import).
            subprocess.run(["import", "-window", "root", shot],
                           env=dict(os.environ, DISPLAY=display.name), check=False)
        if process.poll() is not None:
            raise RuntimeError("%s ended during the flood" % client.name)
        return ((after - before) * 1000.0 / lines, (x_after - x_before) * 1000.0 / lines,
                busy_until - started)
    finally:
        end(process)
        server.close()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quorvi", default="build/quorvi")
    parser.add_argument("--starter", default=os.path.join(os.path.dirname(__file__),
                                                          "starter-quorvi.ini"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--lines", type=int, default=3000)
    parser.add_argument("--prefill", type=int, default=10000,
                        help="lines Quorvi's window already shows in its extra runs (0: none)")
    parser.add_argument("--only", choices=["quorvi", "hexchat"])
    parser.add_argument("--perf", metavar="DIR",
                        help="record each flood with perf here (the figures then include "
                             "its cost)")
    parser.add_argument("--screenshots", metavar="DIR",
                        help="keep a picture of the screen after each flood here")
    args = parser.parse_args()

    quorvi, hexchat = Quorvi(args.quorvi, args.starter), HexChat()
    cases = []
    if args.only != "hexchat":
        cases.append(("quorvi", quorvi, 0))
    if args.only != "quorvi":
        cases.append(("hexchat", hexchat, 0))
    if args.only != "hexchat" and args.prefill:
        cases.append(("quorvi after %d" % args.prefill, quorvi, args.prefill))
    figures = {label: [] for label, _, _ in cases}
    x_figures = {label: [] for label, _, _ in cases}
    busy_figures = {label: [] for label, _, _ in cases}
    display = Display()
    try:
        for run in range(args.runs):
            for label, client, prefill in cases:
                shot = None
                if args.screenshots:
                    shot = os.path.join(args.screenshots, "%d-%s.png"
                                        % (run + 1, label.replace(" ", "-")))
                profile = None
                if args.perf:
                    profile = os.path.join(args.perf, "%d-%s.data"
                                           % (run + 1, label.replace(" ", "-")))
                ms, x_ms, busy = measure(client, display, args.lines, prefill, shot, profile)
                figures[label].append(ms)
                x_figures[label].append(x_ms)
                busy_figures[label].append(busy)
                log("   run %d  %-20s %.4f ms/line  (X server %.4f, busy %.1f s)"
                    % (run + 1, label, ms, x_ms, busy))
    finally:
        display.close()

    median = {label: statistics.median(values) for label, values in figures.items()}
    x_median = {label: statistics.median(values) for label, values in x_figures.items()}
    print("   CPU per line, median of %d runs, %d lines each; beside it the X server's"
          % (args.runs, args.lines))
    print("   over the same time, and how long the client was busy with the flood:")
    for label, values in figures.items():
        shown = " ".join("%.4f" % v for v in values)
        print("   %-20s %8.4f ms/line   X server %7.4f   busy %5.1f s   [%s]"
              % (label, median[label], x_median[label],
                 statistics.median(busy_figures[label]), shown))
    if "quorvi" in median and "hexchat" in median and median["hexchat"]:
        print("   Quorvi / HexChat     %8.2fx          with the X server's share %.2fx"
              % (median["quorvi"] / median["hexchat"],
                 (median["quorvi"] + x_median["quorvi"])
                 / (median["hexchat"] + x_median["hexchat"])))
    prefilled = "quorvi after %d" % args.prefill
    if prefilled in median and median.get("quorvi"):
        print("   Quorvi after %d lines shown / after none  %.2fx"
              % (args.prefill, median[prefilled] / median["quorvi"]))

if __name__ == "__main__":
    main()
