#!/bin/bash
# The steward's password at this machine:
#   STEWARD_PW_FILE=F STEWARD_NEW_PW_FILE=G steward-unlock.sh passwd
#       changes the password (F holds the current one, G the new one)
#   STEWARD_PW_FILE=F steward-unlock.sh request
#       asks for an unlock: protection pauses for an hour once the waiting
#       period chosen at setup is over
# Password files hold the password's UTF-8 bytes without a line break.
set -euo pipefail
# shellcheck source=steward-lib.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)/steward-lib.sh"
steward_locate

[ $# -eq 1 ] || steward_usage "steward-unlock.sh passwd|request"
case $1 in
  passwd)
    [ -n "${STEWARD_PW_FILE:-}" ] || steward_fail "STEWARD_PW_FILE must name the current password's file."
    [ -n "${STEWARD_NEW_PW_FILE:-}" ] || steward_fail "STEWARD_NEW_PW_FILE must name the new password's file."
    steward_exec_tool passwd "$STEWARD_PW_FILE" "$STEWARD_NEW_PW_FILE"
    ;;
  request)
    [ -n "${STEWARD_PW_FILE:-}" ] || steward_fail "STEWARD_PW_FILE must name the password's file."
    steward_exec_tool unlock "$STEWARD_PW_FILE"
    ;;
  *)
    steward_usage "steward-unlock.sh passwd|request"
    ;;
esac
