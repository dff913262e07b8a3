#!/bin/bash
# The alert relay:
#   steward-notify.sh enroll LABEL ADDRESS   the steward's e-mail address, or a
#                                            circle member's with ":member";
#                                            prints "enrolled"
#   steward-notify.sh send EVENT TEXT        one alert (EVENT "test": a test alert)
#   steward-notify.sh claim < TOKEN          links this machine to the account
#                                            whose access token comes on stdin
#   steward-notify.sh flush                  delivers what is still queued (the
#                                            watchdog runs it where the network
#                                            unit does not)
#
# With a server set up at install ("relay.conf"), the machine registers with
# it and every message of the log is delivered as an event of its circle;
# without one, messages stay "queued" on this machine. Under systemd the
# network unit posts the deliveries the watchdog hands it, and root here
# only makes the claim, which needs the server's answer at once.
#
# Secrets never reach a command line or a log: request bodies are built by
# the helper program and handed to curl on standard input, and what curl
# writes goes to a private folder that is removed on every way out.
set -euo pipefail
# shellcheck source=steward-lib.sh
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)/steward-lib.sh"
steward_locate

usage="steward-notify.sh enroll LABEL ADDRESS | send EVENT TEXT | claim | flush"
RETRY_SECONDS=60
HEARTBEAT_SECONDS=3600

tool() {
  "$STEWARD_TOOL" --root "$STEWARD_ROOT_DIR" "$@"
}

relay_dir=
relay_curl=
relay_cleanup() {
  if [ -n "$relay_curl" ]; then
    kill "$relay_curl" 2>/dev/null || true
    wait "$relay_curl" 2>/dev/null || true
  fi
  if [ -n "$relay_dir" ]; then
    rm -rf -- "$relay_dir"
  fi
}
trap relay_cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Prepares the private folder and the request settings; status 3 when no
# server is set up.
relay_begin() {
  [ -z "$relay_dir" ] || return 0
  relay_dir=$(umask 077 && mktemp -d "$STEWARD_STATE/.relay.XXXXXX") ||
    steward_fail "The relay couldn't make its private folder."
  local status=0
  (umask 077 && tool relay-curl-config >"$relay_dir/curl.conf" 2>/dev/null) || status=$?
  return $status
}

# relay_post BODY: one device call; sets relay_status (000: no answer) and
# leaves the answer in "$relay_dir/answer". The body travels on curl's
# standard input.
relay_post() {
  rm -f -- "$relay_dir/answer" "$relay_dir/status"
  (umask 077 && exec curl -q -sS --proto =http,https --max-time 20 --connect-timeout 10 \
    -K "$relay_dir/curl.conf" -X POST --data-binary @- \
    -o "$relay_dir/answer" -w '%{http_code}' >"$relay_dir/status" 2>/dev/null <<<"$1") &
  relay_curl=$!
  wait "$relay_curl" || true
  relay_curl=
  relay_status=$(cat "$relay_dir/status" 2>/dev/null || true)
  [[ $relay_status =~ ^[0-9]{3}$ ]] || relay_status=000
  [ -e "$relay_dir/answer" ] || : >"$relay_dir/answer"
}

# relay_call OP [ID]: the helper builds the body, curl posts it.
relay_call() {
  local body
  body=$(tool relay-body "$@") || return 1
  relay_post "$body"
}

# Registers this machine, or brings its label and circle up to date.
relay_enrol() {
  local known=0
  [ ! -e "$STEWARD_STATE/relay.device" ] || known=1
  relay_call enroll || return 1
  if ! tool relay-answer enroll "$relay_status" <"$relay_dir/answer"; then
    # Credentials the server forgot (the helper dropped them): one fresh
    # registration.
    [ $known = 1 ] && [ ! -e "$STEWARD_STATE/relay.device" ] || return 1
    relay_call enroll || return 1
    tool relay-answer enroll "$relay_status" <"$relay_dir/answer" || return 1
  fi
  rm -f -- "$STEWARD_STATE/.relay-enroll-due"
  relay_heard
}

# The calls the watchdog handed to the network unit and it has not posted
# yet are taken back: this run makes them itself (the caller holds the
# relay's lock, as the watchdog does while it hands calls over).
relay_withdraw() {
  rm -f -- "$STEWARD_STATE/.relay-batch" "$STEWARD_STATE/relay-outbox/batch.json"
}

# What is queued goes out now; under systemd the watchdog's next round
# hands it to the network unit instead, so root posts nothing.
relay_deliver() {
  steward_network_unit || relay_flush wait
}

relay_back_off() {
  printf '%s\n' "$(($(date +%s) + RETRY_SECONDS))" >"$STEWARD_STATE/.relay-retry-at"
}

# The server last heard from this machine at the time in this file.
relay_heard() {
  date +%s >"$STEWARD_STATE/.relay-heard-at"
}

relay_heartbeat_due() {
  local heard=0
  read -r heard <"$STEWARD_STATE/.relay-heard-at" 2>/dev/null || true
  [[ $heard =~ ^[0-9]{1,12}$ ]] || heard=0
  [ "$(date +%s)" -ge "$((heard + HEARTBEAT_SECONDS))" ]
}

# relay_flush wait|now: delivers the queued messages, oldest first, and
# checks in with the server once an hour. One flush runs at a time; the
# watchdog's ("now") skips when another runs or the last attempt failed less
# than a minute ago.
relay_flush() {
  grep -qs '"backend_url"' "$STEWARD_STATE/relay.conf" || return 0
  exec 9>>"$STEWARD_STATE/.relay.lock"
  if [ "$1" = wait ]; then
    flock -w 45 9 || return 0
  else
    flock -n 9 || return 0
    local retry_at=0
    read -r retry_at <"$STEWARD_STATE/.relay-retry-at" 2>/dev/null || true
    [[ $retry_at =~ ^[0-9]{1,12}$ ]] || retry_at=0
    [ "$(date +%s)" -ge "$retry_at" ] || return 0
  fi
  relay_withdraw
  local ids enrol=0
  ids=$(tool relay-pending) || return 0
  if [ ! -e "$STEWARD_STATE/relay.device" ] || [ -e "$STEWARD_STATE/.relay-enroll-due" ]; then
    enrol=1
  fi
  [ -n "$ids" ] || [ $enrol = 1 ] || relay_heartbeat_due || return 0
  relay_begin || return 0
  if [ $enrol = 1 ]; then
    relay_enrol 2>/dev/null || {
      relay_back_off
      return 0
    }
  fi
  local id outcome
  for id in $ids; do
    relay_call event "$id" 2>/dev/null || continue
    outcome=$(tool relay-mark "$id" "$relay_status") || outcome=queued
    if [ "$outcome" = queued ]; then
      relay_back_off
      return 0
    fi
    relay_heard
  done
  if relay_heartbeat_due; then
    relay_call heartbeat 2>/dev/null || return 0
    if [ "$relay_status" != 200 ]; then
      relay_back_off
      return 0
    fi
    relay_heard
  fi
  rm -f -- "$STEWARD_STATE/.relay-retry-at"
}

[ $# -ge 1 ] || steward_usage "$usage"
case $1 in
  enroll)
    [ $# -eq 3 ] || steward_usage "$usage"
    tool enroll "$2" "$3"
    : >"$STEWARD_STATE/.relay-enroll-due"
    # The addresses are kept here either way; the server hears of them now
    # or with a later delivery.
    relay_deliver >/dev/null || true
    ;;
  send)
    if ! { [ $# -eq 3 ] && [[ $2 =~ ^[a-z0-9][a-z0-9-]{0,39}$ ]]; }; then
      steward_usage "$usage"
    fi
    tool log "$2" "$3"
    relay_deliver || true
    ;;
  claim)
    [ $# -eq 1 ] || steward_usage "$usage"
    [ -e "$STEWARD_STATE/relay.conf" ] ||
      steward_fail "This machine isn't enrolled with the relay yet."
    status=0
    relay_begin || status=$?
    [ $status -ne 3 ] ||
      steward_fail "No Steward server is set up for this machine, so it can't be linked to an account."
    [ $status -eq 0 ] || steward_fail "The relay couldn't read its settings."
    exec 9>>"$STEWARD_STATE/.relay.lock"
    flock -w 45 9 || steward_fail "The relay is busy; try again."
    relay_withdraw
    # The server must know this machine (and accept its credentials)
    # before the account can take it.
    relay_enrol 2>/dev/null || steward_fail "Couldn't reach Steward's server to link this machine."
    # The token goes from standard input through the helper into the body.
    relay_call claim || exit 1
    tool relay-answer claim "$relay_status" <"$relay_dir/answer" || exit 1
    # What waited for the machine to be linked goes out now.
    relay_deliver >/dev/null 2>&1 || true
    ;;
  flush)
    [ $# -eq 1 ] || steward_usage "$usage"
    relay_flush now
    ;;
  *)
    steward_usage "$usage"
    ;;
esac
