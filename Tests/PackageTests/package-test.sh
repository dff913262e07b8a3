#!/bin/bash
# The Debian package a person installs, end to end:
#   outside   the lists fetched from a list server on loopback (and refused
#             without one), `cpack -G DEB` (refused without fetched lists),
#             lintian, the package's files and owners;
#   inside    a private mount and network namespace whose /usr, /etc and
#             /var are copy-on-write copies of this machine's: apt installs
#             the package, the app draws its icon from /usr/bin, protection
#             is installed from the packaged engine, apt refuses to remove
#             the package while protection is installed, an upgrade goes
#             through, and after the steward approves the removal apt
#             removes it.
#
#   package-test.sh SOURCE_DIR BUILD_DIR
#
# Exits 77 (skipped) where a private namespace can't be made.
set -euo pipefail

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}
skip() {
  printf 'SKIPPED: %s\n' "$*"
  exit 77
}
# Each step with the seconds the test has run so far (inside the namespace
# too): where a slow run's time went.
export STEWARD_PACKAGE_TEST_BEGAN=${STEWARD_PACKAGE_TEST_BEGAN:-$(date +%s)}
note() { printf '== %s (%d s)\n' "$*" $(($(date +%s) - STEWARD_PACKAGE_TEST_BEGAN)); }
lists=(adult gambling social fakenews ads)

if [ "${1:-}" != --inside ]; then
  source_dir=$(realpath "$1")
  build=$(realpath "$2")
  [ "$(id -u)" -eq 0 ] || skip "needs root for a private mount and network namespace"
  unshare -m -n true 2>/dev/null || skip "unshare -m -n isn't permitted here"
  for tool in lintian dpkg-deb apt-get ip dnsmasq dig python3; do
    command -v "$tool" >/dev/null || skip "$tool isn't installed"
  done
  work=$(mktemp -d /tmp/steward-package.XXXXXX)
  server=
  # shellcheck disable=SC2317 # called by the trap
  leave() {
    local status=$?
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf -- "$work"
    exit "$status"
  }
  trap leave EXIT

  # ---- lists from a server of our own -----------------------------------
  note "fetching the lists"
  mkdir -p "$work/served"
  for list in "${lists[@]}"; do
    {
      printf '# %s, as a list server serves it\n' "$list"
      for i in $(seq 1 300); do printf '0.0.0.0 %s-site-%d.example\n' "$list" "$i"; done
    } >"$work/served/$list"
  done
  python3 - "$work/served" "$work/port" <<'PY' &
import functools, http.server, os, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
PY
  server=$!
  for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
  [ -s "$work/port" ] || fail "the list server didn't start"
  port=$(cat "$work/port")
  for list in "${lists[@]}"; do printf '%s http://127.0.0.1:%s/%s\n' "$list" "$port" "$list"; done \
    >"$work/sources.conf"
  # A port nobody listens on: the lists can't be fetched, and nothing is written.
  sed "s/:$port\//:1\//" "$work/sources.conf" >"$work/sources-down.conf"
  if STEWARD_LISTS_LOOPBACK_HTTP=1 STEWARD_LISTS_TIMEOUT=5 "$source_dir/scripts/fetch-lists" \
    --tool "$build/engine/steward-engine-tool" --out "$work/no-lists" \
    --sources "$work/sources-down.conf" 2>"$work/fetch-down.err"; then
    fail "lists were taken from a server that isn't there"
  fi
  grep -q "never ships the example lists" "$work/fetch-down.err" ||
    fail "an unreachable server wasn't said clearly: $(cat "$work/fetch-down.err")"
  [ ! -e "$work/no-lists" ] || fail "a failed fetch left lists behind"
  STEWARD_LISTS_LOOPBACK_HTTP=1 "$source_dir/scripts/fetch-lists" \
    --tool "$build/engine/steward-engine-tool" --out "$work/lists" \
    --sources "$work/sources.conf" >/dev/null || fail "the lists couldn't be fetched"
  kill "$server"
  server=

  # ---- the package ------------------------------------------------------
  note "packing"
  if (cd "$work" && env -u STEWARD_LISTS_DIR cpack -G DEB --config "$build/CPackConfig.cmake" \
    -B "$work/unlisted" >"$work/cpack-unlisted.log" 2>&1); then
    fail "a package was made without fetched lists"
  fi
  grep -q "carries real category lists" "$work/cpack-unlisted.log" ||
    fail "a package without lists wasn't refused clearly: $(tail -5 "$work/cpack-unlisted.log")"
  (cd "$work" && STEWARD_LISTS_DIR="$work/lists" cpack -G DEB --config "$build/CPackConfig.cmake" \
    -B "$work/pack" >"$work/cpack.log" 2>&1) || fail "cpack failed: $(tail -20 "$work/cpack.log")"
  deb=$(find "$work/pack" -maxdepth 1 -name 'steward_*_amd64.deb' -print -quit)
  [ -n "$deb" ] || fail "cpack made no steward_<version>_amd64.deb"

  note "lintian"
  lintian --fail-on error --suppress-tags no-manual-page "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian found errors: $(cat "$work/lintian.log")"
  [ ! -s "$work/lintian.log" ] || cat "$work/lintian.log"

  note "the package's files"
  dpkg-deb -c "$deb" >"$work/contents"
  awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$work/contents" >&2 ||
    fail "files not owned by root"
  for path in usr/bin/StewardApp usr/bin/steward-dns usr/bin/steward-key \
    usr/libexec/steward/steward-admin usr/libexec/steward/steward-engine-tool \
    usr/libexec/steward/steward-apps usr/libexec/steward/steward-blockpage \
    usr/libexec/steward/steward-signer \
    usr/share/steward/engine/install.sh usr/share/steward/engine/VERSION \
    usr/share/steward/engine/units/steward-watchdog.service usr/share/steward/release.json \
    usr/share/polkit-1/actions/app.orvalen.steward.policy usr/share/applications/steward.desktop \
    usr/share/pixmaps/steward.png usr/share/doc/steward/copyright \
    usr/share/doc/steward/changelog.gz usr/share/steward/engine/lists/lists-fetched.txt; do
    grep -q " \./$path\( ->.*\)\?$" "$work/contents" || fail "the package lacks /$path"
  done
  if grep -E ' \./(etc|lib/systemd|usr/lib/systemd)/' "$work/contents"; then
    fail "the package installs or enables units of its own"
  fi
  mkdir -p "$work/unpacked"
  dpkg-deb -x "$deb" "$work/unpacked"
  grep -q '/usr/libexec/steward/steward-admin' \
    "$work/unpacked/usr/share/polkit-1/actions/app.orvalen.steward.policy" ||
    fail "the polkit action doesn't name the packaged helper"
  for list in "${lists[@]}"; do
    cmp -s "$work/lists/$list.txt" "$work/unpacked/usr/share/steward/engine/lists/$list.txt" ||
      fail "the package's $list list isn't the fetched one"
  done
  while read -r url; do
    grep -qF "$url" "$work/unpacked/usr/share/doc/steward/copyright" ||
      fail "the copyright file doesn't name the list source $url"
  done < <(awk '!/^[[:space:]]*(#|$)/ { print $2 }' "$source_dir/engine/lists/sources.conf")

  status=0
  before=$(dpkg-query -W -f='${Status}' steward 2>/dev/null || echo absent)
  unshare -m -n --propagation private /bin/bash "$0" --inside "$deb" "$work" \
    "$(readlink /proc/self/ns/mnt)" || status=$?
  after=$(dpkg-query -W -f='${Status}' steward 2>/dev/null || echo absent)
  [ "$before" = "$after" ] || fail "this machine's own package database changed: $before -> $after"
  [ ! -e /usr/share/steward/engine ] || [ "$before" != absent ] ||
    fail "the package reached this machine's /usr"
  exit $status
fi

# ---- inside -----------------------------------------------------------------
deb=$2
work=$3
outer_mnt=$4
[ "$(readlink /proc/self/ns/mnt)" != "$outer_mnt" ] || fail "not in a mount namespace of its own"
state=/var/lib/steward
pids=()
finish() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for f in $state/steward-dns.pid $state/watchdog.pid $state/steward-apps.pid \
    $state/steward-blockpage.pid; do
    if [ -e "$f" ]; then kill "$(cat "$f")" 2>/dev/null || true; fi
  done
  if [ $status -ne 0 ] && [ -e $state/service.log ]; then
    echo "--- service.log"; tail -20 $state/service.log
  fi
  exit $status
}
trap finish EXIT

cover() { # cover FOLDER: a copy-on-write copy over this machine's folder
  local name
  name=$(printf '%s' "$1" | tr / _)
  mkdir -p "$work/$name/upper" "$work/$name/work"
  mount -t overlay overlay -o "lowerdir=$1,upperdir=$work/$name/upper,workdir=$work/$name/work" "$1" ||
    skip "an overlay can't be mounted over $1"
}
cover /usr
cover /etc
cover /var
[ ! -d /run/systemd ] || mount -t tmpfs tmpfs /run/systemd
[ ! -d /run/dbus ] || mount -t tmpfs tmpfs /run/dbus

# The machine's network: loopback and one link to an upstream resolver.
ip link set lo up
ip link add steward0 type veth peer name steward1 2>/dev/null || skip "veth links can't be made here"
ip addr add 192.0.2.1/24 dev steward0
ip addr add 192.0.2.53/32 dev steward0
ip link set steward0 up
ip link set steward1 up
ip route add default dev steward0
rm -f /etc/resolv.conf
printf 'nameserver 192.0.2.53\n' >/etc/resolv.conf
printf '127.0.0.1 localhost\n' >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
dnsmasq --keep-in-foreground --no-resolv --no-hosts --port=53 --listen-address=192.0.2.53 \
  --bind-interfaces --pid-file= --user=root --address=/allowed.test/192.0.2.77 \
  >"$work/dnsmasq.log" 2>&1 &
pids+=($!)

export DEBIAN_FRONTEND=noninteractive
note "apt installs the package"
apt-get install -y --no-install-recommends "$deb" >"$work/apt-install.log" 2>&1 ||
  fail "apt couldn't install the package: $(tail -20 "$work/apt-install.log")"
[ "$(dpkg-query -W -f='${Status}' steward)" = "install ok installed" ] || fail "steward isn't installed"
owned=$(dpkg -L steward | while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  stat -c '%u:%g %n' -- "$path"
done)
if grep -v '^0:0 ' <<<"$owned"; then fail "installed files not owned by root"; fi

note "the app from /usr/bin"
QT_QPA_PLATFORM=offscreen /usr/bin/StewardApp --write-icon "$work/icon.png" >/dev/null 2>&1 ||
  fail "StewardApp --write-icon failed"
head -c 8 "$work/icon.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' || fail "no icon drawn"

note "protection from the packaged engine, through the packaged helper"
# As pkexec starts the helper for a person who is not root: their Steward
# folder and a private folder for the password file.
person=65534
mkdir -p "$work/person/steward" "$work/person/secrets"
printf '# Steward blocklist\n' >"$work/person/steward/blocklist.md"
printf 'steward pw' >"$work/person/secrets/pw"
chmod 700 "$work/person/secrets"
chmod 600 "$work/person/secrets/pw"
chown -R "$person" "$work/person"
env -i PKEXEC_UID=$person PATH=/usr/bin:/bin /usr/libexec/steward/steward-admin install \
  --engine /usr/share/steward/engine --delay 0 --categories adult \
  --password-file "$work/person/secrets/pw" --additions "$work/person/steward/blocklist.md" \
  >"$work/install.out" 2>"$work/install.err" || fail "the install failed: $(cat "$work/install.err")"
[ -e /etc/systemd/system/steward-watchdog.service ] || fail "protection isn't installed"
watchdog=$(cat $state/watchdog.pid)
kill "$watchdog"
for _ in $(seq 100); do kill -0 "$watchdog" 2>/dev/null || break; sleep 0.05; done
blocked=$(dig @127.0.0.1 +time=2 +tries=2 +short adult-site-7.example A)
[ "$blocked" = 127.0.0.1 ] || [ "$blocked" = 0.0.0.0 ] ||
  fail "a name of the packaged list isn't blocked: '$blocked'"

note "apt refuses to remove the package while protection is installed"
if apt-get remove -y steward >"$work/apt-remove.log" 2>&1; then
  fail "the package was removed while protection is installed"
fi
grep -q "can't be removed yet" "$work/apt-remove.log" ||
  fail "the refusal didn't say why: $(tail -10 "$work/apt-remove.log")"
[ "$(dpkg-query -W -f='${Status}' steward)" = "install ok installed" ] ||
  fail "a refused removal left the package $(dpkg-query -W -f='${Status}' steward)"
[ -x /usr/bin/StewardApp ] || fail "a refused removal took the app away"

note "an upgrade goes through"
dpkg -i "$deb" >"$work/dpkg-upgrade.log" 2>&1 ||
  fail "the package couldn't be upgraded: $(tail -10 "$work/dpkg-upgrade.log")"

note "after an approved removal apt removes the package"
request=$(tr a-f A-F </proc/sys/kernel/random/uuid)
(umask 077 && printf 'action=request-remove\nreason=done\n' >"$state/inbox/$request")
$state/steward-engine-tool --root / tick || fail "a watchdog round failed"
$state/steward-engine-tool --root / approve 2>"$work/approve.err" ||
  fail "the approval failed: $(cat "$work/approve.err")"
[ ! -e /etc/systemd/system/steward-watchdog.service ] || fail "protection is still installed"
apt-get remove -y steward >"$work/apt-remove.log" 2>&1 ||
  fail "the package couldn't be removed: $(tail -10 "$work/apt-remove.log")"
[ ! -e /usr/bin/StewardApp ] || fail "the app is still there"
[ ! -e /usr/share/steward/engine/install.sh ] || fail "the engine is still there"
note "passed"
