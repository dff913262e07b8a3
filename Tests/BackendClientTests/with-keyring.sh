#!/bin/sh
# Runs a command against a real Secret Service keyring: a fresh home, a private
# D-Bus session and an unlocked gnome-keyring-daemon. Waits until the daemon
# owns its bus name, so the command never triggers bus activation of a second
# daemon (which would look in the wrong home and try to prompt).
# Usage: with-keyring.sh COMMAND [ARGS...]
set -u
if [ -z "${STEWARD_KEYRING_INNER:-}" ]; then
    HOME=$(mktemp -d) XDG_RUNTIME_DIR=$(mktemp -d)
    chmod 700 "$XDG_RUNTIME_DIR"
    export HOME XDG_RUNTIME_DIR STEWARD_KEYRING_INNER=1
    dbus-run-session -- "$0" "$@"
    status=$?
    rm -rf "$HOME" "$XDG_RUNTIME_DIR"
    exit $status
fi

printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 1
owned=no
for _ in $(seq 200); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
        grep -q 'boolean true'; then
        owned=yes
        break
    fi
    sleep 0.05
done
[ "$owned" = yes ] || { echo "with-keyring: the keyring never came up" >&2; exit 1; }
exec "$@"
