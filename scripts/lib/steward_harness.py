"""What the demo, the end-to-end runs and the private-machine test share: a
free loopback port, the development backend started and its keys file read,
a seeded account signed in over HTTP, and the programs a run starts, stopped
together at its end. No password or token is ever put on a command line.

Imported by Python runs (put this folder on sys.path); shell scripts call it:

    steward_harness.py port
        a loopback port free for UDP and TCP, 20000 or above
    steward_harness.py wait-keys KEYS PID
        waits up to 30 s (times STEWARD_TEST_SLOWDOWN) for the backend (PID)
        to write its keys file
    steward_harness.py field KEYS NAME...
        one value of the keys file (field KEYS seed accounts user email)
    steward_harness.py token KEYS ROLE
        a seeded account (user, steward, member) signed in: its access token
    steward_harness.py sees-device KEYS ROLE LABEL
        exits 0 when the role's circle shows a device with that label
    steward_harness.py events KEYS ROLE
        the newest events the role's circle sees, in local time
    steward_harness.py event-keys KEYS ROLE DEVICE_FILE
        the event keys of the device in DEVICE_FILE (a relay.device), one a line
    steward_harness.py pause FILE
        the pause window a paused.until file holds, in local time
"""
import json
import os
import signal
import socket
import subprocess
import sys
import time
import urllib.parse
import urllib.request
from datetime import datetime

# Every request to the backend gives up after this long.
HTTP_TIMEOUT = 20


class HarnessError(AssertionError):
    """A run's precondition that did not come true; the message says which."""


# ---- waiting ---------------------------------------------------------------
def slowdown():
    """How many times longer a wait may take: STEWARD_TEST_SLOWDOWN, which a
    sanitizer's build sets for its tests (1 when unset)."""
    try:
        return max(1.0, float(os.environ.get("STEWARD_TEST_SLOWDOWN", "1")))
    except ValueError:
        return 1.0


def poll(what, condition, timeout=30.0, interval=0.2):
    """Calls condition() until it returns something true, and returns that;
    gives up after `timeout` seconds times slowdown()."""
    timeout *= slowdown()
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise HarnessError(f"{what}: not within {timeout:g} s")
        time.sleep(interval)


# ---- ports -----------------------------------------------------------------
def free_port(tries=50):
    """A loopback port free for both UDP and TCP at this moment, at 20000 or
    above (clear of the ports services are given). Another program may take
    it before it is used: a caller that cannot listen asks again."""
    for _ in range(tries):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
            udp.bind(("127.0.0.1", 0))
            port = udp.getsockname()[1]
            try:
                with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as tcp:
                    tcp.bind(("127.0.0.1", port))
            except OSError:
                continue
        if port >= 20000:
            return port
    raise HarnessError("no loopback port is free for both UDP and TCP")


# ---- programs ----------------------------------------------------------------
class Processes:
    """The programs a run starts, each in a session of its own with its
    output in a log; stop_all() ends them, the last started first."""

    def __init__(self):
        self.started = []

    def start(self, args, log, env=None, stdin=subprocess.DEVNULL):
        with open(log, "wb") as out:
            process = subprocess.Popen(args, env=env, stdin=stdin, stdout=out,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.started.append(process)
        return process

    def stop_all(self, grace=10):
        for process in reversed(self.started):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.started):
            try:
                process.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        self.started.clear()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop_all()


# ---- the development backend -----------------------------------------------------
def read_keys(path):
    """The backend's keys file: its url, publishable key and seeded accounts."""
    with open(path) as f:
        return json.load(f)


def wait_for_keys(path, running, timeout=30.0):
    """Waits for the keys file the backend writes once it serves; running()
    says whether the backend still runs. Returns the keys."""
    def written():
        if os.path.exists(path):
            return True
        if not running():
            raise HarnessError("the backend ended before it wrote its keys file")
        return False
    poll("the backend's keys file", written, timeout, interval=0.05)
    return read_keys(path)


def start_backend(processes, binary, keys_file, log, *options):
    """The development backend with its demo circle, in memory, on a free
    loopback port; returns its process and keys."""
    process = processes.start([binary, "--seed", "--listen", "127.0.0.1:0", "--db", ":memory:",
                               "--keys-file", keys_file, *options, "--quiet"], log)
    return process, wait_for_keys(keys_file, lambda: process.poll() is None)


def sign_in(keys, role):
    """A seeded account (user, steward, member) signed in; its access token."""
    account = keys["seed"]["accounts"][role]
    body = json.dumps({"email": account["email"], "password": account["password"]}).encode()
    request = urllib.request.Request(
        keys["url"] + "/auth/v1/token?grant_type=password", data=body, method="POST",
        headers={"apikey": keys["publishable_key"],
                 "Authorization": "Bearer " + keys["publishable_key"],
                 "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=HTTP_TIMEOUT) as reply:
        return json.load(reply)["access_token"]


def get(keys, path, token):
    """A read from the backend's REST interface as the token's account."""
    request = urllib.request.Request(
        keys["url"] + path,
        headers={"apikey": keys["publishable_key"], "Authorization": "Bearer " + token})
    with urllib.request.urlopen(request, timeout=HTTP_TIMEOUT) as reply:
        return json.load(reply)


# ---- the command line ----------------------------------------------------------------
def _process_runs(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def _pause_window(path):
    try:
        with open(path) as f:
            start, end = (float(v) for v in f.read().split())
    except (OSError, ValueError):
        return "not paused"
    day = lambda t: time.strftime("%Y-%m-%d %H:%M:%S %Z", time.localtime(t))  # noqa: E731
    return f"paused from {day(start)} until {day(end)}"


def main(argv):
    what, args = (argv[0], argv[1:]) if argv else ("", [])
    if what == "port" and not args:
        print(free_port())
    elif what == "wait-keys" and len(args) == 2:
        wait_for_keys(args[0], lambda: _process_runs(int(args[1])))
    elif what == "field" and len(args) >= 2:
        value = read_keys(args[0])
        for name in args[1:]:
            value = value[name]
        print(value)
    elif what == "token" and len(args) == 2:
        sys.stdout.write(sign_in(read_keys(args[0]), args[1]))
    elif what == "sees-device" and len(args) == 3:
        keys = read_keys(args[0])
        rows = get(keys, "/rest/v1/devices?select=label", sign_in(keys, args[1]))
        return 0 if any(row["label"] == args[2] for row in rows) else 1
    elif what == "events" and len(args) == 2:
        keys = read_keys(args[0])
        rows = get(keys, "/rest/v1/events?select=created_at,event_key,message"
                   "&order=created_at.desc&limit=10", sign_in(keys, args[1]))
        for row in rows:
            when = datetime.fromisoformat(row["created_at"]).astimezone()
            print(f'{when:%Y-%m-%d %H:%M:%S %Z}  {row["event_key"]:<18} {row["message"] or ""}')
        if not rows:
            print("no events yet")
    elif what == "event-keys" and len(args) == 3:
        keys = read_keys(args[0])
        with open(args[2]) as f:
            device = json.load(f)["device_id"]
        rows = get(keys, "/rest/v1/events?select=event_key&device_id=eq."
                   + urllib.parse.quote(device, safe=""),
                   sign_in(keys, args[1]))
        for row in rows:
            print(row["event_key"])
    elif what == "pause" and len(args) == 1:
        print(_pause_window(args[0]))
    else:
        print(__doc__.split("\n\n", 2)[2].rstrip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except HarnessError as error:
        print(f"steward_harness: {error}", file=sys.stderr)
        sys.exit(1)
