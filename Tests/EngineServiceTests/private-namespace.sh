# shellcheck shell=bash
# What the tests that install protection on a machine of their own share:
# their one-line verdicts, and the making of that machine inside a private
# mount namespace. Sourced; `cover` keeps its layers in the caller's $work.

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}
skip() {
  printf 'SKIPPED: %s\n' "$*"
  exit 77
}
note() { printf '== %s\n' "$*"; }

# wait_for COMMAND...: true as soon as COMMAND succeeds; false once it has
# kept failing for 30 seconds on the clock (times STEWARD_TEST_SLOWDOWN, which
# a sanitizer's build sets), however long each try takes.
wait_for() {
  local until=$((SECONDS + 30 * ${STEWARD_TEST_SLOWDOWN:-1}))
  until "$@"; do
    if [ "$SECONDS" -ge "$until" ]; then
      "$@"
      return
    fi
    sleep 0.05
  done
}
refused() { ! "$@" 2>/dev/null; } # refused COMMAND...: it fails
gone() { ! kill -0 "$1" 2>/dev/null; } # gone PID: no such process any more

# fingerprint PATH...: what this machine holds at those paths (a file's
# contents, a folder's entries), to show that a test left it alone.
fingerprint() {
  local f
  for f in "$@"; do
    if [ -d "$f" ] && [ ! -L "$f" ]; then
      printf '%s folder %s\n' "$f" "$(find "$f" -maxdepth 1 -printf '%y %p\n' | sort | sha256sum)"
    elif [ -e "$f" ] || [ -L "$f" ]; then
      printf '%s %s %s\n' "$f" "$(find "$f" -maxdepth 0 -printf '%y')" \
        "$(sha256sum <"$f" 2>/dev/null || true)"
    else
      printf '%s absent\n' "$f"
    fi
  done
}

# cover FOLDER: a copy-on-write copy over this machine's folder; where
# overlays can't be mounted, a plain copy of it.
cover() {
  local layers
  layers=${work:?}/$(printf '%s' "$1" | tr / _)
  mkdir -p "$layers/upper" "$layers/work" "$1"
  if ! mount -t overlay overlay \
    -o "lowerdir=$1,upperdir=$layers/upper,workdir=$layers/work" "$1" 2>/dev/null; then
    mkdir -p "$layers/copy"
    cp -a "$1/." "$layers/copy/"
    mount --bind "$layers/copy" "$1"
  fi
}

# cover_machine: what installing protection writes, covered.
cover_machine() {
  cover /etc
  cover /var/lib
  cover /usr/local/share/ca-certificates
}

# systemd out of sight: the install takes the road of a machine without it,
# and could never reach this machine's service manager.
hide_systemd() {
  [ ! -d /run/systemd ] || mount -t tmpfs tmpfs /run/systemd
  [ ! -d /run/dbus ] || mount -t tmpfs tmpfs /run/dbus
  [ ! -d /run/systemd/system ] || fail "systemd is still in sight"
}
