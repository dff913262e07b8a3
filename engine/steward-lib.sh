# shellcheck shell=bash
# Shared by the protection service's scripts; sourced by them, never run.
# Nothing here reads user input: values reach the helper program as
# arguments, and the helper checks them.

steward_fail() {
  printf '%s\n' "$*" >&2
  exit 1
}

steward_usage() {
  printf 'usage: %s\n' "$*" >&2
  exit 2
}

# The state folder is the folder the calling script lives in; the sandbox
# root (empty on the real system) is what stands in front of its path, the
# state folder as installed, which the helper program beside the script
# names. A caller's environment never moves it.
steward_locate() {
  local here suffix
  here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd -P)
  STEWARD_STATE=$here
  STEWARD_TOOL=$STEWARD_STATE/steward-engine-tool
  if [ ! -x "$STEWARD_TOOL" ] || ! suffix=$("$STEWARD_TOOL" --root / state-folder); then
    steward_fail "The protection service is damaged: its helper program is missing."
  fi
  case $here in
    *"$suffix") ;;
    *) steward_fail "This script runs only from the protection service's state folder." ;;
  esac
  STEWARD_ROOT_DIR=${here%"$suffix"}
}

# Runs the helper program on this state folder; its status is the script's.
steward_exec_tool() {
  exec "$STEWARD_TOOL" --root "$STEWARD_ROOT_DIR" "$@"
}

# Whether the network unit does the network's work: under systemd, on the
# real system, once it is installed.
steward_network_unit() {
  [ -z "$STEWARD_ROOT_DIR" ] && [ -d /run/systemd/system ] &&
    [ -e /etc/systemd/system/steward-network.service ]
}
