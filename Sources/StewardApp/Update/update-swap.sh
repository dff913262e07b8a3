#!/bin/bash
# Steward self-update swap — waits for the app to quit, then replaces its install folder.
#
#   update-swap.sh APP_PID NEW DEST GRACE_SECONDS [WORK]
#
# NEW is the verified, unpacked new install folder; DEST the running one;
# WORK, when given, the updater's working folder (holding NEW and this
# script), removed once NEW has been copied out, whether or not that worked. The
# new folder is copied beside DEST (same file system), then the two are
# swapped by renaming, so DEST only ever holds one whole version, the old or
# the new, never a mix (between the two renames it is briefly absent). The new version is started; if it ends with a
# failure within GRACE_SECONDS, the old folder is put back and started again.
# Every way out starts one of the two versions.
set -u
app_pid=$1 new=$2 dest=$3 grace=$4 work=${5:-}
stage="$dest.new"
bak="$dest.bak"
failed="$dest.failed"

start() {
  "$1/bin/StewardApp" </dev/null >/dev/null 2>&1 &
}

# True when the program in $1 is still running after the grace time, or has
# ended successfully (a second start hands over to a running copy and ends).
starts() {
  "$1/bin/StewardApp" </dev/null >/dev/null 2>&1 &
  local child=$! ticks=$((grace * 5))
  while [ "$ticks" -gt 0 ] && kill -0 "$child" 2>/dev/null; do
    sleep 0.2
    ticks=$((ticks - 1))
  done
  if kill -0 "$child" 2>/dev/null; then
    return 0
  fi
  wait "$child"
}

while kill -0 "$app_pid" 2>/dev/null; do sleep 0.2; done

/bin/rm -rf -- "$stage" "$bak"
copied=0
/bin/cp -a -- "$new" "$stage" && copied=1
# Bash keeps this script open, so its folder can go while it runs.
[ -z "$work" ] || /bin/rm -rf -- "$work"
if [ $copied = 0 ]; then
  /bin/rm -rf -- "$stage"
  start "$dest"
  exit 1
fi
if ! /bin/mv -T -- "$dest" "$bak"; then
  /bin/rm -rf -- "$stage"
  start "$dest"
  exit 1
fi
if ! /bin/mv -T -- "$stage" "$dest"; then
  /bin/mv -T -- "$bak" "$dest"
  start "$dest"
  exit 1
fi

if starts "$dest"; then
  /bin/rm -rf -- "$bak"
  exit 0
fi
# The new version does not start: the old one comes back, and the new one is
# kept aside for whoever looks into it.
/bin/rm -rf -- "$failed"
/bin/mv -T -- "$dest" "$failed" && /bin/mv -T -- "$bak" "$dest"
start "$dest"
exit 1
