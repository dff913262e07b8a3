#!/bin/bash
# The steward's side, as the relay would deliver it (tests and the demo use
# it directly):
#   steward-remote.sh approve [HOURS]    yes to the open request: a pause of
#                                        HOURS (default 1), or the removal
#   steward-remote.sh reject             no to the open request
#   STEWARD_PW_FILE=F steward-remote.sh set-password
#                                        the password of a machine that is
#                                        waiting for its steward
set -euo pipefail
# shellcheck source=steward-lib.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)/steward-lib.sh"
steward_locate

usage="steward-remote.sh approve [HOURS] | reject | set-password"
[ $# -ge 1 ] || steward_usage "$usage"
case $1 in
  approve)
    [ $# -le 2 ] || steward_usage "$usage"
    shift
    "$STEWARD_TOOL" --root "$STEWARD_ROOT_DIR" approve "$@"
    # After a removal on the real system the circle hears of it once more,
    # then the state folder is emptied but for the removal's record.
    if [ -z "$STEWARD_ROOT_DIR" ] && [ ! -e /etc/systemd/system/steward-watchdog.service ]; then
      declare partner_hash_file partner_pending_file
      paths=$("$STEWARD_TOOL" --root "" state-paths)
      eval "$paths"
      if [ ! -e "$partner_hash_file" ] && [ ! -e "$partner_pending_file" ]; then
        "$STEWARD_TOOL" --root "$STEWARD_ROOT_DIR" relay-flush </dev/null >/dev/null 2>&1 || true
        "$STEWARD_TOOL" --root "" purge
      fi
    fi
    ;;
  reject)
    [ $# -eq 1 ] || steward_usage "$usage"
    steward_exec_tool reject
    ;;
  set-password)
    [ $# -eq 1 ] || steward_usage "$usage"
    [ -n "${STEWARD_PW_FILE:-}" ] || steward_fail "STEWARD_PW_FILE must name the password's file."
    steward_exec_tool set-password "$STEWARD_PW_FILE" --if-pending
    ;;
  *)
    steward_usage "$usage"
    ;;
esac
