# shellcheck shell=bash
# Sourced by the end-to-end runners: a session of its own in folder $1 (the
# home, configuration, data, cache and runtime folders, which everything the
# session starts reads, the D-Bus services it activates included) and a
# virtual X server, whose process is $xvfb and display $DISPLAY; its log is
# $1/xvfb.log. Returns non-zero when the X server does not answer.
start_virtual_desktop() {
  local work=$1
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
    XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  # shellcheck disable=SC2034 # the sourcing runner stops it
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  DISPLAY=:$(tr -dc 0-9 <"$work/display")
  export DISPLAY
  for _ in $(seq 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
