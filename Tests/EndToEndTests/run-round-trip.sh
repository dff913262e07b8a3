#!/bin/bash
# Runs round_trip.py on a machine of its own: a private network namespace
# with only loopback (the test's upstream DNS server takes port 53 there), a
# virtual X server and a private D-Bus session, with the home, data and
# runtime folders in a temporary folder, so nothing of this machine's own
# desktop, keyring or DNS is touched.
#
#   run-round-trip.sh STEWARDAPP STEWARD-BACKEND STEWARD-DNS ENGINE_DIR [circle|partner] [KEEP_DIR]
#
# Exits 77 (skipped) where the tools or a private namespace are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
PY=/usr/bin/python3

skip() {
  printf 'SKIPPED: %s\n' "$*"
  exit 77
}

if [ "${1:-}" != --inside ]; then
  [ $# -ge 4 ] || { echo "usage: $0 STEWARDAPP STEWARD-BACKEND STEWARD-DNS ENGINE_DIR" >&2; exit 2; }
  for tool in xvfb-run xauth dbus-run-session gnome-keyring-daemon xdotool dig ip unshare; do
    command -v "$tool" >/dev/null || skip "$tool isn't installed (scripts/bootstrap installs it)"
  done
  [ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core isn't installed"
  "$PY" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi isn't installed"
  for unshare in "unshare -n" "unshare -rn"; do
    if $unshare sh -c 'ip link set lo up' 2>/dev/null; then
      # shellcheck disable=SC2086 # the unshare words split on purpose
      exec $unshare /bin/bash "$0" --inside "$@"
    fi
  done
  skip "private network namespaces are not permitted here"
fi

shift
app=$1 backend=$2 dns=$3 engine=$4 mode=${5:-circle} keep=${6:-}
ip link set lo up
work=$(mktemp -d "${TMPDIR:-/tmp}/steward-round-trip.XXXXXX")
status=0
# Everything the session starts reads its folders from these, the D-Bus
# services it activates included.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
  XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1400x900x24 -nolisten tcp" dbus-run-session -- \
  "$PY" "$here/round_trip.py" "$app" "$backend" "$dns" "$engine" "$work" "$mode" || status=$?
if [ $status -ne 0 ]; then
  for log in app watchdog dns backend; do
    [ -s "$work/$log.log" ] && { echo "--- $log.log (last lines)"; tail -n 25 "$work/$log.log"; }
  done
  [ -e "$work/root/var/lib/steward/service.log" ] &&
    { echo "--- service.log"; tail -n 25 "$work/root/var/lib/steward/service.log"; }
fi
if [ -n "$keep" ]; then
  rm -rf "$keep" && cp -a "$work" "$keep"
fi
rm -rf "$work"
exit $status
