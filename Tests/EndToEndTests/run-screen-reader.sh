#!/bin/bash
# Runs screen_reader.py on a virtual X server of its own with a private D-Bus
# session, its home, data and runtime folders in a temporary folder, so
# nothing of this machine's own desktop is touched.
#
#   run-screen-reader.sh STEWARD-SHOTS [STILL ...]
#
# Exits 77 (skipped) where the desktop tools are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd -P)
PY=/usr/bin/python3

skip() {
  printf 'SKIPPED: %s\n' "$*"
  exit 77
}

[ $# -ge 1 ] || { echo "usage: $0 STEWARD-SHOTS [STILL ...]" >&2; exit 2; }
for tool in Xvfb dbus-run-session xdotool; do
  command -v "$tool" >/dev/null || skip "$tool isn't installed (scripts/bootstrap installs it)"
done
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core isn't installed"
"$PY" -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi isn't installed"

work=$(mktemp -d)
status=0
# shellcheck source=Tests/EndToEndTests/virtual-desktop.sh
. "$here/virtual-desktop.sh"
if start_virtual_desktop "$work"; then
  dbus-run-session -- "$PY" "$here/screen_reader.py" "$1" "$work" "${@:2}" || status=$?
else
  echo "FAIL: Xvfb does not answer: $(cat "$work/xvfb.log")" >&2
  status=1
fi
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
rm -rf "$work"
exit $status
