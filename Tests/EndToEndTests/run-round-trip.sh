#!/bin/bash
# Runs round_trip.py on a machine of its own: a private network namespace
# with only loopback (the test's upstream DNS server takes port 53 there), a
# private X socket folder (so its X server's sockets can't meet another
# run's; the display's lock stays in the shared /tmp, so two runs never pick
# the same number, and the tree under test may live under /tmp), a virtual X
# server and a private D-Bus session, with the home, data
# and runtime folders in a temporary folder, so nothing of this machine's own
# desktop, keyring or DNS is touched.
#
#   run-round-trip.sh STEWARDAPP STEWARD-BACKEND STEWARD-DNS ENGINE_DIR [circle|partner]
#
# Exits 77 (skipped) where the tools or private namespaces are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
PY=/usr/bin/python3

skip() {
  printf 'SKIPPED: %s\n' "$*"
  exit 77
}

if [ "${1:-}" != --inside ]; then
  [ $# -ge 4 ] || { echo "usage: $0 STEWARDAPP STEWARD-BACKEND STEWARD-DNS ENGINE_DIR" >&2; exit 2; }
  for tool in Xvfb dbus-run-session gnome-keyring-daemon xdotool dig ip unshare; do
    command -v "$tool" >/dev/null || skip "$tool isn't installed (scripts/bootstrap installs it)"
  done
  [ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core isn't installed"
  "$PY" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi isn't installed"
  for unshare in "unshare -m -n --propagation private" "unshare -r -m -n --propagation private"; do
    if $unshare sh -c 'ip link set lo up && mount -t tmpfs -o mode=1777 tmpfs /mnt' 2>/dev/null; then
      # shellcheck disable=SC2086 # the unshare words split on purpose
      exec $unshare /bin/bash "$0" --inside "$@"
    fi
  done
  skip "private network and mount namespaces are not permitted here"
fi

shift
app=$1 backend=$2 dns=$3 engine=$4 mode=${5:-circle}
ip link set lo up
# Two runs may start together: the folder made by either one is fine.
# shellcheck disable=SC2174 # /tmp is there already: the mode is the new folder's
mkdir -p -m 1777 /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
# The X server compiles its keymap into /var/lib/xkb, named by its display
# number, which every run's server shares in its own namespace: each run
# writes its own.
if [ -d /var/lib/xkb ]; then
  mount -t tmpfs tmpfs /var/lib/xkb
fi
work=$(mktemp -d /tmp/steward-round-trip.XXXXXX)
status=0
# The session's folders and its display, whose lock and sockets are this
# namespace's alone.
# shellcheck source=Tests/EndToEndTests/virtual-desktop.sh
. "$here/virtual-desktop.sh"
if start_virtual_desktop "$work"; then
  dbus-run-session -- \
    "$PY" "$here/round_trip.py" "$app" "$backend" "$dns" "$engine" "$work" "$mode" || status=$?
else
  echo "FAIL: Xvfb does not answer on $DISPLAY: $(cat "$work/xvfb.log")" >&2
  kill -0 "$xvfb" 2>/dev/null || echo "(Xvfb has ended)" >&2
  status=1
fi
if [ $status -ne 0 ] && ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  echo "(Xvfb no longer answers on $DISPLAY; running: $(kill -0 "$xvfb" 2>/dev/null && echo yes || echo no))"
fi
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
if [ $status -ne 0 ]; then
  for log in app watchdog dns backend xvfb; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log (last lines)"; tail -n 25 "$work/$log.log"; }
  done
  [ -e "$work/root/var/lib/steward/service.log" ] &&
    { echo "--- service.log"; tail -n 25 "$work/root/var/lib/steward/service.log"; }
fi
rm -rf "$work"
exit $status
