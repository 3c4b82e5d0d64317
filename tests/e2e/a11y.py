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
  press PID NAME SECONDS
      presses the showing push button NAME through its "Press" action.
  wait-no-frame PID TITLE SECONDS
      no window titled TITLE is showing.
  check-fields PID SCREENSHOT SECONDS [--dark] NAME...
      in SCREENSHOT (a picture of the window holding the fields), each text
      field NAME shows its text whole and centred: ink lies inside the field,
      off its inner left and right edges, with as much room on either side;
      with --dark, the field is also white with black text while the menu bar
      shows the dark theme. QT_SCALE_FACTOR gives the screen's scale.
"""

import os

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


INK = 160  # grey level below which a pixel is text rather than frame or background


def grey(pixel):
    r, g, b = pixel[:3]
    return (11 * r + 16 * g + 5 * b) // 32


def check_fields(shot, boxes, dark):
    """What is wrong with the fields in the screenshot, one line each."""
    from PIL import Image  # Debian's python3-pil

    if not os.path.exists(shot):
        return [f"no screenshot {shot} to look at"]
    scale = float(os.environ.get("QT_SCALE_FACTOR") or 1)
    image = Image.open(shot).convert("RGB")
    pixels = image.load()
    failures = []
    if dark and grey(pixels[2, 2]) > 100:
        failures.append(f"the menu bar is not dark ({pixels[2, 2]}): the dark theme did not take")
    frame = max(1, round(scale))  # the field's frame, one point thick
    for name, (x, y, w, h) in boxes.items():
        # The inside of the field, in the screenshot's pixels.
        left, top = round(x * scale) + frame, round(y * scale) + frame
        right, bottom = round((x + w) * scale) - frame - 1, round((y + h) * scale) - frame - 1
        columns = [c for c in range(left, right + 1)
                   if any(grey(pixels[c, r]) < INK for r in range(top, bottom + 1))]
        if not columns:
            failures.append(f"{name}: no text in columns {left}..{right}")
            continue
        first, last = columns[0], columns[-1]
        room_left, room_right = first - left, right - last
        if room_left < 1 or room_right < 1:
            failures.append(f"{name}: ink {first}..{last} touches the inside edges {left}..{right} (text cut)")
        elif abs(room_left - room_right) > 3 * scale:
            failures.append(f"{name}: ink {first}..{last} not centred in {left}..{right}")
        if dark:
            background = pixels[left + 1, (top + bottom) // 2]
            darkest = min((pixels[c, r] for c in range(left, right + 1) for r in range(top, bottom + 1)), key=grey)
            if min(background) < 245:
                failures.append(f"{name}: background {background}, not white")
            if max(darkest) > 110:  # thin strokes of a small font never reach full black
                failures.append(f"{name}: darkest text {darkest}, not black")
        print(f"  {name:<42} ink {first}..{last} in {left}..{right}")
    return failures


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
    elif command == "press":
        name = argv[3]

        def probe(app):
            obj = find(app, name)
            if obj is None:
                return None
            if obj.getRoleName() != "push button":
                sys.exit(f"a11y: {name!r} is a {obj.getRoleName()!r}, not a push button")
            action = obj.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            if "Press" not in names:
                sys.exit(f"a11y: {name!r} has no Press action, only {names}")
            return action.doAction(names.index("Press"))

        poll(float(argv[4]), pid, probe, f"{name!r} to press")
    elif command == "wait-no-frame":
        title = argv[3]
        poll(float(argv[4]), pid, lambda app: all(f.name != title for f in frames(app)),
             f"no window titled {title!r}")
    elif command == "check-fields":
        shot, seconds = argv[3], float(argv[4])
        dark = argv[5:6] == ["--dark"]
        names = argv[6:] if dark else argv[5:]

        def probe(app):
            boxes = {}
            for name in names:
                obj = find(app, name, "text")
                if obj is None:
                    return None
                box = obj.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
                boxes[name] = (box.x, box.y, box.width, box.height)
            return boxes

        failures = check_fields(shot, poll(seconds, pid, probe, "the fields on screen"), dark)
        if failures:
            sys.exit("a11y: " + "\n  ".join(["fields not shown whole and centred:"] + failures))
    else:
        sys.exit(f"a11y: unknown command {command!r}\n{__doc__}")


if __name__ == "__main__":
    main(sys.argv)
