#!/bin/bash
# The alert relay:
#   steward-notify.sh enroll LABEL ADDRESS   the steward's e-mail address, or a
#                                            circle member's with ":member";
#                                            prints "enrolled"
#   steward-notify.sh send EVENT TEXT        one alert (EVENT "test": a test alert)
#   steward-notify.sh claim < TOKEN          links this machine to the account
#                                            whose access token comes on stdin
set -euo pipefail
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)/steward-lib.sh"
steward_locate

usage="steward-notify.sh enroll LABEL ADDRESS | send EVENT TEXT | claim"
[ $# -ge 1 ] || steward_usage "$usage"
case $1 in
  enroll)
    [ $# -eq 3 ] || steward_usage "$usage"
    steward_exec_tool enroll "$2" "$3"
    ;;
  send)
    [ $# -eq 3 ] && [[ $2 =~ ^[a-z0-9][a-z0-9-]{0,39}$ ]] || steward_usage "$usage"
    steward_exec_tool log "$2" "$3"
    ;;
  claim)
    [ $# -eq 1 ] || steward_usage "$usage"
    steward_exec_tool claim
    ;;
  *)
    steward_usage "$usage"
    ;;
esac
