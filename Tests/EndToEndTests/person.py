"""A person at the keyboard: finds the app's controls through the
accessibility tree by the names a screen reader reads, and clicks and types
with the X server's own pointer and keyboard (xdotool), as a person would.

Run with /usr/bin/python3 (Debian's pyatspi) inside an X session whose
accessibility bus is up and an app started with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
"""
import subprocess
import time

import pyatspi


class NotFound(AssertionError):
    pass


def _safe(getter, default=None):
    try:
        return getter()
    except Exception:  # a node can vanish while it is read
        return default


class Control:
    def __init__(self, acc):
        self.acc = acc

    @property
    def name(self):
        return _safe(lambda: self.acc.name, "")

    @property
    def role(self):
        return _safe(self.acc.getRoleName, "")

    def states(self):
        return _safe(lambda: set(self.acc.getState().getStates()), set())

    @property
    def enabled(self):
        return pyatspi.STATE_ENABLED in self.states()

    @property
    def checked(self):
        return pyatspi.STATE_CHECKED in self.states()

    def extents(self):
        e = self.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def centre(self):
        x, y, w, h = self.extents()
        return x + w // 2, y + h // 2

    def text(self):
        """The text a field holds (its accessible text), else its name."""
        text = _safe(self.acc.queryText)
        if text is not None:
            return _safe(lambda: text.getText(0, -1), "")
        return self.name


class Person:
    """`busy_names`: what the app shows while it takes no clicks (its busy
    overlays); a person waits for them to go before reaching for a control."""

    def __init__(self, app_name, timeout=20.0, busy_names=()):
        self.app_name = app_name
        self.timeout = timeout
        self.busy_names = tuple(busy_names)

    # ---- the tree ---------------------------------------------------------
    def app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(_safe(lambda: desktop.childCount, 0)):
            app = _safe(lambda: desktop.getChildAtIndex(i))
            if app is not None and _safe(lambda: app.name) == self.app_name:
                return app
        return None

    def controls(self, showing=True):
        """Every node of the app, depth first (only what is on screen unless
        showing is False)."""
        root = self.app()
        if root is None:
            return
        stack = [root]
        while stack:
            node = stack.pop()
            states = _safe(lambda: node.getState().getStates(), [])
            if showing and node is not root and pyatspi.STATE_SHOWING not in states:
                continue
            yield Control(node)
            count = _safe(lambda: node.childCount, 0)
            for i in reversed(range(count)):
                child = _safe(lambda: node.getChildAtIndex(i))
                if child is not None:
                    stack.append(child)

    def find_all(self, name=None, role=None, contains=None, description=None):
        """Controls by accessible name, role, a part of the name, or the
        description (a password field keeps its name from the bridge and is
        found by its description, the prompt a screen reader reads)."""
        found = []
        for c in self.controls():
            n = c.name
            if name is not None and n != name:
                continue
            if description is not None and _safe(lambda: c.acc.description) != description:
                continue
            if contains is not None and contains not in (n or ""):
                continue
            if role is not None and c.role != role:
                continue
            found.append(c)
        return found

    def find(self, name=None, role=None, contains=None, description=None):
        found = self.find_all(name, role, contains, description)
        return found[0] if found else None

    def wait_for(self, what, condition, timeout=None):
        """Polls condition() until it is truthy; returns its value."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            value = _safe(condition)
            if value:
                return value
            if time.monotonic() > deadline:
                raise NotFound(f"{what}: not seen within {timeout or self.timeout:g} s\n"
                               f"on screen:\n{self.describe()}")
            time.sleep(0.2)

    def wait(self, name=None, role=None, contains=None, timeout=None, enabled=None,
             description=None):
        def seen():
            for c in self.find_all(name, role, contains, description):
                if enabled is None or c.enabled == enabled:
                    return c
            return None
        label = repr(name or contains or description) + (f" ({role})" if role else "")
        return self.wait_for(label, seen, timeout)

    def wait_gone(self, name=None, role=None, contains=None, timeout=None):
        self.wait_for(f"{name or contains!r} gone",
                      lambda: not self.find_all(name, role, contains), timeout)

    def describe(self):
        lines = []
        for c in self.controls():
            try:
                x, y, w, h = c.extents()
                where = f" @{x},{y} {w}x{h}"
            except Exception:
                where = ""
            off = "" if c.enabled or c.role in ("label", "heading", "panel", "filler") else " [off]"
            lines.append(f"  [{c.role}] {c.name!r}{where}{off}")
        return "\n".join(lines)

    # ---- hands ------------------------------------------------------------
    @staticmethod
    def xdotool(*args):
        subprocess.run(["xdotool", *map(str, args)], check=True)

    def wait_until_idle(self, timeout=None):
        self.wait_for("the app taking clicks again",
                      lambda: not any(c.name in self.busy_names for c in self.controls()),
                      timeout)

    def click(self, name=None, role="push button", contains=None, timeout=None):
        self.wait(name, role, contains, timeout, enabled=True)
        self.wait_until_idle(timeout)
        # Found again: the overlay's going may have moved it.
        control = self.wait(name, role, contains, timeout, enabled=True)
        self.click_at(control)
        return control

    def click_at(self, control):
        x, y = control.centre()
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", 1)

    def type_into(self, name, text, role=None, timeout=None, contains=None, description=None):
        self.wait_until_idle(timeout)
        field = self.wait(name, role, contains, timeout, description=description)
        self.click_at(field)
        self.key("ctrl+a")
        self.key("BackSpace")
        # The text goes on standard input: a password never shows in `ps`.
        subprocess.run(["xdotool", "type", "--delay", "8", "--file", "-"], input=text.encode(),
                       check=True)
        return field

    def key(self, *keys):
        self.xdotool("key", *keys)

    # ---- the keyboard alone -----------------------------------------------
    def focused(self):
        """The control that has the keyboard's focus: the innermost node that
        says it is focused (the focus scopes around it say so too)."""
        found = None
        for c in self.controls():
            if pyatspi.STATE_FOCUSED in c.states():
                found = c
        return found

    def tab_to(self, name=None, role=None, contains=None, limit=80, description=None):
        """Presses Tab until the focused control is the one asked for, as a
        person who cannot use a pointer would; returns it."""
        def matches(c):
            return (c is not None and (name is None or c.name == name)
                    and (role is None or c.role == role)
                    and (contains is None or contains in (c.name or ""))
                    and (description is None
                         or _safe(lambda: c.acc.description) == description))
        self.wait_until_idle()
        seen = []
        for _ in range(limit):
            before = self.focused()
            if matches(before):
                return before
            self.key("Tab")
            # The focus moves once the app has taken the key.
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                now = self.focused()
                if now is not None and (before is None or now.acc != before.acc):
                    break
                time.sleep(0.05)
            seen.append(f"[{now.role}] {now.name!r}" if now is not None else "(nothing)")
        raise NotFound(f"Tab never reached {name or contains or description!r} ({role}); "
                       "it went through:\n  "
                       + "\n  ".join(seen))

    def press(self, key, name=None, role=None, contains=None):
        """Tabs to a control and presses it with a key (Return, KP_Enter, space)."""
        control = self.tab_to(name, role, contains)
        self.key(key)
        return control

