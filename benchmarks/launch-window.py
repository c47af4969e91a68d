#!/usr/bin/env python3
"""Times one start of a window program on the X display in $DISPLAY.

    launch-window.py --prompt TITLE --usable TITLE --password PW [--log FILE]
                     [--shot PNG] [--fail-shot PNG] [--timeout S] [--poll S]
                     -- PROGRAM ARGS...

Starts PROGRAM and waits until the active window (as the window manager says
in _NET_ACTIVE_WINDOW) has the title --prompt and the keyboard focus, and the
program answers a _NET_WM_PING sent to it then (its event loop runs). Presses
the password and Return with xdotool at once, then waits until the active
window has the title --usable and the keyboard focus. Prints four figures in
seconds from the start of the program: the prompt ready, the password pressed
(xdotool done), the usable window active, and the program's answer to a ping
sent at that moment. Then looks once more after a short pause (not timed) that
no dialog came up over the window, takes a picture of the screen if asked,
and ends the program with SIGTERM.

Exits 1 with a message when a window does not come within --timeout seconds,
and 3 when the password was not taken (a key lost: a message of the program
stays active, or the prompt is still there --stuck seconds (default 15) later
with the program idle); the caller may start again then.

The window manager's properties are read through libX11 in this process, so
a look costs two round trips to the X server instead of a new process: the
polling does not take the processor from the program that is timed.
"""
import argparse
import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import time

c_ulong_p = ctypes.POINTER(ctypes.c_ulong)


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY = 1 << 17


class Display:
    """The few properties of the window manager that the timing needs."""

    def __init__(self):
        name = ctypes.util.find_library("X11")
        if not name:
            raise SystemExit("libX11 not found")
        x = ctypes.CDLL(name)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.restype = ctypes.c_int
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, c_ulong_p, ctypes.POINTER(ctypes.c_int),
            c_ulong_p, c_ulong_p, ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(Event)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, c_ulong_p, ctypes.POINTER(ctypes.c_int)]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
        # A window can go away between two looks (a closed password dialog):
        # the error is an empty answer here, not the end of this process.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._handler = handler_type(lambda d, e: 0)
        x.XSetErrorHandler.argtypes = [handler_type]
        x.XSetErrorHandler(self._handler)
        self.x = x
        self.d = x.XOpenDisplay(None)
        if not self.d:
            raise SystemExit("cannot open display %r" % os.environ.get("DISPLAY"))
        self.root = x.XDefaultRootWindow(self.d)
        atom = lambda s: x.XInternAtom(self.d, s.encode(), 0)
        self.active_atom = atom("_NET_ACTIVE_WINDOW")
        self.clients_atom = atom("_NET_CLIENT_LIST")
        self.name_atom = atom("_NET_WM_NAME")
        self.wm_name_atom = atom("WM_NAME")
        self.pid_atom = atom("_NET_WM_PID")
        self.protocols_atom = atom("WM_PROTOCOLS")
        self.ping_atom = atom("_NET_WM_PING")
        # Qt answers a ping to the root window for StructureNotify and
        # SubstructureRedirect (the window manager) selectors.
        x.XSelectInput(self.d, self.root, STRUCTURE_NOTIFY)

    def _property(self, window, prop):
        """(format, bytes, item count) or None."""
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        items, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = self.x.XGetWindowProperty(
            self.d, window, prop, 0, 65536, 0, 0, ctypes.byref(actual_type),
            ctypes.byref(actual_format), ctypes.byref(items), ctypes.byref(after),
            ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        try:
            fmt = actual_format.value
            size = items.value * {8: 1, 16: ctypes.sizeof(ctypes.c_short),
                                  32: ctypes.sizeof(ctypes.c_long)}.get(fmt, 0)
            return fmt, ctypes.string_at(data.value, size), items.value
        finally:
            self.x.XFree(data)

    def _longs(self, window, prop):
        got = self._property(window, prop)
        if not got or got[0] != 32:
            return []
        return list((ctypes.c_ulong * got[2]).from_buffer_copy(got[1]))

    def active(self):
        windows = self._longs(self.root, self.active_atom)
        return windows[0] if windows else 0

    def title(self, window):
        for prop in (self.name_atom, self.wm_name_atom):
            got = self._property(window, prop)
            if got and got[0] == 8:
                return got[1].decode("utf-8", "replace")
        return None

    def focus(self):
        """The window that has the keyboard: the window manager may call a
        window active a moment before the focus is there."""
        window, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x.XGetInputFocus(self.d, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def pid(self, window):
        pids = self._longs(window, self.pid_atom)
        return pids[0] if pids else 0

    def ping(self, window):
        """Sends _NET_WM_PING, as a window manager does to see that a program
        still answers; the program answers from its event loop."""
        self._drain(None)
        ev = Event()
        ev.client.type = CLIENT_MESSAGE
        ev.client.window = window
        ev.client.message_type = self.protocols_atom
        ev.client.format = 32
        ev.client.data[0] = self.ping_atom
        ev.client.data[1] = 0
        ev.client.data[2] = window
        self.x.XSendEvent(self.d, window, 0, 0, ctypes.byref(ev))
        self.x.XFlush(self.d)

    def _drain(self, window):
        """True when the answer to a ping of window is among the events come."""
        answered = False
        ev = Event()
        while self.x.XPending(self.d):
            self.x.XNextEvent(self.d, ctypes.byref(ev))
            if (ev.type == CLIENT_MESSAGE and ev.client.message_type == self.protocols_atom
                    and ev.client.data[0] == self.ping_atom and ev.client.data[2] == window):
                answered = True
        return answered

    def answered(self, window):
        return self._drain(window)

    def windows(self):
        """Titles of the windows the window manager has, for messages."""
        return [self.title(w) or "(ohne Titel)" for w in self._longs(self.root, self.clients_atom)]


# Key names for xdotool's "key", which presses a whole password and Return in
# one call ("type" cannot press Return after the text).
PUNCTUATION = {"-": "minus", "_": "underscore", ".": "period", ",": "comma", "!": "exclam",
               "?": "question", "+": "plus", "#": "numbersign", "*": "asterisk",
               "@": "at", "/": "slash", ":": "colon", ";": "semicolon", "=": "equal",
               "%": "percent", "&": "ampersand", " ": "space"}


def keysyms(text):
    names = []
    for ch in text:
        if ch.isascii() and ch.isalnum():
            names.append(ch)
        elif ch in PUNCTUATION:
            names.append(PUNCTUATION[ch])
        else:
            raise SystemExit("no key name for %r in the password" % ch)
    return names


NOT_TAKEN = 3


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--prompt", required=True)
    ap.add_argument("--usable", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--log", default=os.devnull)
    ap.add_argument("--shot")
    ap.add_argument("--fail-shot")
    ap.add_argument("--timeout", type=float, default=60)
    # How long the prompt may stay after the password before the key counts
    # as lost: a program that opens a large file may still answer pings
    # while it reads.
    ap.add_argument("--stuck", type=float, default=15)
    ap.add_argument("--poll", type=float, default=0.005)
    ap.add_argument("command", nargs="+")
    args = ap.parse_args()

    # Ended from outside (the benchmark's clean-up): end the program too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    x = Display()
    if x.active():
        # A window still active from the run before would be taken for this one.
        stale = x.title(x.active())
        if stale in (args.prompt, args.usable):
            raise SystemExit("a window %r is still open before the start" % stale)

    name = os.path.basename(args.command[0])
    log = open(args.log, "ab")
    t0 = time.time()
    proc = subprocess.Popen(args.command, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    try:
        def fail(message, code=1):
            windows = ", ".join(repr(t) for t in x.windows()) or "none"
            active = x.active()
            print("%s: %s; windows: %s; active: %r"
                  % (name, message, windows, active and x.title(active)), file=sys.stderr)
            if args.fail_shot:
                try:
                    subprocess.run(["import", "-window", "root", args.fail_shot],
                                   stderr=subprocess.DEVNULL, check=True)
                    print("picture of the screen: " + args.fail_shot, file=sys.stderr)
                except (OSError, subprocess.CalledProcessError):
                    pass
            raise SystemExit(code)

        def check_alive(what):
            if proc.poll() is not None:
                fail("ended (exit %s) before %s" % (proc.returncode, what))

        def wait_answer(window, limit):
            """Pings window; True when the program answers within limit seconds."""
            x.ping(window)
            deadline = time.time() + limit
            while not x.answered(window):
                if time.time() > deadline:
                    return False
                check_alive("answering a ping")
                time.sleep(0.001)
            return True

        # The prompt: its window active and holding the keyboard focus, and
        # its program answers a ping sent then, so that it takes keys.
        deadline = time.time() + args.timeout
        while True:
            w = x.active()
            if (w and x.title(w) == args.prompt and x.focus() == w
                    and wait_answer(w, args.timeout)):
                prompt_window, prompt = w, time.time() - t0
                break
            check_alive("the password prompt %r" % args.prompt)
            if time.time() > deadline:
                fail("no password prompt %r within %.0f s" % (args.prompt, args.timeout))
            time.sleep(args.poll)

        subprocess.run(["xdotool", "key", "--delay", "0"] + keysyms(args.password) + ["Return"],
                       check=True)
        typed = time.time() - t0

        # The window of the open file. A password not taken (a key lost) shows
        # as another window of the program that stays (a message), or as the
        # prompt still there long after, with the program idle: the caller may
        # start again then.
        deadline = time.time() + args.timeout
        other, other_since = None, 0.0
        while True:
            now = time.time()
            w = x.active()
            title = x.title(w) if w else None
            if title == args.usable and x.focus() == w:
                window, usable = w, now - t0
                break
            check_alive("the window %r" % args.usable)
            if title not in (None, args.prompt) and x.pid(w) == proc.pid:
                if title != other:
                    other, other_since = title, now
                elif now - other_since > 1:
                    fail("the password was not taken, or a message came up: %r" % title,
                         NOT_TAKEN)
            else:
                other = None
            if (w == prompt_window and title == args.prompt and now - typed - t0 > args.stuck
                    and wait_answer(w, 1)):
                fail("the password was not taken (the prompt is still there)", NOT_TAKEN)
            if now > deadline:
                fail("no window %r within %.0f s" % (args.usable, args.timeout))
            time.sleep(args.poll)

        # Not timed: whether the program answers a ping sent as soon as its
        # window was seen (the window painted and taking input), and after a
        # short pause whether the window is still the active one (no message
        # over it) and belongs to the program started here.
        if not wait_answer(window, args.timeout):
            fail("does not answer a ping")
        answers = time.time() - t0
        time.sleep(0.3)
        if x.active() != window or x.title(window) != args.usable:
            fail("a window came up over %r" % args.usable)
        if x.pid(window) not in (0, proc.pid):
            fail("%r belongs to another process" % args.usable)
        if args.shot:
            subprocess.run(["import", "-window", "root", args.shot], check=True)
        print("%.4f %.4f %.4f %.4f" % (prompt, typed, usable, answers))
    finally:
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(15)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    main()
