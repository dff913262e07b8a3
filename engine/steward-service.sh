#!/bin/bash
# The service's watchdog:
#   steward-service.sh tick             one round: heartbeat, the user's own
#                                       additions merged into the lists and
#                                       the hosts block, the inbox taken up,
#                                       an ended pause closed, and whatever
#                                       was changed behind protection's back
#                                       put back and reported
#   steward-service.sh run [SECONDS]    a round every SECONDS (default 1) until
#                                       stopped, with the relay's deliveries;
#                                       what the watchdog service runs
#
# Under systemd the network unit does the network's work as a user of its
# own: each round takes in the lists it checked, hands it the relay's calls
# and takes up the server's answers it left. Elsewhere (a container without
# systemd, a sandbox root) the watchdog does that work itself.
set -euo pipefail
# shellcheck source=steward-lib.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)/steward-lib.sh"
steward_locate

usage="steward-service.sh tick | run [SECONDS]"
[ $# -ge 1 ] || steward_usage "$usage"
case $1 in
  tick)
    [ $# -eq 1 ] || steward_usage "$usage"
    steward_exec_tool tick
    ;;
  run)
    [ $# -le 2 ] || steward_usage "$usage"
    interval=${2:-1}
    [[ $interval =~ ^[0-9]+(\.[0-9]+)?$ ]] || steward_usage "$usage"
    # Without the network unit the relay delivers in the background, one
    # delivery at a time, so a slow server never holds up a round.
    relay=
    lists=
    lists_at=0
    maps=
    maps_at=0
    network=
    network_at=0
    network_unit=0
    if steward_network_unit; then
      network_unit=1
    fi
    trap 'for job in $relay $maps; do kill "$job" 2>/dev/null || true; done; exit 0' TERM INT
    while :; do
      # Once protection is removed there is nothing left to watch.
      if [ ! -e "$STEWARD_ROOT_DIR/etc/systemd/system/steward-watchdog.service" ] &&
        [ ! -e "$STEWARD_STATE/partner.hash" ] && [ ! -e "$STEWARD_STATE/partner.pending" ]; then
        for job in $relay $maps; do kill "$job" 2>/dev/null || true; done
        exit 0
      fi
      # A failed round is reported and the next one tried.
      "$STEWARD_TOOL" --root "$STEWARD_ROOT_DIR" tick || true
      if [ "$network_unit" = 1 ]; then
        "$STEWARD_TOOL" --root "$STEWARD_ROOT_DIR" relay-hand-over </dev/null >/dev/null 2>&1 || true
      elif [ -z "$relay" ] || ! kill -0 "$relay" 2>/dev/null; then
        [ -z "$relay" ] || wait "$relay" 2>/dev/null || true
        /bin/bash "$STEWARD_STATE/steward-notify.sh" flush </dev/null >/dev/null 2>&1 &
        relay=$!
      fi
      # Without the network unit the lists are refreshed in the background
      # here; the helper knows when the next refresh is due, so it is asked
      # every ten minutes.
      if [ "$network_unit" = 0 ] && [ "$SECONDS" -ge "$lists_at" ] &&
        { [ -z "$lists" ] || ! kill -0 "$lists" 2>/dev/null; }; then
        "$STEWARD_TOOL" --root "$STEWARD_ROOT_DIR" lists-refresh --if-due </dev/null >/dev/null 2>&1 &
        lists=$! lists_at=$((SECONDS + 600))
      fi
      # Without the network unit the rewrite maps' services are looked up
      # again here when due (the helper knows when), in the background.
      if [ "$network_unit" = 0 ] && [ "$SECONDS" -ge "$maps_at" ] &&
        { [ -z "$maps" ] || ! kill -0 "$maps" 2>/dev/null; }; then
        "$STEWARD_TOOL" --root "$STEWARD_ROOT_DIR" rewrite-maps-refresh --if-due </dev/null >/dev/null 2>&1 &
        maps=$! maps_at=$((SECONDS + 600))
      fi
      # The public encrypted-DNS servers' addresses, looked up again for the
      # person's network rules, in the background too.
      if [ "$SECONDS" -ge "$network_at" ] && { [ -z "$network" ] || ! kill -0 "$network" 2>/dev/null; }; then
        "$STEWARD_TOOL" --root "$STEWARD_ROOT_DIR" network-refresh </dev/null >/dev/null 2>&1 &
        network=$! network_at=$((SECONDS + 600))
      fi
      sleep "$interval" &
      wait $! || true
    done
    ;;
  *)
    steward_usage "$usage"
    ;;
esac
