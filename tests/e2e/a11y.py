#!/usr/bin/python3
"""Reads the running program's windows through AT-SPI, for run_e2e.sh.

Every command looks only at the application whose process id is given, polls
until what it waits for is there or its time runs out, and exits 0 on
success, 1 on a failed expectation or a timeout (with the reason on standard
error). Commands:

  wait-splash PID SECONDS
      the About window is showing and the calculator is not.
  wait-calculator PID SECONDS
      the calculator is showing, with its six entry fields, and the About
      window is not.
  wait-frame PID TITLE SECONDS
      a window titled TITLE is showing.
  extents PID NAME SECONDS
      prints "x y width height" of the showing object named NAME, relative to
      its window.
  wait-text PID NAME SECONDS
      waits until the showing text field NAME holds some text.
  check-texts PID SECONDS NAME=TEXT...
      every showing text field NAME holds exactly TEXT; waits, then prints a
      table of what was expected and what was found.
"""

import sys
import time

import pyatspi

POLL_SECONDS = 0.1


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        try:
            if app.get_process_id() == pid:
                # States and texts change under us: read them afresh.
                app.clear_cache()
                return app
        except Exception:  # an application that went away while listed
            continue
    return None


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def walk(accessible):
    """Yields the showing objects below accessible, depth first."""
    for child in accessible:
        if child is None:
            continue
        try:
            if not showing(child):
                continue
        except Exception:
            continue
        yield child
        yield from walk(child)


def frames(app):
    return [f for f in app if f is not None and f.getRoleName() == "frame" and showing(f)]


def find(app, name, role=None):
    for frame in frames(app):
        for obj in walk(frame):
            if obj.name == name and (role is None or obj.getRoleName() == role):
                return obj
    return None


def text_of(obj):
    return obj.queryText().getText(0, -1)


ENTRY_NAMES = [
    "Mean of Control Group",
    "Standard Deviation of Control Group",
    "Number of Subjects in Control Group",
    "Mean of Experimental Group",
    "Standard Deviation of Experimental Group",
    "Number of Subjects in Experimental Group",
]
SPLASH_NAME = "About Talvern"


def splash_showing(app):
    return find(app, SPLASH_NAME, "label") is not None


def calculator_showing(app):
    return all(find(app, name, "text") is not None for name in ENTRY_NAMES)


def poll(seconds, pid, probe, what):
    """Calls probe(app) until it returns something other than None or False."""
    deadline = time.monotonic() + seconds
    last_error = None
    while True:
        try:
            app = application(pid)
            if app is not None:
                result = probe(app)
                if result is not None and result is not False:
                    return result
        except Exception as error:  # the tree may change while it is read
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            sys.exit(f"a11y: timed out after {seconds} s waiting for {what}{detail}")
        time.sleep(POLL_SECONDS)


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    command, pid = argv[1], int(argv[2])

    if command == "wait-splash":
        poll(float(argv[3]), pid, lambda app: splash_showing(app) and not calculator_showing(app),
             "the About window alone")
    elif command == "wait-calculator":
        poll(float(argv[3]), pid, lambda app: calculator_showing(app) and not splash_showing(app),
             "the calculator without the About window")
    elif command == "wait-frame":
        title = argv[3]
        poll(float(argv[4]), pid, lambda app: any(f.name == title for f in frames(app)),
             f"a window titled {title!r}")
    elif command == "extents":
        name = argv[3]

        def probe(app):
            obj = find(app, name)
            if obj is None:
                return None
            box = obj.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
            return (box.x, box.y, box.width, box.height) if box.width > 0 and box.height > 0 else None

        print(*poll(float(argv[4]), pid, probe, f"{name!r} on screen"))
    elif command == "wait-text":
        name = argv[3]

        def probe(app):
            obj = find(app, name, "text")
            return obj is not None and text_of(obj) != ""

        poll(float(argv[4]), pid, probe, f"text in {name!r}")
    elif command == "check-texts":
        expected = dict(pair.split("=", 1) for pair in argv[4:])
        found = {}

        def probe(app):
            for name in expected:
                obj = find(app, name, "text")
                found[name] = None if obj is None else text_of(obj)
            return found == expected

        deadline_ok = True
        try:
            poll(float(argv[3]), pid, probe, "the expected texts")
        except SystemExit:
            deadline_ok = False
        width = max(len(name) for name in expected)
        for name, text in expected.items():
            got = found.get(name)
            mark = "ok" if got == text else "WRONG"
            print(f"  {name:<{width}}  expected {text!r:<10} found {got!r:<10} {mark}")
        if not deadline_ok:
            sys.exit("a11y: some fields do not hold the expected texts")
    else:
        sys.exit(f"a11y: unknown command {command!r}\n{__doc__}")


if __name__ == "__main__":
    main(sys.argv)
