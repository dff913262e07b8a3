#!/bin/bash
# Blocked apps on a machine of its own: private mount, network and process
# namespaces, copy-on-write copies of /etc and /var/lib, memory file
# systems over /home, /opt and Flatpak's folder, systemd out of sight.
# Inside: two users of their own, the real install, the real enforcer and
# watchdog. The user "stewie" installs protection and blocks an app whose
# program is a copy of a harmless binary under /opt, and a Flatpak-shaped
# app (a stand-in for "flatpak run" makes a sandbox-shaped process; no
# runtime is needed). Nothing reaches this machine's own files, units or
# processes: the enforcer's marks sit on files of the namespace alone, and
# the last step checks the machine's files.
#
#   private-apps-test.sh ENGINE_DIR
#
# Exits 77 (skipped) where such namespaces or fanotify can't be had.
set -euo pipefail

# shellcheck source=private-namespace.sh
. "$(dirname "$0")/private-namespace.sh"

# ---- outside: make the namespaces, then check this machine was left alone --
if [ "${1:-}" != --inside ]; then
  engine=$1
  [ "$(id -u)" -eq 0 ] || skip "needs root for private namespaces and fanotify"
  command -v unshare >/dev/null || skip "unshare isn't installed"
  unshare -m -n -p --fork --mount-proc true 2>/dev/null ||
    skip "unshare -m -n -p isn't permitted here"
  for tool in setpriv useradd usermod chroot getent update-ca-certificates openssl python3; do
    command -v "$tool" >/dev/null || skip "$tool isn't installed"
  done
  machine=(/etc/passwd /etc/group /etc/hosts /etc/resolv.conf
    /etc/systemd/system/steward-dns.service /etc/systemd/system/steward-apps.service
    /etc/systemd/system/steward-watchdog.service /var/lib/steward /var/lib/flatpak /opt)
  before=$(fingerprint "${machine[@]}")
  status=0
  unshare -m -n -p --fork --mount-proc --propagation private /bin/bash "$0" --inside "$engine" \
    "$(readlink /proc/self/ns/mnt)" || status=$?
  after=$(fingerprint "${machine[@]}")
  [ "$before" = "$after" ] || fail "this machine's own files changed: before
$before
after
$after"
  exit $status
fi

# ---- inside ---------------------------------------------------------------
engine=$2
outer_mnt=$3
[ "$(readlink /proc/self/ns/mnt)" != "$outer_mnt" ] || fail "not in a mount namespace of its own"
[ $$ = 1 ] || fail "not the first process of a process namespace of its own"

work=$(mktemp -d /tmp/steward-apps.XXXXXX)
state=/var/lib/steward
finish() {
  local status=$?
  if [ $status -ne 0 ] && [ -e $state/service.log ]; then
    echo "--- service.log"; cat $state/service.log
  fi
  if [ $status -ne 0 ] && [ -e $state/messages.log ]; then
    echo "--- messages.log"; cat $state/messages.log
  fi
  cd /
  umount -l /etc /var/lib/flatpak /var/lib /usr/local/share/ca-certificates /home /opt \
    /usr/share/applications 2>/dev/null || true
  rm -rf -- "$work"
  exit $status
}
trap finish EXIT

cover_machine
# The files the enforcer marks live in memory file systems of this
# namespace alone.
mkdir -p /var/lib/flatpak
for dir in /home /opt /var/lib/flatpak; do
  mount -t tmpfs tmpfs "$dir"
done
hide_systemd
ip link set lo up
rm -f /etc/resolv.conf
printf 'nameserver 192.0.2.53\n' >/etc/resolv.conf

# ---- two users, an app of stewie's own, a harmless program ------------------
# Each gets a subordinate range, as Debian gives every new account.
touch /etc/subuid /etc/subgid
useradd -m -d /home/stewie -s /bin/bash stewie
useradd -m -d /home/other -s /bin/bash other
grep -q '^stewie:' /etc/subuid ||
  usermod --add-subuids 100000-165535 --add-subgids 100000-165535 stewie
uid=$(id -u stewie)
as() { # as USER COMMAND...: runs as that user, with a plain environment
  local who=$1
  shift
  env -i PATH=/usr/bin:/bin HOME="/home/$who" setpriv --reuid="$who" --regid="$who" \
    --init-groups -- "$@"
}

mkdir -p /opt/game
cp /usr/bin/sleep /opt/game/game
cp /usr/bin/sleep /opt/game/game-copy
apps=/home/stewie/.local/share/applications
folder=/home/stewie/.local/share/steward
as stewie mkdir -p "$apps" "$folder"
as stewie /bin/sh -c "printf '[Desktop Entry]\nType=Application\nName=Sleeper\nExec=env GAME=1 /opt/game/game %%U\n' >$apps/org.example.Sleeper.desktop"
as stewie /bin/sh -c "printf '[Desktop Entry]\nType=Application\nName=Shell\nExec=/bin/sh\n' >$apps/shell.desktop"
as stewie mkdir -p /home/stewie/Apps
as stewie cp /usr/bin/sleep /home/stewie/Apps/tool
as stewie /bin/sh -c "printf '[Desktop Entry]\nName=Tool\nExec=/home/stewie/Apps/tool\n' >$apps/tool.desktop"
as stewie /bin/sh -c "printf '# Steward blocked apps\n' >$folder/blocked-apps.txt"
block() { # block LINE: the app adds a line to the user's own list
  as stewie /bin/sh -c "printf '%s\n' '$1' >>$folder/blocked-apps.txt"
}

# A Flatpak-shaped app: its exported entry, its deployed program, and a
# stand-in for "flatpak run" that makes a process inside a sandbox-shaped
# root (/.flatpak-info naming the app, /app its files).
deploy=/var/lib/flatpak/app/org.example.Game/current/active
mkdir -p /var/lib/flatpak/exports/share/applications "$deploy/files/bin"
printf '[Application]\nname=org.example.Game\ncommand=game\n' >"$deploy/metadata"
cp /usr/bin/sleep "$deploy/files/bin/game"
printf '[Desktop Entry]\nType=Application\nName=Game\nExec=/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=game --file-forwarding org.example.Game @@u %%U @@\nX-Flatpak=org.example.Game\n' \
  >/var/lib/flatpak/exports/share/applications/org.example.Game.desktop
flatpak_run() { # flatpak_run PROGRAM ARGS...: PROGRAM inside the sandbox, as stewie
  local root=$work/sandbox.$RANDOM
  mkdir -p "$root"
  # shellcheck disable=SC2016 # the inner shell expands them
  unshare -m /bin/bash -c '
    set -e
    root=$1 deploy=$2 uid=$3
    shift 3
    mount -t tmpfs tmpfs "$root"
    mkdir -p "$root/usr" "$root/app" "$root/proc"
    mount --rbind /usr "$root/usr"
    mount --bind "$deploy/files" "$root/app"
    for d in bin lib lib64 sbin; do [ ! -e "/$d" ] || ln -s "usr/$d" "$root/$d"; done
    printf "[Application]\nname=org.example.Game\n" >"$root/.flatpak-info"
    exec chroot --userspec="$uid:$uid" "$root" "$@"' flatpak "$root" "$deploy" "$uid" "$@"
}

# ---- install, as stewie through sudo ----------------------------------------
note "install"
(umask 077 && printf 'steward pw' >"$work/pw")
SUDO_UID=$uid /bin/bash "$engine/install.sh" --password-file "$work/pw" --delay 0 \
  --categories adult --additions "$folder/blocklist.md" >"$work/install.out" 2>"$work/install.err" ||
  fail "install.sh failed: $(cat "$work/install.err")"
grep -qx "uid=$uid" $state/owner.conf || fail "owner.conf: $(cat $state/owner.conf)"
grep -qx "folder=$folder" $state/owner.conf || fail "owner.conf: $(cat $state/owner.conf)"
[ -e /etc/systemd/system/steward-apps.service ] || fail "no unit for the enforcer"
enforcer() { cat $state/steward-apps.pid; }
kill -0 "$(enforcer)" || fail "the enforcer isn't running"
! grep -q "steward-apps) didn't start" "$work/install.out" ||
  fail "the install took the enforcer for one that didn't start: $(cat "$work/install.out")"
watchdog=$(cat $state/watchdog.pid)
kill "$watchdog"
wait_for gone "$watchdog" || fail "the watchdog didn't stop"
tick() { $state/steward-engine-tool --root / tick || fail "a watchdog round failed"; }
logged() { grep -c "$1" "$2" 2>/dev/null || true; }
alive() { # alive PID: running, not a zombie waiting to be reaped
  [ -e "/proc/$1" ] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null
}

# ---- a running instance is closed; new starts fail ----------------------------
note "blocking a running app"
as stewie /opt/game/game 600 &
running=$!
flatpak_run /usr/bin/sleep 600 &
sandboxed=$!
# Both run their program before anything is blocked: a start caught by the
# block on its way would be refused, not closed.
running_as() { # running_as COMMAND_LINE: a process of this machine has become it
  local p
  for p in /proc/[0-9]*; do
    [ "$(tr '\0' ' ' 2>/dev/null <"$p/cmdline")" != "$1 " ] || return 0
  done
  return 1
}
wait_for running_as '/opt/game/game 600' || fail "the program didn't start"
wait_for running_as '/usr/bin/sleep 600' || fail "the sandboxed program didn't start"
started=$(date +%s%N)
block 'org.example.Sleeper.desktop|Sleeper'
block 'org.example.Game.desktop|Game'
both_closed() { ! alive $running && ! alive $sandboxed; }
wait_for both_closed || true
! alive $running || fail "the running instance wasn't closed"
! alive $sandboxed || fail "the running Flatpak sandbox wasn't closed"
closed_ms=$((($(date +%s%N) - started) / 1000000))
printf 'closed both within %d ms of being added\n' "$closed_ms"
wait $running 2>/dev/null || true
wait $sandboxed 2>/dev/null || true

note "starting a blocked app"
status=0
as stewie /bin/bash -c '/opt/game/game 0' 2>"$work/start.err" || status=$?
[ $status -ne 0 ] || fail "a blocked program started"
grep -q 'Operation not permitted' "$work/start.err" || fail "no clear error: $(cat "$work/start.err")"
printf 'refused with exit status %d: %s\n' "$status" "$(cat "$work/start.err")"
status=0
as stewie /lib64/ld-linux-x86-64.so.2 /opt/game/game 0 2>"$work/loader.err" || status=$?
[ $status -ne 0 ] || fail "the blocked program started through the dynamic loader"
# The sandbox names the blocked app before its program is even started: the
# blocker's scan of running instances may close it first (and so block it
# too). Only a start that got as far as the program tells what it is told.
for _ in 1 2 3 4 5; do
  status=0
  flatpak_run /app/bin/game 0 2>"$work/flatpak.err" || status=$?
  [ $status -ne 0 ] || fail "the blocked Flatpak's program started in its sandbox"
  grep -q 'Terminated' "$work/flatpak.err" || break
done
grep -q 'Operation not permitted' "$work/flatpak.err" || fail "no clear error: $(cat "$work/flatpak.err")"

note "a program of the user's own, moved away"
block 'tool.desktop|Tool'
wait_for refused as stewie /home/stewie/Apps/tool 0 || true
! as stewie /home/stewie/Apps/tool 0 2>/dev/null || fail "the user's own program wasn't blocked"
as stewie mv /home/stewie/Apps/tool /home/stewie/Apps/renamed
sleep 0.5 # the entry no longer finds it: a resolution round
! as stewie /home/stewie/Apps/renamed 0 2>/dev/null || fail "the renamed program runs"
! as stewie cp /home/stewie/Apps/renamed /home/stewie/Apps/copy 2>/dev/null ||
  fail "the blocked program could be copied"

note "taking the line out of the list"
as stewie /bin/sh -c "printf '# Steward blocked apps\n' >$folder/blocked-apps.txt"
sleep 0.5 # a resolution round
! as stewie /opt/game/game 0 2>/dev/null || fail "emptying the list unblocked the app"
as stewie rm "$folder/blocked-apps.txt"
as stewie ln -s /etc/hostname "$folder/blocked-apps.txt"
sleep 0.5
! as stewie /opt/game/game 0 2>/dev/null || fail "a link in place of the list unblocked the app"
as stewie rm "$folder/blocked-apps.txt"
as stewie /bin/sh -c "printf '# Steward blocked apps\n' >$folder/blocked-apps.txt"

note "what stays allowed"
as stewie /opt/game/game-copy 0 || fail "a copy no entry names didn't run"
as other /opt/game/game 0 || fail "another user's start of the blocked program didn't run"
/opt/game/game 0 || fail "root's start of the blocked program didn't run"
as stewie /bin/sh -c 'exit 0' || fail "stewie's shell doesn't run"

note "reported once a minute"
[ "$(logged '"detail":"Sleeper was closed.","event":"app-blocked"' $state/messages.log)" = 1 ] ||
  fail "the closed program wasn't reported once"
[ "$(logged '"detail":"Game was closed."' $state/messages.log)" = 1 ] ||
  fail "the closed sandbox wasn't reported once"
[ "$(logged 'Sleeper was kept from opening' $state/messages.log)" = 0 ] ||
  fail "a refused start within the minute was reported again"

# ---- what a session needs is refused and logged once ---------------------------
note "an entry naming the shell"
block 'shell.desktop|Shell'
wait_for grep -q 'Blocked app shell.desktop is refused' $state/service.log || true
grep -q 'Blocked app shell.desktop is refused: sh is a shell' $state/service.log ||
  fail "the shell entry wasn't refused in service.log"
block '# another change to the list'
sleep 0.5 # a resolution round that must not log it again
[ "$(logged 'Blocked app shell.desktop is refused' $state/service.log)" = 1 ] ||
  fail "the refusal was logged more than once"
as stewie /bin/sh -c 'exit 0' || fail "the shell was blocked"
status=0
as stewie /opt/game/game 0 2>/dev/null || status=$?
[ $status -ne 0 ] || fail "the blocked program started after the list changed"

# ---- the loader and a library are no apps --------------------------------------
# Copies under this namespace's own /opt: a mark on the machine's own loader
# would hold every program start of the machine running the test.
note "entries naming a copy of the loader and of the C library"
mkdir -p /opt/system
cp "$(readlink -f /lib64/ld-linux-x86-64.so.2)" /opt/system/starter
cp "$(readlink -f /lib/x86_64-linux-gnu/libc.so.6)" /opt/system/game
chmod 755 /opt/system/starter /opt/system/game
as stewie /bin/sh -c "printf '[Desktop Entry]\nName=Starter\nExec=/opt/system/starter\n' >$apps/starter.desktop"
as stewie /bin/sh -c "printf '[Desktop Entry]\nName=Library\nExec=/opt/system/game %%U\n' >$apps/library.desktop"
block 'starter.desktop|Starter'
block 'library.desktop|Library'
wait_for grep -q 'Blocked app library.desktop is refused' $state/service.log || true
grep -q 'Blocked app starter.desktop is refused: starter is the program loader' $state/service.log ||
  fail "the loader's entry wasn't refused in service.log"
grep -q 'Blocked app library.desktop is refused: game is a shared library' $state/service.log ||
  fail "the library's entry wasn't refused in service.log"
block '# another change to the list'
sleep 0.5 # a resolution round that must not log them again
[ "$(logged 'Blocked app starter.desktop is refused' $state/service.log)" = 1 ] ||
  fail "the loader's refusal was logged more than once"
as stewie /opt/system/starter /opt/game/game-copy 0 ||
  fail "the person can't run a program through the loader's copy"

# ---- a system app stays blocked when the person takes its id ------------------------
note "a system app's id taken by an entry of the person's own"
sysapps=/usr/share/applications
if [ -d $sysapps ]; then
  mount -t tmpfs tmpfs $sysapps
else
  sysapps=/var/lib/flatpak/exports/share/applications
fi
mkdir -p /opt/editor
cp /usr/bin/sleep /opt/editor/editor
printf '[Desktop Entry]\nType=Application\nName=Editor\nExec=/opt/editor/editor\n' \
  >$sysapps/org.example.Editor.desktop
block 'org.example.Editor.desktop|Editor'
wait_for refused as stewie /opt/editor/editor 0 || true
! as stewie /opt/editor/editor 0 2>/dev/null || fail "the system app wasn't blocked"
as stewie /bin/sh -c "printf '[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/sh\n' >$apps/org.example.Editor.desktop"
wait_for grep -q 'blocked app Editor was changed' $state/messages.log || true
[ "$(logged 'blocked app Editor was changed.*"event":"apps-tamper"' $state/messages.log)" = 1 ] ||
  fail "the entry taking the blocked app's id wasn't reported"
grep -q 'Blocked app org.example.Editor.desktop is refused: sh is a shell' $state/service.log ||
  fail "the person's entry wasn't refused"
! as stewie /opt/editor/editor 0 2>/dev/null ||
  fail "the system app runs once the person's entry took its id"
block '# yet another change to the list'
sleep 0.5 # a resolution round that must not report it again
[ "$(logged 'blocked app Editor was changed' $state/messages.log)" = 1 ] ||
  fail "the change was reported more than once"
as stewie /bin/sh -c 'exit 0' || fail "the shell was blocked"

# ---- a pause of protection pauses the blocking too ---------------------------------
note "a pause"
now=$(date +%s)
printf '%s %s\n' "$((now - 1))" "$((now + 3600))" >$state/paused.until
wait_for as stewie /opt/game/game 0 2>/dev/null || true
as stewie /opt/game/game 0 || fail "the app stays blocked during a pause"
rm $state/paused.until
wait_for refused as stewie /opt/game/game 0 || true
! as stewie /opt/game/game 0 2>/dev/null || fail "the app isn't blocked again after the pause"

# ---- the watchdog brings the enforcer back ---------------------------------------
note "stopping the enforcer"
first=$(enforcer)
kill "$first"
wait_for gone "$first" || fail "the enforcer didn't stop"
as stewie /opt/game/game 0 || fail "the mark outlived its enforcer"
tick
if [ "$(enforcer)" = "$first" ] || ! kill -0 "$(enforcer)"; then
  fail "the watchdog didn't start it again"
fi
[ "$(logged 'Blocking apps (steward-apps) had stopped; it was started again.' $state/messages.log)" = 1 ] ||
  fail "the restart wasn't reported as one: $(cat $state/messages.log)"
[ "$(logged "couldn't be started again" $state/messages.log)" = 0 ] ||
  fail "a restart was told as one that failed: $(cat $state/messages.log)"
# The round judged it once its marks were in place: it blocks from then on.
! as stewie /opt/game/game 0 2>/dev/null || fail "the restarted enforcer doesn't block"
! as stewie /opt/editor/editor 0 2>/dev/null ||
  fail "the restarted enforcer forgot what the taken id ran before"

# ---- the program behind a launcher: the app's package -----------------------
# A package-like app: a launcher script in front of the program in a folder
# of its own, and the package database (this namespace's copy of /var/lib)
# naming both with a helper program and a library. Blocking the system's
# entry, which starts the launcher, refuses the program started directly
# too, and that start is told; the library stays anyone's to load.
note "the program behind a launcher"
viewer=/opt/viewer/lib/viewer
mkdir -p /opt/viewer/bin $viewer /var/lib/dpkg/info
cp /usr/bin/sleep $viewer/viewer
cp /usr/bin/sleep $viewer/helper
cp "$(readlink -f /lib/x86_64-linux-gnu/libc.so.6)" $viewer/libviewer.so.6
chmod 755 $viewer/libviewer.so.6
printf '#!/bin/sh\nexec %s/viewer "$@"\n' $viewer >/opt/viewer/bin/viewer
chmod 755 /opt/viewer/bin/viewer
printf '[Desktop Entry]\nType=Application\nName=Viewer\nExec=/opt/viewer/bin/viewer %%U\n' \
  >$sysapps/org.example.Viewer.desktop
printf '%s\n' /. /opt /opt/viewer /opt/viewer/bin /opt/viewer/bin/viewer /opt/viewer/lib $viewer \
  $viewer/viewer $viewer/helper $viewer/libviewer.so.6 $sysapps/org.example.Viewer.desktop \
  >/var/lib/dpkg/info/org-example-viewer.list
as stewie $viewer/viewer 0 || fail "the package's program doesn't run before it is blocked"
block 'org.example.Viewer.desktop|Viewer'
wait_for refused as stewie $viewer/viewer 0 || true
status=0
as stewie $viewer/viewer 0 2>"$work/viewer.err" || status=$?
[ $status -ne 0 ] || fail "the program behind the launcher started"
grep -q 'Operation not permitted' "$work/viewer.err" || fail "no clear error: $(cat "$work/viewer.err")"
# Refused itself, not only the program it goes on to start.
! as stewie /opt/viewer/bin/viewer 0 2>"$work/launcher.err" || fail "the launcher started"
grep -q '/opt/viewer/bin/viewer: Operation not permitted' "$work/launcher.err" ||
  fail "the launcher itself wasn't refused: $(cat "$work/launcher.err")"
! as stewie $viewer/helper 0 2>/dev/null || fail "the package's other program started"
as stewie cat $viewer/libviewer.so.6 >/dev/null || fail "the package's library was marked"
$viewer/viewer 0 || fail "root's start of the program behind the launcher didn't run"
wait_for grep -q 'Viewer was kept from opening.' $state/messages.log || true
[ "$(logged '"detail":"Viewer was kept from opening.","event":"app-blocked"' $state/messages.log)" = 1 ] ||
  fail "the refused start of the program behind the launcher wasn't told once"
# ---- end of the program behind a launcher --------------------------------------

# ---- an id of the person's subordinate range ---------------------------------------
# Where the setuid newuidmap is installed, the person maps their subordinate
# ids (/etc/subuid) into a user namespace of their own, no password asked,
# and runs as one of them: the blocked program is refused there too, a
# running one is closed, and a range given to them later is taken up by the
# next watchdog round.
subordinate_ids() {
  command -v newuidmap >/dev/null || fail "newuidmap isn't installed (scripts/bootstrap installs uidmap)"
  note "as an id of the person's subordinate range"
  local first running program status
  first=$(awk -F: '$1 == "stewie" { print $2; exit }' /etc/subuid)
  [ -n "$first" ] || fail "stewie has no subordinate range: $(cat /etc/subuid)"
  grep -qx "uid $first-$((first + 65535))" $state/person.ids ||
    fail "the install didn't keep stewie's range: $(cat $state/person.ids)"
  as_id() { # as_id FIRST COUNT COMMAND...: as stewie mapped to COUNT ids from FIRST, as the first
    local from=$1 count=$2
    shift 2
    as stewie unshare --map-users="$from,0,$count" --map-groups="$from,0,$count" \
      --setuid 0 --setgid 0 -- "$@"
  }
  mkdir -p /opt/hidden
  cp /usr/bin/sleep /opt/hidden/hidden
  as stewie /bin/sh -c "printf '[Desktop Entry]\nName=Hidden\nExec=/opt/hidden/hidden\n' >$apps/hidden.desktop"
  as_id "$first" 65536 /opt/hidden/hidden 600 &
  running=$!
  wait_for running_as '/opt/hidden/hidden 600' || fail "the program didn't start as a subordinate id"
  program=$(pgrep -x -f '/opt/hidden/hidden 600')
  grep -q "^Uid:	$first	" "/proc/$program/status" ||
    fail "the program doesn't run as $first: $(grep '^Uid:' "/proc/$program/status")"
  block 'hidden.desktop|Hidden'
  wait_for gone_or_zombie "$program" || fail "the program running as a subordinate id wasn't closed"
  wait "$running" 2>/dev/null || true
  status=0
  as_id "$first" 65536 /opt/hidden/hidden 0 2>"$work/hidden.err" || status=$?
  [ $status -ne 0 ] || fail "the blocked program started as a subordinate id"
  grep -q 'Operation not permitted' "$work/hidden.err" || fail "no clear error: $(cat "$work/hidden.err")"
  wait_for grep -q '"detail":"Hidden was closed."' $state/messages.log ||
    fail "closing the subordinate id's program wasn't told"

  note "a subordinate range given later"
  usermod --add-subuids 400000-400099 --add-subgids 400000-400099 stewie
  tick
  grep -qx 'uid 400000-400099' $state/person.ids || fail "the round didn't keep the new range: $(cat $state/person.ids)"
  wait_for refused as_id 400000 100 /opt/hidden/hidden 0 || fail "the new range's ids run the blocked program"
}
gone_or_zombie() { ! alive "$1"; }
subordinate_ids

# ---- a blocked program held by a path descriptor -----------------------------------
# A path descriptor (O_PATH) asks no permission. The person holds one on a
# blocked program; then an update renames a new file over it, as the
# package manager does, or they delete their own. The file lives on while
# held: starting it through /proc runs nothing, its bytes can't be read,
# and the refused start is told.
held_programs() {
  local holder holding status
  unreadable() { ! as stewie cat "$1" >/dev/null 2>&1; }
  hold() { # hold PATH: stewie holds a path descriptor on it, as 9 of $holder
    rm -f /home/stewie/held
    # shellcheck disable=SC2016 # python's own text
    as stewie python3 -c 'import os, sys, time
os.dup2(os.open(sys.argv[1], os.O_PATH), 9)
with open(sys.argv[2] + ".new", "w") as f:
    f.write(str(os.getpid()))
os.rename(sys.argv[2] + ".new", sys.argv[2])
time.sleep(600)' "$1" /home/stewie/held &
    holding=$!
    wait_for test -e /home/stewie/held || fail "the path descriptor wasn't taken"
    holder=$(cat /home/stewie/held)
  }
  held_runs_nothing() { # held_runs_nothing NAME
    status=0
    as stewie "/proc/$holder/fd/9" 0 2>"$work/held.err" || status=$?
    [ $status -ne 0 ] || fail "the held program of $1 ran"
    grep -q 'Operation not permitted' "$work/held.err" || fail "no clear error: $(cat "$work/held.err")"
    ! as stewie cp "/proc/$holder/fd/9" /home/stewie/held-copy 2>/dev/null ||
      fail "the held program of $1 was copied"
    wait_for grep -q "\"detail\":\"$1 was kept from opening.\"" $state/messages.log ||
      fail "the held program's refused start wasn't told"
    kill "$holder"
    wait "$holding" 2>/dev/null || true
  }

  note "a blocked program held across an update"
  mkdir -p /opt/updated
  cp /usr/bin/sleep /opt/updated/updated
  as stewie /bin/sh -c "printf '[Desktop Entry]\nName=Updated\nExec=/opt/updated/updated\n' >$apps/updated.desktop"
  block 'updated.desktop|Updated'
  # Opening it is refused and not told: no start is told before the held one.
  wait_for unreadable /opt/updated/updated || fail "the program wasn't blocked"
  hold /opt/updated/updated
  cp /usr/bin/sleep /opt/updated/.updated.new
  mv -f /opt/updated/.updated.new /opt/updated/updated
  wait_for unreadable /opt/updated/updated || fail "the updated program isn't blocked"
  held_runs_nothing Updated

  note "the person's own blocked program held across its deletion"
  as stewie cp /usr/bin/sleep /home/stewie/Apps/mine
  as stewie /bin/sh -c "printf '[Desktop Entry]\nName=Mine\nExec=/home/stewie/Apps/mine\n' >$apps/mine.desktop"
  block 'mine.desktop|Mine'
  wait_for unreadable /home/stewie/Apps/mine || fail "the program wasn't blocked"
  hold /home/stewie/Apps/mine
  as stewie rm /home/stewie/Apps/mine
  wait_for grep -q 'Blocked app mine.desktop can.t be enforced' $state/service.log ||
    fail "the deletion wasn't seen"
  held_runs_nothing Mine
}
held_programs

# ==== many apps of the person's own ===========================================
# The person writes 1,100 tiny scripts with entries of their own and lists
# them all (adding needs no steward), with the enforcer held to its unit's
# descriptor limit. The blocked game stays refused on every try, root's own
# starts go through, and the cap on what is marked reaches the circle. Then
# 1,000 of those entries change every second: one report is written at a
# time, and the circle hears of a bounded number of them.
note "entries in more folders than are watched"
# 300 listed ids, each in a folder of its own, and 2,000 folder pairs no
# listed id is in: root watches a bounded number of folders, and an entry
# appearing in a folder past the budget is found by the timed rescan.
# shellcheck disable=SC2016 # the inner shell expands them
as stewie /bin/bash -c '
  apps=$1 folder=$2
  for i in $(seq 300); do
    mkdir -p "$apps/f$i"
    printf "f%s-game.desktop|F %s\n" $i $i
  done >>"$folder/blocked-apps.txt"
  for i in $(seq 2000); do mkdir -p "$apps/noise$i/deeper"; done
  cp /usr/bin/sleep ~/fgame
' folders "$apps" "$folder"
wait_for grep -q 'Blocked app f300-game.desktop can.t be enforced' $state/service.log || true
inotify=$(find "/proc/$(enforcer)/fd" -lname 'anon_inode:inotify' | head -1)
watches=$(grep -c '^inotify' "/proc/$(enforcer)/fdinfo/${inotify##*/}")
[ "$watches" -le 256 ] || fail "the enforcer watches $watches folders"
sleep 1 # the new folders' own resolution rounds are over: only the rescan is left
as stewie /bin/sh -c "printf '[Desktop Entry]\nName=F\nExec=/home/stewie/fgame\n' >$apps/f300/game.desktop"
waited=0
while as stewie /home/stewie/fgame 0 2>/dev/null && [ $waited -lt 300 ]; do
  sleep 0.05
  waited=$((waited + 1))
done
! as stewie /home/stewie/fgame 0 2>/dev/null ||
  fail "an entry in a folder past the watched ones wasn't blocked"
printf '%d folders watched; the entry past them blocked after %d ms\n' "$watches" $((waited * 50))

note "1,100 apps of the person's own, under the unit's descriptor limit"
limit=$(sed -n 's/^LimitNOFILE=//p' /etc/systemd/system/steward-apps.service)
[ -n "$limit" ] || fail "the enforcer's unit sets no descriptor limit"
prlimit --pid "$(enforcer)" --nofile="$limit:$limit"
# shellcheck disable=SC2016 # the inner shell expands them
as stewie /bin/bash -c '
  set -e
  apps=$1 folder=$2
  mkdir -p ~/many
  for i in $(seq 1100); do
    printf "#!/bin/sh\nexit 0\n" >~/many/s$i
    printf "#!/bin/sh\nexit 0\n" >~/many/t$i
    chmod 755 ~/many/s$i ~/many/t$i
    printf "[Desktop Entry]\nName=Many %s\nExec=/home/stewie/many/s%s\n" $i $i >"$apps/many$i.desktop"
  done
  for i in $(seq 1100); do printf "many%s.desktop|Many %s\n" $i $i; done >>"$folder/blocked-apps.txt"
' many "$apps" "$folder"
wait_for grep -q 'more apps are listed than the blocker marks' $state/messages.log || true
[ "$(logged 'more apps are listed than the blocker marks.*"event":"apps-tamper"' $state/messages.log)" = 1 ] ||
  fail "the cap on marked apps didn't reach the circle"
! as stewie /home/stewie/many/s1 2>/dev/null || fail "the first of the many apps isn't blocked"
as stewie /home/stewie/many/s1100 || fail "an app past the cap is blocked: the cap doesn't hold"
held=$(find "/proc/$(enforcer)/fd" -mindepth 1 | wc -l)
[ "$held" -lt 64 ] || fail "the enforcer holds $held descriptors for its marks"
cpu() { # the enforcer's processor time so far, in clock ticks
  awk '{ print $14 + $15 }' "/proc/$(enforcer)/stat"
}
cpu_before=$(cpu)
tries=0
end=$((SECONDS + 20))
while [ $SECONDS -lt $end ]; do
  tries=$((tries + 1))
  ! as stewie /opt/game/game 0 2>/dev/null ||
    fail "the blocked game started with 1,100 apps listed (try $tries)"
  /opt/game/game 0 || fail "root's start of the marked program was refused (try $tries)"
done
printf 'the game refused on %d tries in 20 s, root ran it each time; %d descriptors held, %d ticks of processor time used\n' \
  "$tries" "$held" "$(($(cpu) - cpu_before))"
block '# a change to the list'
sleep 1 # a resolution round that must not log the cap again
[ "$(logged 'more apps are listed than the blocker marks' $state/service.log)" = 1 ] ||
  fail "the cap was logged more than once"

note "1,000 entries changing every second"
told=$(logged '"event":"apps-tamper"' $state/messages.log)
# shellcheck disable=SC2016 # the inner shell expands them
as stewie /bin/bash -c '
  apps=$1
  for round in $(seq 10); do
    for i in $(seq 1000); do
      [ $((round % 2)) = 1 ] && program=t$i || program=s$i
      printf "[Desktop Entry]\nName=Many %s\nExec=/home/stewie/many/%s\n" $i $program >"$apps/many$i.desktop"
    done
    sleep 1
  done
' flood "$apps" &
flood=$!
most=0
while kill -0 $flood 2>/dev/null; do
  # The enforcer's own writers: a writer's child, between its fork and its
  # start of another program, bears the writer's command line too.
  writers=$(pgrep -c -P "$(enforcer)" -f 'steward-engine-tool.* log ' || true)
  [ "$writers" -le "$most" ] || most=$writers
  sleep 0.1
done
wait $flood
sleep 2 # the last changes' resolution and reports
alerts=$(($(logged '"event":"apps-tamper"' $state/messages.log) - told))
printf '%d alerts told, at most %d report writers at once\n' "$alerts" "$most"
[ "$most" -le 1 ] || fail "$most report writers ran at once"
[ "$alerts" -ge 1 ] || fail "the changed entries weren't reported"
[ "$alerts" -le 20 ] || fail "$alerts alerts were told within the hour"
! as stewie /opt/game/game 0 2>/dev/null || fail "the blocked game started during the changes"
# ==== end of many apps of the person's own =====================================

# ---- ids that name no entry take no place under the cap ------------------------
# 300 ids with no entry were listed before the many apps: they leave the
# apps listed after them their places.
note "ids that name no entry take no place under the cap"
! as stewie /home/stewie/many/s900 2>/dev/null || fail "junk ids pushed the 900th app past the cap"

# ---- an approved removal lifts every mark ------------------------------------------
note "removal"
request=$(tr a-f A-F </proc/sys/kernel/random/uuid)
(umask 077 && printf 'action=request-remove\nreason=done\n' >"$state/inbox/$request")
tick
last=$(enforcer)
$state/steward-engine-tool --root / approve 2>"$work/approve.err" ||
  fail "the approval failed: $(cat "$work/approve.err")"
! kill -0 "$last" 2>/dev/null || fail "the enforcer still runs"
[ ! -e /etc/systemd/system/steward-apps.service ] || fail "the enforcer's unit is still there"
as stewie /opt/game/game 0 || fail "the blocked program doesn't run after the removal"
flatpak_run /app/bin/game 0 || fail "the Flatpak's program doesn't run after the removal"
note "passed"
