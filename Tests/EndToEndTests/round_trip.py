"""The whole system as a person uses it, on one machine of its own.

A fresh sandbox root with nothing installed; the real StewardApp on an X
server of its own, driven through its accessibility tree with the pointer
and the keyboard; the real protection service installed by the app's own
install into the sandbox root and run as the service manager would run it;
the real steward-dns reading that sandbox; the real development backend with
its demo circle. The person:

  onboarding in the Support Circle mode (signed in as Jordan, Sam as
  steward) -> install -> the management window -> the steward sets the
  password from afar -> a site added in Boundaries -> steward-dns blocks it
  -> the circle's activity (read from the backend) shows this machine ->
  a pause asked for -> the circle's activity shows the request -> the
  steward approves -> the app shows the pause and the resolver forwards the
  site -> protection switched back on -> the site is blocked again.

In the partner mode the pause is asked for with the keyboard alone, the
exercise on Home is gone through the same way, from its start to the win,
and an app is blocked by keyboard alone: chosen by name in the app picker,
asked about, blocked.

In the partner mode (MODE "partner") the partner types the password at
setup and nobody signs in, so there is no circle screen and no password from
afar; the rest of the run is the same.

Usage (inside a private network namespace, an X server and a D-Bus session;
run-round-trip.sh sets these up):
  round_trip.py APP BACKEND DNS ENGINE_DIR WORK_DIR [circle|partner]
"""
import os
import socket
import struct
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # nothing is written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..", "..", "scripts", "lib")]
from person import Person  # noqa: E402
from steward_harness import Processes, free_port, poll, start_backend  # noqa: E402

APP, BACKEND, DNS, ENGINE, WORK = sys.argv[1:6]
CIRCLE = (sys.argv[6] if len(sys.argv) > 6 else "circle") == "circle"
ROOT = os.path.join(WORK, "root")
STATE = os.path.join(ROOT, "var/lib/steward")
UNIT = os.path.join(ROOT, "etc/systemd/system/steward-watchdog.service")
SITE = "dice-night.test"
UPSTREAM = "127.0.0.2"          # the test's own upstream, in this namespace only
UPSTREAM_ANSWER = "192.0.2.44"  # what the upstream answers for every name
REASON = "Visiting family this weekend"

processes = Processes()


def step(text):
    print(f"== {text}", flush=True)


def fail(text):
    print(f"FAIL: {text}", file=sys.stderr, flush=True)
    sys.exit(1)


start = processes.start


# ---- the test's own upstream DNS server -----------------------------------
def upstream_server():
    """Answers every A question with UPSTREAM_ANSWER, so a forwarded name is
    told apart from a blocked one (127.0.0.1)."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((UPSTREAM, 53))

    def serve():
        while True:
            query, peer = sock.recvfrom(4096)
            if len(query) < 12:
                continue
            end = 12
            while end < len(query) and query[end] != 0:
                end += query[end] + 1
            question = query[12:end + 5]
            qtype = struct.unpack("!H", question[-4:-2])[0] if len(question) >= 5 else 0
            header = query[:2] + struct.pack("!HHHHH", 0x8180, 1, 1 if qtype == 1 else 0, 0, 0)
            answer = b""
            if qtype == 1:
                answer = struct.pack("!HHHIH", 0xC00C, 1, 1, 60, 4) + socket.inet_aton(UPSTREAM_ANSWER)
            sock.sendto(header + question + answer, peer)

    threading.Thread(target=serve, daemon=True).start()


def dig(port, name):
    out = subprocess.run(["dig", "@127.0.0.1", "-p", str(port), "+time=1", "+tries=1", "+short",
                          name, "A"], capture_output=True, text=True).stdout.strip()
    return out


def main():
    for path in ("home", "config", "data", "run", "cache", "root"):
        os.makedirs(os.path.join(WORK, path), exist_ok=True)
    os.chmod(os.path.join(WORK, "run"), 0o700)
    env = dict(os.environ)
    for key in list(env):
        if key.startswith("STEWARD_"):
            del env[key]
    env.update(HOME=os.path.join(WORK, "home"), XDG_CONFIG_HOME=os.path.join(WORK, "config"),
               XDG_DATA_HOME=os.path.join(WORK, "data"), XDG_RUNTIME_DIR=os.path.join(WORK, "run"),
               XDG_CACHE_HOME=os.path.join(WORK, "cache"))

    step("the backend with its demo circle, a keyring, the accessibility bus, an upstream")
    _, keys = start_backend(processes, BACKEND, os.path.join(WORK, "keys.json"),
                            os.path.join(WORK, "backend.log"), "--password-iterations", "1000")
    jordan = keys["seed"]["accounts"]["user"]
    sam = keys["seed"]["accounts"]["steward"]
    keyring = start(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                    os.path.join(WORK, "keyring.log"), env, stdin=subprocess.PIPE)
    keyring.stdin.write(b"keyring of this run")
    keyring.stdin.close()
    start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
          os.path.join(WORK, "atspi.log"), env)
    upstream_server()

    step("the app, with nothing installed in the sandbox root")
    app_env = dict(env, STEWARD_ROOT=ROOT, STEWARD_ENGINE_DIR=ENGINE,
                   STEWARD_BACKEND_URL=keys["url"], STEWARD_BACKEND_KEY=keys["publishable_key"],
                   STEWARD_REDUCE_MOTION="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    app = start_app(app_env)
    # The management window's busy overlay and the install's.
    person = Person("Steward", timeout=30, busy_names=("Working…", "Setting up Steward"))

    step("onboarding: welcome, terms, the " + ("Support Circle" if CIRCLE else "partner") + " mode")
    person.click("Get started", timeout=60)
    # Check boxes and radio options read as such, with their state.
    agree = person.click(contains="I've read this and agree", role="check box")
    person.wait_for("the agreement ticked", lambda: agree.checked)
    person.click("Agree and continue")
    if CIRCLE:
        person.click(contains="Support Circle. A small group", role="radio button")
        person.wait_for("the Support Circle chosen", lambda: person.find(
            contains="Support Circle. A small group", role="radio button").checked)
        person.click("Next")
        step("onboarding: signing in as Jordan")
        person.click("Already have an account? Sign in")
        person.type_into("Email", jordan["email"], role="text")
        person.type_into(None, jordan["password"], role="password text",
                         description="Your account password")
        # The password field's label, read from the group around it.
        person.wait("Password", role="panel")
        person.click("Sign in & continue")
    else:
        person.click(contains="One steward. One trusted person", role="radio button")
        person.click("Next")
        step("onboarding: the partner types the password, twice")
        person.type_into(None, "partner's own password", role="password text",
                         description="Set a password")
        person.type_into(None, "partner's own password", role="password text",
                         description="Re-enter password")
        person.click("Next")

    step("onboarding: Sam as steward, gambling as well, install")
    person.type_into("Steward's email", sam["email"], role="text")
    person.click("Continue")
    always = person.wait(contains="Adult content", role="check box")
    if not always.checked or "Always on" not in always.name:
        fail(f"the always-on category reads {always.name!r}, checked={always.checked}")
    gambling = person.click("Gambling", role="check box")
    person.wait_for("Gambling ticked", lambda: gambling.checked)
    person.click("Start protecting" if CIRCLE else "Install")

    step("the management window, once the service is installed")
    person.wait("SafeKeeper", role="page tab", timeout=90)
    if not os.path.exists(UNIT):
        fail("the management window shows but the service's unit is not in the sandbox root")
    if CIRCLE:
        # Waiting for the steward to set the password from afar.
        person.wait("Send it again")
    elif person.find("Support Circle", role="page tab"):
        fail("the partner mode's rail shows the Support Circle")

    step("the service runs as the service manager would run it: watchdog and steward-dns")
    start([os.path.join(STATE, "steward-engine-tool"), "--root", ROOT, "watch", "--every", "1"],
          os.path.join(WORK, "watchdog.log"), env)
    no_servers = os.path.join(WORK, "no-servers.json")
    with open(no_servers, "w") as f:
        f.write("{}")
    port = free_port()
    start([DNS, "--dir", STATE, "--listen", "127.0.0.1", "--port", str(port),
           "--upstream", UPSTREAM], os.path.join(WORK, "dns.log"),
          dict(env, STEWARD_DNS_STORE=no_servers))
    poll("steward-dns answering its health name",
         lambda: dig(port, "health.steward-dns.invalid") == "127.0.0.53")
    if dig(port, SITE) != UPSTREAM_ANSWER:
        fail(f"{SITE} is not forwarded before anyone blocked it: {dig(port, SITE)!r}")

    if CIRCLE:
        step("the steward sets the password from afar; the invitation banner goes")
        secret = os.path.join(WORK, "steward-password")
        with open(os.open(secret, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w") as f:
            f.write("steward's own password")
        subprocess.run([os.path.join(STATE, "steward-engine-tool"), "--root", ROOT,
                        "set-password", secret, "--if-pending"],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        person.wait_gone("Send it again")

    step(f"Boundaries: {SITE} added")
    person.click("Boundaries", role="page tab")
    person.click("Your websites")
    person.type_into("Your websites", SITE, role="text")
    person.click("Add")
    person.wait(SITE, role="list item")
    person.click("Close")

    step(f"steward-dns blocks {SITE}")
    poll(f"{SITE} answered with the block page", lambda: dig(port, SITE) == "127.0.0.1")
    if dig(port, "www." + SITE) != "127.0.0.1":
        fail("a name under the added site is not blocked")

    if not CIRCLE:
        block_app_by_keyboard(person)

    if CIRCLE:
        step("the circle's activity, from the backend, shows this machine")
        person.click("Support Circle", role="page tab")
        person.click("Activity", role="page tab")
        # Rows of Jordan's other computers come only from the backend.
        person.wait(role="list item", contains="Jordan’s Desktop")
        refreshing_wait(person, "this machine's install", "is protected, Protection is on")

    if CIRCLE:
        step("SafeKeeper: a pause asked for")
        person.click("SafeKeeper", role="page tab")
        person.click("Ask your steward")
        person.type_into(None, REASON, role="text", contains="Why are you asking?")
        person.click("Ask to pause")
    else:
        # The same task by keyboard alone: every control on the way is found
        # by Tab and pressed with Return, Enter or Space, never with the pointer.
        step("SafeKeeper: a pause asked for, by keyboard alone")
        person.press("Return", "SafeKeeper", role="page tab")
        person.wait("Ask your steward", role="push button")
        person.press("KP_Enter", "Ask your steward", role="push button")
        person.tab_to(role="text", contains="Why are you asking?")
        subprocess.run(["xdotool", "type", "--delay", "8", "--file", "-"],
                       input=REASON.encode(), check=True)
        person.press("space", "Ask to pause", role="push button")
    person.wait("Waiting for your steward", timeout=30)

    if CIRCLE:
        step("the circle's activity shows the request")
        person.click("Support Circle", role="page tab")
        person.click("Activity", role="page tab")
        refreshing_wait(person, "the pause request", REASON)

    step("the steward approves; the app shows the pause, steward-dns forwards the site")
    subprocess.run([os.path.join(STATE, "steward-engine-tool"), "--root", ROOT, "approve", "1"],
                   env=env, check=True, stdout=subprocess.DEVNULL)
    person.click("SafeKeeper", role="page tab")
    person.wait("Protection is paused", timeout=30)
    poll(f"{SITE} forwarded during the pause", lambda: dig(port, SITE) == UPSTREAM_ANSWER)
    person.click("Home", role="page tab")
    person.wait(role="push button", contains="Protection is paused.")
    person.click("SafeKeeper", role="page tab")

    step("protection switched back on; the site is blocked again")
    person.click("Switch protection back on now")
    person.wait_gone("Protection is paused", timeout=30)
    poll(f"{SITE} blocked again", lambda: dig(port, SITE) == "127.0.0.1")
    person.click("Home", role="page tab")
    person.wait(role="push button", contains="You're protected")

    if app.poll() is not None:
        fail(f"the app ended with status {app.returncode}")

    if not CIRCLE:
        cycle_breaker_by_keyboard(person)

    if not CIRCLE:
        # The accessibility bridge reads no name out of a password field: its
        # label is the field's description and the name of the group it is in.
        step("the password sheet: a named dialog, each field labelled for a screen reader")
        person.click("SafeKeeper", role="page tab")
        person.press("Return", "Change", role="push button")
        person.wait("Change the steward password", role="dialog")
        for label in ("Current password", "New password", "Confirm new password"):
            person.tab_to(role="password text", description=label)
            person.wait(label, role="panel")
        person.key("Escape")
        person.wait_gone("Change the steward password", role="dialog")

    step("Ctrl+Q quits the app")
    person.key("ctrl+q")
    try:
        status = app.wait(timeout=20)
    except subprocess.TimeoutExpired:
        fail("the app is still running 20 s after Ctrl+Q")
    if status != 0:
        fail(f"the app ended with status {status} after Ctrl+Q")
    step("passed")


APP_ID = "org.example.DiceNightDemo.desktop"
APP_NAME = "Dice Night Demo"


def block_app_by_keyboard(person):
    """Boundaries' "Add an app", by keyboard alone: the person's own app is
    found by typing, chosen with the arrow and Return, asked about, and
    blocked with a second, deliberate press."""
    step(f"Boundaries: {APP_NAME} blocked in the app picker, by keyboard alone")
    apps = os.path.join(WORK, "data", "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, APP_ID), "w") as f:
        f.write(f"[Desktop Entry]\nType=Application\nName={APP_NAME}\n"
                "Exec=/opt/example/dice-night-demo\n")
    person.press("Return", "Boundaries", role="page tab")
    person.press("Return", "Add an app", role="push button")
    person.wait("Block an app", role="dialog")
    def search_focused():
        control = person.focused()
        return control if control is not None and control.name == "Search apps" else None

    field = person.wait_for("the search field focused", search_focused)
    if field.role != "text":
        fail(f"the picker's focus starts on [{field.role}] {field.name!r}")
    subprocess.run(["xdotool", "type", "--delay", "8", "--file", "-"],
                   input=b"dice night demo", check=True)
    person.wait(APP_NAME, role="list item")
    person.key("Down")
    person.key("Return")
    person.wait(f"Block {APP_NAME}?")
    # The question's first stop is "Back": Return alone never blocks.
    person.press("Return", "Block", role="push button")
    person.wait_gone("Block an app", role="dialog")

    def listed():
        blocked = [os.path.join(d, f) for d, _, files in os.walk(WORK) for f in files
                   if f == "blocked-apps.txt"]
        return f"{APP_ID}|{APP_NAME}" in [line for path in blocked
                                          for line in open(path).read().splitlines()]

    poll(f"{APP_ID} on the person's list of blocked apps", listed)


def cycle_breaker_by_keyboard(person):
    """The exercise from Home to its win with the keyboard alone: every control
    on the way found by Tab and pressed with Return or Space, the lie card and a
    movement row too."""
    step("Home: the exercise, by keyboard alone")
    person.press("Return", "Home", role="page tab")
    person.press("Return", role="push button", contains="I need a moment")
    person.press("space", "Tired")
    person.press("Return", "Next: breathe", role="push button")
    person.press("space", "Skip ahead", role="push button")
    person.press("space", role="push button", contains="Lie: ")
    person.wait(role="push button", contains="Truth: ")
    person.press("Return", "Next", role="push button")
    person.press("Return", "Skip typing", role="push button")
    move = person.press("space", role="radio button")
    person.wait_for("a movement chosen", lambda: move.checked)
    person.press("Return", "I did it", role="push button")
    person.press("Return", "I\u2019ll hold the line alone for now", role="push button")
    person.press("space", "3 of 5", role="push button")
    person.press("Return", "I\u2019m through it", role="push button")
    person.press("Return", "Done", role="push button")
    person.wait(role="push button", contains="I need a moment")


def start_app(app_env, tries=3):
    """Starts the app. Under load, a fresh Xvfb now and then refuses a
    connection it takes a moment later; an app that could not reach the
    display is started again, and said so."""
    log = os.path.join(WORK, "app.log")
    for attempt in range(1, tries + 1):
        app = start([APP], log, app_env)
        deadline = time.monotonic() + 5
        while app.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        if app.poll() is None:
            return app
        with open(log, errors="replace") as f:
            said = f.read()
        if "could not connect to display" not in said or attempt == tries:
            fail(f"the app ended at its start with status {app.returncode}:\n{said}")
        print("(the app could not reach the display; starting it again)", flush=True)
        time.sleep(1)
    return app


def refreshing_wait(person, what, text, timeout=45):
    """Waits for an activity row holding `text`. The circle refreshes when
    the app becomes the active application again, as when a person comes
    back to its window from another one: the focus goes to the desktop and
    back now and then."""
    window = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True,
                            text=True).stdout.strip()
    root = subprocess.run(["xdotool", "search", "--maxdepth", "0", ".*"], capture_output=True,
                          text=True).stdout.split()[0]
    deadline = time.monotonic() + timeout
    while True:
        if person.find(role="list item", contains=text):
            return
        if time.monotonic() > deadline:
            fail(f"{what}: no activity row with {text!r} within {timeout} s\n{person.describe()}")
        subprocess.run(["xdotool", "windowfocus", "--sync", root], check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        time.sleep(2)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as error:
        fail(str(error))
    finally:
        processes.stop_all()
