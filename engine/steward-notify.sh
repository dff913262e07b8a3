#!/bin/bash
# The alert relay, as the helper program's relay verbs do it:
#   steward-notify.sh enroll LABEL ADDRESS   relay-enroll: the steward's e-mail
#                                            address, or a circle member's
#                                            with ":member"; prints "enrolled"
#   steward-notify.sh send EVENT TEXT        relay-send: one alert (EVENT
#                                            "test": a test alert)
#   steward-notify.sh claim < TOKEN          relay-claim: links this machine to
#                                            the account whose access token
#                                            comes on stdin
#   steward-notify.sh flush                  relay-flush: delivers what is still
#                                            queued
set -euo pipefail
# shellcheck source=steward-lib.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)/steward-lib.sh"
steward_locate

usage="steward-notify.sh enroll LABEL ADDRESS | send EVENT TEXT | claim | flush"
case ${1:-} in
  enroll)
    [ $# -eq 3 ] || steward_usage "$usage"
    steward_exec_tool relay-enroll "$2" "$3"
    ;;
  send)
    if ! { [ $# -eq 3 ] && [[ $2 =~ ^[a-z0-9][a-z0-9-]{0,39}$ ]]; }; then
      steward_usage "$usage"
    fi
    steward_exec_tool relay-send "$2" "$3"
    ;;
  claim)
    [ $# -eq 1 ] || steward_usage "$usage"
    steward_exec_tool relay-claim
    ;;
  flush)
    [ $# -eq 1 ] || steward_usage "$usage"
    steward_exec_tool relay-flush
    ;;
  *)
    steward_usage "$usage"
    ;;
esac
