#!/usr/bin/python3
"""How long the real program takes to show its main window with the list
filled, for an empty catalogue and a large one.

Starts the Linux program (GTK) and Quillory.exe (under Wine) from fresh
folders on a virtual screen (Xvfb, with the accessibility bus a desktop
has), each beside a catalogue of N projects, and times from the start of
the process to the end of the main window's first paint: the window maps,
and the last drawing of the burst that follows lands on the screen (read
from the X server's damage reports, so the program is not touched). Runs
are interleaved (every build and N in turn, RUNS times), after one start
of each build that is not counted; the report gives each time, the
medians, and what N projects cost over an empty catalogue.

Run it inside its own D-Bus session, with either build or both; name a
build more than once (an older one, say) to compare them in the same runs:

  dbus-run-session -- /usr/bin/python3 bench/start_bench.py \\
      --linux build/linux/quillory --windows build/windows/Quillory.exe

The Wine prefix is made once in --state (default: build/start-bench).
"""

import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "tests", "e2e"))
import harness  # noqa: E402
import wine_e2e  # noqa: E402

MAIN_CAPTION = "Quillory————By Tesvorin"
# The paint is over when the window has had no drawing for this long.
QUIET = 0.15
TIMEOUT = 120.0


def number(i):
    return "%06d" % i


# Every project's path: a folder beside the catalogue, which each start
# makes, so that the paths exist on both platforms. The checks of missing
# paths would grey items and repaint the list after its first paint, which
# the quiet period below would count as part of it.
PROJECT_FOLDER = "projects-" + "b" * 15


def catalogue(n):
    """N projects with texts of the lengths a user's catalogue has."""
    projects = [("工程" + number(i), ("第%s号：记录日常开支的小工具 " % number(i)).ljust(40, "a"),
                 PROJECT_FOLDER) for i in range(n)]
    return harness.catalogue_bytes(projects)


# ---- The X server's reports, through Xlib and the DAMAGE extension ----------

class AnyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong)]


class MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("any", AnyEvent), ("map", MapEvent), ("pad", ctypes.c_long * 24)]


MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
DAMAGE_REPORT_RAW_RECTANGLES = 0


class Screen:
    """Watches the top-level windows of a display: when one maps, and each
    drawing on it after that."""

    def __init__(self, display):
        x = self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        damage = self.damage = ctypes.CDLL(ctypes.util.find_library("Xdamage"))
        ulong, ptr, intp = ctypes.c_ulong, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)
        x.XOpenDisplay.restype = ptr
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ulong
        x.XDefaultRootWindow.argtypes = [ptr]
        x.XSelectInput.argtypes = [ptr, ulong, ctypes.c_long]
        x.XNextEvent.argtypes = [ptr, ctypes.POINTER(Event)]
        x.XPending.argtypes = [ptr]
        x.XConnectionNumber.argtypes = [ptr]
        x.XFlush.argtypes = [ptr]
        x.XCloseDisplay.argtypes = [ptr]
        x.XFree.argtypes = [ptr]
        x.XInternAtom.restype = ulong
        x.XInternAtom.argtypes = [ptr, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ptr, ulong, ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int, ulong,
            ctypes.POINTER(ulong), intp, ctypes.POINTER(ulong), ctypes.POINTER(ulong),
            ctypes.POINTER(ptr)]
        x.XSetErrorHandler.argtypes = [ptr]
        damage.XDamageQueryExtension.argtypes = [ptr, intp, intp]
        damage.XDamageCreate.restype = ulong
        damage.XDamageCreate.argtypes = [ptr, ulong, ctypes.c_int]
        damage.XDamageDestroy.argtypes = [ptr, ulong]
        # A window may go before its name is read: that error is no fault.
        self.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ptr, ptr)(lambda d, e: 0)
        x.XSetErrorHandler(ctypes.cast(self.ignore_errors, ptr))
        self.display = harness.wait_for(lambda: x.XOpenDisplay(display.encode()),
                                        "the display %s to open" % display)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(self.display, ctypes.byref(event_base),
                                            ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.damage_event = event_base.value
        self.net_wm_name = x.XInternAtom(self.display, b"_NET_WM_NAME", 0)
        x.XSelectInput(self.display, x.XDefaultRootWindow(self.display),
                       SUBSTRUCTURE_NOTIFY_MASK)
        x.XFlush(self.display)

    def name(self, window):
        kind, size, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.display, window, self.net_wm_name, 0, 1024, 0, 0,
                                     ctypes.byref(kind), ctypes.byref(size), ctypes.byref(count),
                                     ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
            return None
        text = ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
        self.x.XFree(data)
        return text

    def events(self, deadline):
        """The display's events until deadline, as they come: (time, event),
        and (time, None) every 10 ms that brings none."""
        event = Event()
        fd = self.x.XConnectionNumber(self.display)
        while time.monotonic() < deadline:
            if not self.x.XPending(self.display):
                select.select([fd], [], [], 0.01)
                if not self.x.XPending(self.display):
                    yield time.monotonic(), None
                continue
            self.x.XNextEvent(self.display, ctypes.byref(event))
            yield time.monotonic(), event

    def time_to_paint(self, start, caption):
        """Starts the program with start() and returns the seconds until the
        window with caption has mapped and finished its first paint."""
        began = time.monotonic()
        process = start()
        watched = None
        last = None
        try:
            for now, event in self.events(began + TIMEOUT):
                if process.poll() is not None:
                    raise RuntimeError("the program ended with %d" % process.returncode)
                if last is not None and now - last > QUIET:
                    return process, last - began
                kind = event.any.type if event else None
                if kind == MAP_NOTIFY and watched is None and self.name(event.map.window) == caption:
                    watched = self.damage.XDamageCreate(self.display, event.map.window,
                                                        DAMAGE_REPORT_RAW_RECTANGLES)
                    self.x.XFlush(self.display)
                    last = now
                elif kind == self.damage_event and watched is not None:
                    last = now
            if last is not None:
                return process, last - began
            raise RuntimeError("the window %s did not show in %d s" % (caption, TIMEOUT))
        finally:
            if watched is not None:
                self.damage.XDamageDestroy(self.display, watched)
            self.x.XFlush(self.display)

    def close(self):
        self.x.XCloseDisplay(self.display)


# ---- The programs ---------------------------------------------------------------

class Build:
    def __init__(self, label, program, command, env):
        self.label, self.program, self.command, self.env = label, program, command, env

    def start_time(self, screen, data):
        folder = tempfile.mkdtemp(prefix="quillory-start-bench-")
        try:
            exe = os.path.join(folder, os.path.basename(self.program))
            shutil.copy(self.program, exe)
            with open(os.path.join(folder, "配置信息.ini"), "wb") as f:
                f.write(data)
            os.mkdir(os.path.join(folder, PROJECT_FOLDER))
            process, seconds = screen.time_to_paint(
                lambda: subprocess.Popen(self.command(exe), cwd="/", env=self.env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL), MAIN_CAPTION)
            process.kill()
            process.wait()
            return seconds
        finally:
            shutil.rmtree(folder, ignore_errors=True)


def wine_environment(args):
    """A Wine session on the prefix in --state, until end_wine ends it."""
    wine_e2e.WINE = args.wine
    wine_e2e.STATE = args.state
    os.makedirs(args.state, exist_ok=True)
    env = wine_e2e.wine_environment(wine_e2e.make_prefix())
    wine_e2e.start_wine(env, 96)
    return env


def main():
    root = os.path.join(HERE, os.pardir)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--linux", action="append", default=[],
                        help="the GTK program, e.g. build/linux/quillory")
    parser.add_argument("--windows", action="append", default=[],
                        help="Quillory.exe, e.g. build/windows/Quillory.exe")
    parser.add_argument("--wine", default="/usr/lib/wine/wine64")
    parser.add_argument("--state", default=os.path.join(root, "build", "start-bench"),
                        help="where the Wine prefix is kept")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", type=int, nargs="+", default=[0, 100000])
    args = parser.parse_args()
    if not args.linux and not args.windows:
        parser.error("name --linux, --windows or both")
    args.state = os.path.abspath(args.state)

    harness.SCREEN_SESSION = harness.Screen()
    screen = Screen(harness.SCREEN_SESSION.env["DISPLAY"])
    builds = []
    wine_env = None
    try:
        def label(kind, path, paths):
            return kind if len(paths) == 1 else "%s %s" % (kind, path)

        for path in args.linux:
            builds.append(Build(label("GTK", path, args.linux), os.path.abspath(path),
                                lambda exe: [exe], harness.SCREEN_SESSION.env))
        if args.windows:
            wine_env = wine_environment(args)
        for path in args.windows:
            builds.append(Build(label("Wine", path, args.windows), os.path.abspath(path),
                                lambda exe: [args.wine, exe], wine_env))
        data = {n: catalogue(n) for n in args.sizes}
        times = {(b.label, n): [] for b in builds for n in args.sizes}
        for b in builds:
            b.start_time(screen, data[args.sizes[0]])  # not counted
        for run in range(1, args.runs + 1):
            for b in builds:
                for n in args.sizes:
                    seconds = b.start_time(screen, data[n])
                    times[(b.label, n)].append(seconds)
                    print("run %d  %s  N=%d  %.0f ms" % (run, b.label, n, seconds * 1000),
                          flush=True)
        print()
        for b in builds:
            medians = {n: statistics.median(times[(b.label, n)]) * 1000 for n in args.sizes}
            for n in args.sizes:
                print("%s  N=%d  median %.0f ms  (%s)"
                      % (b.label, n, medians[n],
                         ", ".join("%.0f" % (t * 1000) for t in times[(b.label, n)])))
            for n in args.sizes[1:]:
                print("%s  N=%d costs %+.0f ms over N=%d"
                      % (b.label, n, medians[n] - medians[args.sizes[0]], args.sizes[0]))
    finally:
        screen.close()
        if wine_env:
            wine_e2e.end_wine(wine_env)
        harness.SCREEN_SESSION.close()


if __name__ == "__main__":
    main()
