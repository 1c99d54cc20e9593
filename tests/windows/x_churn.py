"""The fixture of steps_test.sh: on the X display, maps and destroys windows
in bursts, as programs open and close dialogs and menus, so that a walk of
the window tree meets windows that are gone by the time it asks about them;
and shows one window of its own for a while, named and classed as told.

Usage: x_churn.py EVENTS SECONDS [--name NAME] [--class CLASS]
                  [--show AT] [--hide AT]
EVENTS gets a line "shown ID" once the window is mapped and "hiding ID"
just before it is destroyed (times in seconds from the start). Xlib through
ctypes: Debian's libX11 is there wherever Xvfb is.
"""

import argparse
import collections
import ctypes
import sys
import time


class ClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


def xlib():
    x = ctypes.CDLL("libX11.so.6")
    display, window = ctypes.c_void_p, ctypes.c_ulong
    x.XOpenDisplay.restype = display
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = window
    x.XDefaultRootWindow.argtypes = [display]
    x.XCreateSimpleWindow.restype = window
    x.XCreateSimpleWindow.argtypes = [display, window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    for name in ("XMapWindow", "XDestroyWindow"):
        getattr(x, name).argtypes = [display, window]
    x.XStoreName.argtypes = [display, window, ctypes.c_char_p]
    x.XSetClassHint.argtypes = [display, window, ctypes.POINTER(ClassHint)]
    x.XFlush.argtypes = [display]
    x.XSync.argtypes = [display, ctypes.c_int]
    return x


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("events")
    parser.add_argument("seconds", type=float)
    parser.add_argument("--name")
    parser.add_argument("--class", dest="class_name")
    parser.add_argument("--show", type=float)
    parser.add_argument("--hide", type=float)
    args = parser.parse_args()

    x = xlib()
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("x_churn.py: cannot open the display")
    root = x.XDefaultRootWindow(display)
    events = open(args.events, "w", buffering=1)
    start = time.monotonic()
    own = None
    alive = collections.deque()
    while True:
        now = time.monotonic() - start
        if now >= args.seconds:
            break
        if args.show is not None and own is None and now >= args.show:
            own = x.XCreateSimpleWindow(display, root, 10, 10, 200, 100, 0, 0, 0)
            if args.name is not None:
                x.XStoreName(display, own, args.name.encode())
            if args.class_name is not None:
                x.XSetClassHint(display, own, ClassHint(args.class_name.encode(), args.class_name.encode()))
            x.XMapWindow(display, own)
            x.XSync(display, 0)
            events.write("shown %d\n" % own)
        if args.hide is not None and own and now >= args.hide:
            events.write("hiding %d\n" % own)
            x.XDestroyWindow(display, own)
            x.XSync(display, 0)
            own = 0
        # Four fifths of each second churn, the rest is quiet: a search
        # that is tried again gets through, one that gives up at the first
        # error seldom does.
        if now % 1.0 < 0.8:
            window = x.XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0)
            x.XMapWindow(display, x.XCreateSimpleWindow(display, window, 0, 0, 5, 5, 0, 0, 0))
            x.XMapWindow(display, window)
            alive.append(window)
            if len(alive) > 50:
                x.XDestroyWindow(display, alive.popleft())
            x.XFlush(display)
        else:
            while alive:
                x.XDestroyWindow(display, alive.popleft())
            x.XSync(display, 0)
            time.sleep(0.01)


if __name__ == "__main__":
    main()
