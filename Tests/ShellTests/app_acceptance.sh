#!/usr/bin/env bash
# The real StewardApp under Xvfb against a sandbox root: onboarding while
# nothing is installed there, the management window once the protection
# service's own installer has run; a second start hands over to the first.
# Then the image exports, run as a user would with no display at all.
# Usage: app_acceptance.sh STEWARDAPP GRAB ENGINE_DIR OUTDIR
set -euo pipefail
app=$1 grab=$2 engine=$3 out=$4
mkdir -p "$out"
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/run STEWARD_ROOT=$work/root
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$STEWARD_ROOT"
chmod 700 "$XDG_RUNTIME_DIR"
unset STEWARD_BACKEND_URL STEWARD_BACKEND_KEY STEWARD_ADDITIONS_FILE
export STEWARD_REDUCE_MOTION=1

# Brighter than the window's background where the selected rail item sits:
# only the management window draws there.
rail_lit() { awk '/^pixel 130,124/ { exit !($3 > 150 && $4 > 150) }' "$1"; }

shoot() { # name, extra app arguments...
  local name=$1; shift
  "$app" "$@" >"$work/$name.log" 2>&1 &
  pid=$!
  "$grab" "$out/$name.png" 30 130,124 >"$work/$name.grab" || fail "$name: the screen stayed blank"
  kill -0 "$pid" 2>/dev/null || fail "$name: the app ended: $(cat "$work/$name.log")"
}

# A switch without its value is ignored and the interface starts.
shoot onboarding --write-icon
rail_lit "$work/onboarding.grab" && fail "onboarding: the management window was shown"
grep -c "no system tray" "$work/onboarding.log" | grep -qx 1 || fail "no-tray note not logged once"

# A second start raises the running copy and ends.
timeout 20 "$app" >"$work/second.log" 2>&1 || fail "second start did not hand over"
kill -0 "$pid" || fail "the first copy ended"
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
[ ! -e "$XDG_CONFIG_HOME/autostart" ] || fail "a build-tree run registered a login item"

printf 'steward pw' >"$work/pw"
: >"$HOME/blocklist.md"
/bin/bash "$engine/install.sh" --password-file "$work/pw" --delay 0 --categories gambling \
  --additions "$HOME/blocklist.md" >"$work/install.log" 2>&1 \
  || fail "install: $(cat "$work/install.log")"
shoot management --square-photo only-one
rail_lit "$work/management.grab" || fail "management: the window was not shown"
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
echo "screens: $out/onboarding.png $out/management.png"
