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
    error line under the field, and the listener hears it appear as an alert;
    so does one typed into the report and sent with "Send report";
  - "Call 988" and "Text 988" on a computer with nothing to place calls or
    send texts are each answered by an alert saying so;
  - Approve and Remove of an address waiting for approval, by keyboard, are
    each told by an alert, and the focus goes on to a control of the page;
  - a sheet's first focus is named; the app picker opened by the pointer and
    closed with Escape gives the focus back to "Add an app";
  - the rail's items are tabs of a tab list, the current one selected.

Usage (inside an X server and a D-Bus session; run-screen-reader.sh sets
these up):  screen_reader.py STEWARD-SHOTS WORK_DIR [STILL ...]
(names pick stills; by default all of them but those in UNREAD, below)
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
from person import Control, NotFound, Person  # noqa: E402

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

    def focus_window(self):
        """Gives the keyboard to the still's window, as a person does by
        clicking its title: with no window manager nothing else does, and a
        window without the keyboard tells no focused control."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.pid)],
                               capture_output=True, text=True).stdout.split()
        for window in found:
            subprocess.run(["xdotool", "windowfocus", window],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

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
            try:
                return action.doAction(i)
            except GLib.GError as e:
                # The press was delivered; what it started (asking the desktop
                # for a handler of a link) kept the app from answering in time.
                # What it did is judged by what follows.
                print(f"   no answer to Press on {control.name!r}: {e.message}", flush=True)
                return True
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


def rail_tabs(reader, still):
    """The rail's items: the tabs of one tab list (the one holding "Home"),
    exactly one of them selected. Returns their names."""
    rail = None
    for tab_list in reader.find_all(role="page tab list"):
        tabs = []
        for i in range(tab_list.acc.childCount):
            child = Control(tab_list.acc.getChildAtIndex(i))
            if child.role == "page tab":
                tabs.append(child)
        if any(t.name == "Home" for t in tabs):
            rail = tabs
    if rail is None:
        fail(still, "the rail's items are not tabs of a tab list")
        return []
    selected = [t.name for t in rail if pyatspi.STATE_SELECTED in t.states()]
    if len(selected) != 1:
        fail(still, f"the rail tells {len(selected)} tabs selected: {selected}")
    return [t.name for t in rail]


def rail_presses(reader, shots, told):
    """The rail reads as tabs; Press on every tab selects its section, and
    then it alone is selected."""
    still = told["still"]
    names = rail_tabs(reader, still)
    if len(names) < 5:
        fail(still, f"the rail shows too few tabs to press: {names}")
        return
    for name in reversed(names):
        press(reader.wait(name, "page tab"))
        try:
            reader.wait_for(f"{name} selected", lambda: pyatspi.STATE_SELECTED in reader.wait(
                name, "page tab").states(), timeout=5)
        except NotFound:
            print("  states:", [str(s) for s in reader.wait(name, "page tab").states()])
            fail(still, f"Press on the rail tab {name!r} did not select it")
        rail_tabs(reader, still)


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


def heard_alert(reader, what, texts, timeout=10):
    """Waits for an alert saying one of `texts`; returns its words."""
    wanted = {words(t) for t in texts}

    def alerts():
        reader.listener.pump()
        return [h[1] for h in reader.listener.heard
                if h[0] in ("alert", "notification") and h[1] in wanted]
    heard = reader.wait_for(what, alerts, timeout=timeout)
    print(f"   heard: {heard[0]!r}", flush=True)
    return heard[0]


def report_typo_announced(reader, shots, told):
    """Text that names no site, typed into the report and sent: the reason
    under the field is heard as an alert."""
    still = told["still"]
    field = reader.wait("Site blocked by mistake?", "text")
    reader.click_at(field)
    subprocess.run(["xdotool", "type", "--delay", "8", "not a site"], check=True)
    send = reader.wait("Send report", "push button", enabled=True)
    reader.listener.heard.clear()
    press(send)
    try:
        heard_alert(reader, "the report's reason heard as an alert",
                    ["That doesn't look like a website address."])
    except NotFound as e:
        fail(still, f"the refused report is not told: {e}")


# What the crisis card says once a link was tried, by button: nothing on this
# computer to hand it to, or handed over to what is.
CRISIS_NOTES = {
    "Call 988": ["Nothing on this computer can make calls. Call 988 from your phone.",
                 "If nothing opened to make the call, call 988 from your phone."],
    "Text 988": ["Nothing on this computer can send texts. Text 988 from your phone.",
                 "If nothing opened to send the text, text 988 from your phone."],
}


def crisis_links_announced(reader, shots, told):
    """"Call 988" and "Text 988" are each answered by an alert."""
    still = told["still"]
    for name, notes in CRISIS_NOTES.items():
        reader.listener.heard.clear()
        press(reader.wait(name, "push button"))
        try:
            heard_alert(reader, f"what came of {name!r} heard as an alert", notes)
        except NotFound as e:
            fail(still, f"{name!r} is answered by nothing told: {e}")


def focus_is(reader, what, name):
    try:
        return reader.wait_for(what, lambda: (lambda f: f if f is not None and f.name == name
                                              and f.role == "push button" else None)(
                                                  reader.focused()), timeout=10)
    except NotFound:
        now = reader.focused()
        raise NotFound(f"{what}: the focus is on "
                       + (f"[{now.role}] {now.name!r}" if now is not None else "nothing"))


def waiting_decisions(reader, shots, told):
    """Approve, then Remove, by keyboard: each is told, and the focus goes to
    the control that takes the pressed one's place."""
    still = told["still"]
    first, second = "mallory@example.net", \
        "a.very.long.address.for.a.member@family-and-friends.example.org"
    steps = [
        (f"Approve {first}", f"Approved {first}. They still have to accept.", f"Approve {second}"),
        (f"Remove {second}", f"Removed {second}.", "Add another device"),
    ]
    reader.focus_window()
    for button, result, then in steps:
        try:
            reader.tab_to(button, "push button")
            reader.listener.heard.clear()
            reader.key("space")
            heard_alert(reader, f"{button!r} told", [result])
            focus_is(reader, f"the focus on {then!r} after {button!r}", then)
        except NotFound as e:
            fail(still, str(e))
            return


def first_focus_named(reader, shots, told):
    """The control a sheet gives the focus first has a name."""
    still = told["still"]
    reader.focus_window()
    try:
        first = reader.wait_for("a focused control", reader.focused, timeout=10)
    except NotFound as e:
        fail(still, str(e))
        return
    if not first.name:
        fail(still, f"the sheet's first focus is an unnamed {first.role}")


def picker_by_pointer(reader, shots, told):
    """"Add an app" clicked: the picker's first focus is named, and Escape
    gives the focus back to the button."""
    still = told["still"]
    reader.click_at(reader.wait("Add an app", "push button"))
    try:
        first = reader.wait_for("the picker's focus", lambda: (
            lambda f: f if f is not None and f.name != "Add an app" else None)(reader.focused()),
            timeout=10)
        if not first.name:
            fail(still, f"the picker's first focus is an unnamed {first.role}")
        reader.key("Escape")
        focus_is(reader, "the focus back on \"Add an app\"", "Add an app")
    except NotFound as e:
        fail(still, str(e))


def both(*actions):
    def run(reader, shots, told):
        for action in actions:
            action(reader, shots, told)
    return run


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
    "boundaries": picker_by_pointer,
    "boundaries-panel-sites": both(first_focus_named, site_error_announced),
    "boundaries-panel-report": both(first_focus_named, report_typo_announced),
    "boundaries-app-picker": first_focus_named,
    "cycle-crisis": crisis_links_announced,
    "devices-waiting": waiting_decisions,
    "devices-pair-signin-code": first_focus_named,
}


# Stills a whole run leaves out, each with why; naming one reads it all the same.
# The toolkit's own file dialog: tearing its window down while the accessibility
# bridge follows it crashes the toolkit (6.4) in the stills program, after the
# still was read, so a whole run would end there.
UNREAD = {"account-photo-dialog"}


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
    stills = STILLS or [name for name in subprocess.run(
        [SHOTS, "--list"], env=dict(env, QT_QPA_PLATFORM="offscreen"), check=True,
        capture_output=True, text=True).stdout.split() if name not in UNREAD]
    shots = subprocess.Popen([SHOTS, os.path.join(WORK, "shots"), *stills], env=shots_env,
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
    # The stills program ends its output only when it has staged every still
    # and exits; output that stops early with the program failing is a
    # failure, not a shorter run.
    if shots.returncode != 0:
        failures.append(f"steward-shots ended with status {shots.returncode} "
                        f"after {count} still(s); the end of its log follows")
        sys.stderr.write(open(os.path.join(WORK, "shots.log"), errors="replace").read()[-4000:])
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
