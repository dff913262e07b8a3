"""Every screen as a screen reader meets it.

steward-shots stages each registered screen state (every section, sheet and
panel) on a real X server and, held (STEWARD_SHOTS_HOLD=1), says what the
still shows: the words of every drawn text and every drawn control with its
enabled state. Through the accessibility tree (AT-SPI) this checks, still by
still:

  - every drawn text is in the tree with its words (a node's name or
    description holds them), unless the screen marks it decorative;
  - every control reports its real enabled state and offers "Press";

and on a few stills it acts as a person with a screen reader would:

  - "Press" on each rail item selects its section;
  - "Press" on Dismiss (a notice) and on a password sheet's Cancel acts;
  - "Press" on the terms' box ticks it and enables "Agree and continue",
    which is told disabled before; "Press" on an option chooses it;
  - a site that is not one, typed and added with "Press" on Add, brings the
    error line under the field, and the listener hears it appear as an alert.

Usage (inside an X server and a D-Bus session; run-screen-reader.sh sets
these up):  screen_reader.py STEWARD-SHOTS WORK_DIR [STILL ...]
(names pick stills; all of them by default)
"""
import json
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing is written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE]
import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402
from person import NotFound, Person  # noqa: E402

SHOTS, WORK = sys.argv[1:3]
STILLS = sys.argv[3:]
CONTROL_ROLES = {"push button", "check box", "radio button", "page tab", "combo box", "toggle button"}
failures = []


def fail(still, text):
    failures.append(f"{still}: {text}")
    print(f"FAIL: {still}: {text}", file=sys.stderr, flush=True)


def words(text):
    return " ".join((text or "").split())


class Listener:
    """The events a screen reader hears: objects that come into view."""

    def __init__(self):
        self.heard = []
        pyatspi.Registry.registerEventListener(self.on_event, "object:state-changed:showing")

    def on_event(self, event):
        if event.detail1 != 1:
            return
        source = event.source
        try:
            self.heard.append((source.getRoleName(), words(source.name)))
        except Exception:  # the node can vanish before it is read
            pass

    @staticmethod
    def pump():
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass


class Reader(Person):
    """A person who finds the stills program by its process."""

    def __init__(self, pid, listener):
        super().__init__("", timeout=20)
        self.pid = pid
        self.listener = listener

    def app(self):
        self.listener.pump()
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            try:
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == self.pid:
                    return app
            except Exception:
                continue
        return None

    def nodes(self):
        """(control, words of name, words of description, role) of what shows."""
        out = []
        for c in self.controls():
            try:
                description = c.acc.description
            except Exception:
                description = ""
            out.append((c, words(c.name), words(description), c.role))
        return out


def press(control):
    action = control.acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "Press":
            return action.doAction(i)
    raise AssertionError(f"{control.name!r} has no Press action")


def has_press(control):
    try:
        action = control.acc.queryAction()
        return any(action.getName(i) == "Press" for i in range(action.nActions))
    except NotImplementedError:
        return False


def sensitive(control):
    states = control.states()
    return pyatspi.STATE_SENSITIVE in states and pyatspi.STATE_ENABLED in states


# Stills that show the toolkit's own file dialog over the app: its controls
# are the toolkit's, named and acted on as it does, so they are not read
# here; the app's own controls of those stills are read in the others.
TOOLKIT_DIALOGS = {"account-photo-dialog"}


def check_still(reader, told):
    still = told["still"]
    if still in TOOLKIT_DIALOGS:
        return
    nodes = reader.nodes()
    said = [n for _, name, desc, _ in nodes for n in (name, desc) if n]
    for text in told["texts"]:
        if text["decorative"]:
            continue
        wanted = words(text["text"])
        if not any(wanted in n for n in said):
            fail(still, f"the text {wanted!r} is not in the accessibility tree")
    by_name = {}
    for c, name, _, role in nodes:
        if role in CONTROL_ROLES:
            by_name.setdefault(name, []).append(c)
    for control in told["controls"]:
        name = words(control["name"])
        if not name:
            fail(still, f"a control (role {control['role']}) has no accessible name")
            continue
        found = by_name.get(name)
        if not found:
            fail(still, f"the control {name!r} is not in the accessibility tree")
            continue
        same = [c for c in found if sensitive(c) == control["enabled"]]
        if not same:
            state = "enabled" if control["enabled"] else "disabled"
            fail(still, f"the {state} control {name!r} is reported otherwise")
        if not any(has_press(c) for c in found):
            fail(still, f"the control {name!r} offers no Press action")


def rail_presses(reader, shots, told):
    """Press on every rail item selects its section."""
    still = told["still"]
    rail = reader.find("", "filler")
    left, top, width, height = rail.extents()
    names = [c.name for c in reader.find_all(role="push button")
             if left <= c.centre()[0] < left + width and top <= c.centre()[1] < top + height]
    if len(names) < 5:
        fail(still, f"the rail shows too few items to press: {names}")
        return
    for name in reversed(names):
        press(reader.wait(name, "push button"))
        try:
            reader.wait_for(f"{name} selected", lambda: pyatspi.STATE_SELECTED in reader.wait(
                name, "push button").states(), timeout=5)
        except NotFound:
            print("  states:", [str(s) for s in reader.wait(name, "push button").states()])
            fail(still, f"Press on the rail item {name!r} did not select it")


def press_and_gone(reader, name, still):
    control = reader.wait(name, "push button")
    press(control)
    try:
        reader.wait_gone(name, "push button", timeout=5)
    except NotFound:
        fail(still, f"Press on {name!r} did nothing")


def site_error_announced(reader, shots, told):
    """Typed text that is not a site, added with Press: the error line appears
    under the field and is heard as an alert."""
    still = told["still"]
    fields = [c for c in reader.find_all(role="text") if c.name]
    if not fields:
        fail(still, "no field to type a site into")
        return
    field = fields[0]
    reader.click_at(field)
    subprocess.run(["xdotool", "type", "--delay", "8", "not a site"], check=True)
    add = reader.wait("Add", "push button", enabled=True)
    reader.listener.heard.clear()
    press(add)
    alert = reader.wait_for("the error line heard as an alert",
                            lambda: [h for h in reader.listener.heard if h[0] in ("alert", "notification") and h[1]],
                            timeout=10)
    error = alert[0][1]
    if not reader.find_all(name=error):
        fail(still, f"the error heard ({error!r}) is not in the tree")
    # Anything else typed and refused is heard again.
    reader.listener.heard.clear()
    reader.click_at(field)
    reader.key("ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "8", "still not a site"], check=True)
    reader.wait_for("the error line cleared by typing", lambda: not reader.find_all(name=error), timeout=10)
    press(reader.wait("Add", "push button", enabled=True))
    reader.wait_for("the error line heard again",
                    lambda: any(h[0] in ("alert", "notification") and h[1] for h in reader.listener.heard),
                    timeout=10)
    print(f"   heard: {error!r}", flush=True)


def agreement_by_press(reader, shots, told):
    """The terms: "Agree and continue" is told disabled until the box is
    ticked; Press on the box ticks it, and the button is then enabled."""
    still = told["still"]
    agree = reader.wait("Agree and continue", "push button")
    if sensitive(agree):
        fail(still, "\"Agree and continue\" is told enabled before the box is ticked")
    box = reader.wait(contains="I've read this and agree", role="check box")
    press(box)
    try:
        reader.wait_for("the box ticked", lambda: reader.wait(
            contains="I've read this and agree", role="check box").checked, timeout=5)
        reader.wait("Agree and continue", "push button", enabled=True, timeout=5)
    except NotFound:
        fail(still, "Press on the agreement box did not tick it and enable \"Agree and continue\"")


def option_by_press(reader, shots, told):
    """Press on a radio option not chosen chooses it."""
    still = told["still"]
    options = [c for c in reader.find_all(role="radio button") if not c.checked]
    if not options:
        fail(still, "no option left to choose")
        return
    name = options[0].name
    press(options[0])
    try:
        reader.wait_for(f"{name!r} chosen", lambda: reader.wait(name, "radio button").checked,
                        timeout=5)
    except NotFound:
        fail(still, f"Press on the option {name!r} did not choose it")


ACTIONS = {
    "cycle-move": option_by_press,
    "onboarding-mode-one-steward": option_by_press,
    "onboarding-terms": agreement_by_press,
    "shell-home": rail_presses,
    "shell-notices-all": lambda r, s, t: press_and_gone(r, "Dismiss", t["still"]),
    "shell-change-password": lambda r, s, t: press_and_gone(r, "Cancel", t["still"]),
    "shell-unlock": lambda r, s, t: press_and_gone(r, "Cancel", t["still"]),
    "boundaries-panel-sites": site_error_announced,
}


def main():
    env = dict(os.environ)
    for key in list(env):
        if key.startswith("STEWARD_"):
            del env[key]
    subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    listener = Listener()
    shots_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                     STEWARD_SHOTS_HOLD="1")
    log = open(os.path.join(WORK, "shots.log"), "wb")
    shots = subprocess.Popen([SHOTS, os.path.join(WORK, "shots"), *STILLS], env=shots_env,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)
    reader = Reader(shots.pid, listener)
    count = 0
    try:
        while True:
            line = shots.stdout.readline()
            if not line:
                break
            told = json.loads(line)
            count += 1
            still = told["still"]
            print(f"== {still}", flush=True)
            try:
                reader.wait_for("the still in the tree", lambda: any(
                    c.role in ("frame", "window", "dialog") for c in reader.controls()))
                check_still(reader, told)
                if os.environ.get("SCREEN_READER_DUMP"):
                    print(reader.describe(), flush=True)
                if still in ACTIONS:
                    ACTIONS[still](reader, shots, told)
            except NotFound as e:
                fail(still, str(e))
            shots.stdin.write(b"next\n")
            shots.stdin.flush()
    finally:
        if shots.poll() is None:
            shots.stdin.close()
            shots.wait(timeout=30)
    if count == 0:
        failures.append("steward-shots held no still")
    if failures:
        print(f"{len(failures)} problem(s):", file=sys.stderr)
        for f in failures:
            print("  " + f, file=sys.stderr)
        return 1
    print(f"ok: {count} stills read")
    return 0


if __name__ == "__main__":
    sys.exit(main())
