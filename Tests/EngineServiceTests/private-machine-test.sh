#!/bin/bash
# Protection installed for real on a machine of its own: a private mount and
# network namespace whose /etc, /var/lib and certificate folder are
# copy-on-write copies of this machine's, with systemd out of sight. Inside
# it run the real install, the real steward-dns and the real watchdog, an
# upstream DNS server and the development backend, all on addresses of the
# namespace alone. Nothing reaches this machine's own files, units or DNS:
# the last step checks that.
#
# The install and the administrator's operations go through the helper as
# pkexec would start it (PKEXEC_UID set: a person other than root asked),
# with the engine signed by the test's own key, which this copy of the
# helper trusts.
#
#   private-machine-test.sh ENGINE_DIR BACKEND_BINARY HELPER SIGNING_KEY MANIFEST_SCRIPT
#
# Exits 77 (skipped) where a private namespace can't be made.
set -euo pipefail

engine=$1
backend=$2
admin=$3
signing_key=$4
manifest_script=$5
PY=/usr/bin/python3

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}
skip() {
  printf 'SKIPPED: %s\n' "$*"
  exit 77
}
note() { printf '== %s\n' "$*"; }

# ---- outside: make the namespace, then check this machine was left alone --
if [ "${1:-}" != --inside ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root for a private mount and network namespace"
  command -v unshare >/dev/null || skip "unshare isn't installed"
  unshare -m -n true 2>/dev/null || skip "unshare -m -n isn't permitted here"
  for tool in ip dnsmasq getent update-ca-certificates openssl; do
    command -v "$tool" >/dev/null || skip "$tool isn't installed"
  done
  fingerprint() {
    local f
    for f in /etc/hosts /etc/resolv.conf /etc/systemd/system/steward-dns.service \
      /etc/systemd/system/steward-watchdog.service /var/lib/steward \
      /usr/local/share/ca-certificates/steward-ca.crt /etc/ssl/certs/ca-certificates.crt; do
      if [ -e "$f" ] || [ -L "$f" ]; then
        printf '%s %s\n' "$f" "$(find "$f" -maxdepth 0 -printf '%y' ; [ -d "$f" ] || sha256sum <"$f")"
      else
        printf '%s absent\n' "$f"
      fi
    done
  }
  before=$(fingerprint)
  status=0
  unshare -m -n --propagation private /bin/bash "$0" --inside "$engine" "$backend" "$admin" \
    "$signing_key" "$manifest_script" \
    "$(readlink /proc/self/ns/mnt)" "$(readlink /proc/self/ns/net)" || status=$?
  after=$(fingerprint)
  [ "$before" = "$after" ] || fail "this machine's own files changed: before
$before
after
$after"
  exit $status
fi

# ---- inside ---------------------------------------------------------------
shift
engine=$1
backend=$2
admin=$3
signing_key=$4
manifest_script=$5
outer_mnt=$6
outer_net=$7
[ "$(readlink /proc/self/ns/mnt)" != "$outer_mnt" ] || fail "not in a mount namespace of its own"
[ "$(readlink /proc/self/ns/net)" != "$outer_net" ] || fail "not in a network namespace of its own"

work=$(mktemp -d /tmp/steward-machine.XXXXXX)
pids=()
finish() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for f in /var/lib/steward/steward-dns.pid /var/lib/steward/watchdog.pid; do
    if [ -e "$f" ]; then kill "$(cat "$f")" 2>/dev/null || true; fi
  done
  if [ $status -ne 0 ] && [ -e /var/lib/steward/service.log ]; then
    echo "--- service.log"; cat /var/lib/steward/service.log
  fi
  if [ $status -ne 0 ] && [ -e /var/lib/steward/steward-dns.log ]; then
    echo "--- steward-dns.log"; tail -20 /var/lib/steward/steward-dns.log
  fi
  cd /
  umount -l /etc /var/lib /usr/local/share/ca-certificates 2>/dev/null || true
  rm -rf -- "$work"
  exit $status
}
trap finish EXIT

# Copy-on-write copies over the machine's folders; where overlays can't be
# mounted, plain copies in a memory file system.
cover() { # cover FOLDER
  local name
  name=$(printf '%s' "$1" | tr / _)
  mkdir -p "$work/$name/upper" "$work/$name/work" "$1"
  if ! mount -t overlay overlay \
    -o "lowerdir=$1,upperdir=$work/$name/upper,workdir=$work/$name/work" "$1" 2>/dev/null; then
    mkdir -p "$work/$name/copy"
    cp -a "$1/." "$work/$name/copy/"
    mount --bind "$work/$name/copy" "$1"
  fi
}
cover /etc
cover /var/lib
cover /usr/local/share/ca-certificates
# systemd out of sight: the install must take the road of a machine
# without it, and could never reach this machine's service manager.
[ ! -d /run/systemd ] || mount -t tmpfs tmpfs /run/systemd
[ ! -d /run/dbus ] || mount -t tmpfs tmpfs /run/dbus
touch /etc/.steward-private-machine
[ ! -d /run/systemd/system ] || fail "systemd is still in sight"

# The machine's network: loopback and one link with the default route, on
# which the upstream DNS server listens.
ip link set lo up
ip link add steward0 type veth peer name steward1 2>/dev/null || skip "veth links can't be made here"
ip addr add 192.0.2.1/24 dev steward0
ip addr add 192.0.2.53/32 dev steward0
ip link set steward0 up
ip link set steward1 up
ip route add default dev steward0

# The machine's own DNS settings and hosts file; the hosts file is a bind
# mount, as in containers, and its last line has no line feed.
rm -f /etc/resolv.conf
printf '# the network'"'"'s resolver\nnameserver 192.0.2.53\nsearch lan.test\n' >/etc/resolv.conf
printf '127.0.0.1 localhost\n::1 localhost ip6-localhost\n10.0.0.9 printer.lan' >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
cp /etc/resolv.conf "$work/resolv.conf.before"
cp /etc/hosts "$work/hosts.before"
grep -q '^hosts:.*files.*dns' /etc/nsswitch.conf || printf 'hosts: files dns\n' >/etc/nsswitch.conf

dnsmasq --keep-in-foreground --no-resolv --no-hosts --port=53 --listen-address=192.0.2.53 \
  --bind-interfaces --pid-file= --user=root \
  --address=/allowed.test/192.0.2.77 --address=/adult-site.example/192.0.2.66 \
  >"$work/dnsmasq.log" 2>&1 &
pids+=($!)

py() {
  "$PY" - "$@" <<'EOF'
import json, sys, urllib.request

def keys():
    with open(sys.argv[2]) as f:
        return json.load(f)

def sign_in(k, role):
    account = k["seed"]["accounts"][role]
    body = json.dumps({"email": account["email"], "password": account["password"]}).encode()
    request = urllib.request.Request(
        k["url"] + "/auth/v1/token?grant_type=password", data=body, method="POST",
        headers={"apikey": k["publishable_key"], "Authorization": "Bearer " + k["publishable_key"],
                 "Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=20) as reply:
        return json.load(reply)["access_token"]

what = sys.argv[1]
if what == "field":
    value = keys()
    for name in sys.argv[3:]:
        value = value[name]
    print(value)
elif what == "token":
    sys.stdout.write(sign_in(keys(), sys.argv[3]))
elif what == "events":       # events KEYS ROLE DEVICE_FILE: the device's event keys, one a line
    k = keys()
    with open(sys.argv[4]) as f:
        device = json.load(f)["device_id"]
    request = urllib.request.Request(
        k["url"] + "/rest/v1/events?select=event_key&device_id=eq." + device,
        headers={"apikey": k["publishable_key"],
                 "Authorization": "Bearer " + sign_in(k, sys.argv[3])})
    with urllib.request.urlopen(request, timeout=20) as reply:
        for row in json.load(reply):
            print(row["event_key"])
EOF
}

keys=$work/keys.json
"$backend" --seed --listen 127.0.0.1:0 --db :memory: --keys-file "$keys" --quiet \
  >"$work/backend.log" 2>&1 </dev/null &
pids+=($!)
for _ in $(seq 600); do
  [ -e "$keys" ] && break
  sleep 0.05
done
[ -e "$keys" ] || fail "the backend didn't start: $(cat "$work/backend.log")"

state=/var/lib/steward
resolve() { getent ahostsv4 "$1" | awk 'NR == 1 { print $1 }'; }
# The hosts file's answer alone.
from_hosts() { [ "$(getent -s files hosts "$1" | awk '{ print $1 }')" = 127.0.0.1 ]; }
health() { [ "$(dig @127.0.0.1 +time=1 +tries=2 +short health.steward-dns.invalid A)" = 127.0.0.53 ]; }
tick() { /bin/bash "$state/steward-service.sh" tick || fail "a watchdog round failed"; }
events_logged() { grep -c "\"event\":\"$1\"" "$state/messages.log" || true; }

[ "$(resolve allowed.test)" = 192.0.2.77 ] || fail "the upstream doesn't answer before install"

# ---- the administrator helper -----------------------------------------------
# The person who asked: not root, with a Steward folder and a private folder
# for secrets of their own.
person=65534
mkdir -p "$work/home" "$work/secrets"
printf '# Steward blocklist\nmy-own.test\n' >"$work/home/blocklist.md"
printf 'steward pw' >"$work/secrets/pw"
chmod 700 "$work/secrets"
chmod 600 "$work/secrets/pw"
chown -R "$person" "$work/home" "$work/secrets"
as_admin() { env -i PKEXEC_UID=$person PATH=/usr/bin:/bin "$admin" "$@"; }
nothing_installed() {
  [ ! -e /etc/systemd/system/steward-watchdog.service ] && [ ! -e "$state/partner.hash" ] &&
    [ ! -e "$state/steward-service.sh" ]
}

note "the helper runs nothing it is handed"
for args in "id" "touch $work/ran" "adblock|on; touch $work/ran" "enroll|x|\$(touch $work/ran)"; do
  IFS='|' read -r -a words <<<"$args"
  if as_admin "${words[@]}" >"$work/helper.out" 2>&1; then
    fail "the helper accepted: $args"
  fi
  [ ! -e "$work/ran" ] || fail "the helper ran something for: $args"
  ! grep -q 'uid=' "$work/helper.out" || fail "the helper ran id for: $args"
done

# The engine as the release would carry it: its manifest signed.
cp -a "$engine" "$work/engine"
cmake -DENGINE="$work/engine" -DKEY="$signing_key" -P "$manifest_script" >/dev/null ||
  fail "the engine couldn't be signed"
cp -a "$work/engine" "$work/tampered"
printf '\ntouch %s\n' "$work/ran" >>"$work/tampered/steward-service.sh"
install_args=(--delay 0 --categories adult --password-file "$work/secrets/pw"
  --additions "$work/home/blocklist.md")

note "an engine changed after signing is refused before any copy"
if as_admin install --engine "$work/tampered" "${install_args[@]}" 2>"$work/install.err"; then
  fail "the changed engine was installed"
fi
grep -q "steward-service.sh was changed after the engine was signed" "$work/install.err" ||
  fail "the refusal doesn't say why: $(cat "$work/install.err")"
nothing_installed || fail "the changed engine left something installed"

note "a root file named as the additions is read by nobody"
printf 'root:!stand-in-secret-hash:19000:0:99999:7:::\n' >/etc/shadow
if as_admin install --engine "$work/engine" --delay 0 --categories adult \
  --password-file "$work/secrets/pw" --additions /etc/shadow 2>"$work/install.err"; then
  fail "the helper took /etc/shadow as the additions"
fi
if env -u STEWARD_ROOT PKEXEC_UID=$person STEWARD_PARTNER_PW_FILE="$work/secrets/pw" \
  STEWARD_DELAY_HOURS=0 STEWARD_CATEGORIES=adult STEWARD_ADDITIONS_FILE=/etc/shadow \
  /bin/bash "$engine/install.sh" >/dev/null 2>"$work/install.err"; then
  fail "install.sh took /etc/shadow as the additions"
fi
grep -q "must be a folder of the installing user's own" "$work/install.err" ||
  fail "the refusal doesn't say why: $(cat "$work/install.err")"
nothing_installed || fail "the refused install left something installed"
! grep -rqs "stand-in-secret-hash" "$state" || fail "the stand-in shadow reached the state folder"

# ---- install ----------------------------------------------------------------
note "install"
out=$(as_admin install --engine "$work/engine" "${install_args[@]}" \
  --backend-url "$(py field "$keys" url)" --backend-key "$(py field "$keys" publishable_key)" \
  2>"$work/install.err") || fail "the install failed: $(cat "$work/install.err")"
[ ! -e "$work/ran" ] || fail "the install ran something it shouldn't"
case $out in
  *"systemd isn't running here"*) ;;
  *) fail "install didn't say it started the services directly: $out" ;;
esac
[ -e /etc/systemd/system/steward-watchdog.service ] || fail "no watchdog unit"
[ -e /etc/systemd/system/steward-dns.service ] || fail "no DNS filter unit"
grep -q '^nameserver 127.0.0.1$' /etc/resolv.conf || fail "resolv.conf doesn't point at the filter"
grep -qx 'steward0	192.0.2.53' "$state/dns-original.txt" || fail "dns-original.txt: $(cat "$state/dns-original.txt")"
cmp -s "$state/resolv.conf.orig" "$work/resolv.conf.before" || fail "the earlier resolv.conf wasn't kept"
[ -e /usr/local/share/ca-certificates/steward-ca.crt ] || fail "the certificate isn't in the trust store"
health || fail "steward-dns doesn't answer its health name"
watchdog=$(cat "$state/watchdog.pid")
kill -0 "$watchdog" || fail "the watchdog isn't running"

grep -qx "uid=$person" "$state/owner.conf" || fail "owner.conf: $(cat "$state/owner.conf")"
grep -qx "folder=$work/home" "$state/owner.conf" || fail "owner.conf: $(cat "$state/owner.conf")"

# The circle sees this machine's events.
as_admin enroll "Private machine" "sam@example.org" >/dev/null || fail "enrolling failed"
py token "$keys" user >"$work/secrets/token"
chown "$person" "$work/secrets/token"
chmod 600 "$work/secrets/token"
as_admin claim "$work/secrets/token" || fail "claiming failed"

# From here the test drives the watchdog's rounds itself, one at a time.
kill "$watchdog"
for _ in $(seq 100); do kill -0 "$watchdog" 2>/dev/null || break; sleep 0.05; done

# ---- names through the system's own resolver path ----------------------------
note "resolving"
blocked=$(resolve adult-site.example)
[ "$blocked" = 127.0.0.1 ] || [ "$blocked" = 0.0.0.0 ] || fail "a blocked site resolved to '$blocked'"
[ "$(resolve allowed.test)" = 192.0.2.77 ] || fail "an allowed site didn't reach the upstream"
from_hosts my-own.test || fail "the user's own site isn't in the hosts block"

# ---- tampering, each undone within one round and reported once ---------------
note "tampering with resolv.conf"
printf 'nameserver 192.0.2.53\n' >/etc/resolv.conf
tick
grep -q '^nameserver 127.0.0.1$' /etc/resolv.conf || fail "resolv.conf wasn't put back"
[ "$(events_logged dns-tamper)" = 1 ] || fail "the DNS change wasn't reported once"

note "stripping the hosts block"
stripped=$(sed '/STEWARD START/,/STEWARD END/d' /etc/hosts)
printf '%s' "$stripped" >/etc/hosts # in place: it is a bind mount
! from_hosts my-own.test || fail "the hosts block is still in force"
tick
from_hosts my-own.test || fail "the hosts block wasn't put back"
[ "$(events_logged hosts-tamper)" = 1 ] || fail "the hosts change wasn't reported once"

note "killing steward-dns"
kill "$(cat "$state/steward-dns.pid")"
for _ in $(seq 100); do health || break; sleep 0.05; done
! health || fail "steward-dns didn't stop"
tick
health || fail "steward-dns wasn't started again"
[ "$(events_logged dns-filter-tamper)" = 1 ] || fail "the stopped filter wasn't reported once"

note "untrusting the certificate"
rm /usr/local/share/ca-certificates/steward-ca.crt
update-ca-certificates >/dev/null 2>&1
body=$(sed '1d;$d' "$state/ca/steward-ca.crt" | tr -d '\n')
! tr -d '\n' </etc/ssl/certs/ca-certificates.crt | grep -qF "$body" || fail "the certificate is still trusted"
tick
tr -d '\n' </etc/ssl/certs/ca-certificates.crt | grep -qF "$body" || fail "the certificate wasn't trusted again"
[ "$(events_logged ca-untrust)" = 1 ] || fail "the untrusted certificate wasn't reported once"

note "a quiet round reports nothing"
tick
for key in dns-tamper hosts-tamper dns-filter-tamper ca-untrust; do
  [ "$(events_logged $key)" = 1 ] || fail "$key was reported again without a change"
done
[ "$(resolve adult-site.example)" != 192.0.2.66 ] || fail "the blocked site reaches the upstream"

note "the circle's events"
/bin/bash "$state/steward-notify.sh" flush >/dev/null 2>&1 || true
seen=$(py events "$keys" steward "$state/relay.device")
for key in dns-tamper hosts-tamper dns-filter-tamper ca-untrust; do
  grep -qx "$key" <<<"$seen" || fail "$key isn't a circle event: $seen"
done

note "the person's folder swapped for a link to root's files"
mv "$work/home" "$work/home.real"
mkdir -p "$work/root-only"
printf 'root-secret.test\nroot:!stand-in-secret-hash\n' >"$work/root-only/blocklist.md"
ln -s "$work/root-only" "$work/home"
tick
! grep -q "root-secret.test" "$state/master-blocklist.txt" || fail "a file behind a link was read"
! grep -qs "stand-in-secret-hash\|root-secret" "$state/service.log" ||
  fail "service.log holds a line of a file it refused"
[ "$(stat -c %a "$state/service.log")" = 600 ] || fail "service.log isn't root's alone"
rm "$work/home"
mv "$work/home.real" "$work/home"

# ---- an approved removal -----------------------------------------------------
note "removal"
request=$(tr a-f A-F </proc/sys/kernel/random/uuid)
(umask 077 && printf 'action=request-remove\nreason=done\n' >"$state/inbox/$request")
tick
/bin/bash "$state/steward-remote.sh" approve 2>"$work/approve.err" ||
  fail "the approval failed: $(cat "$work/approve.err")"
[ ! -s "$work/approve.err" ] || fail "the removal left something behind: $(cat "$work/approve.err")"
cmp -s /etc/resolv.conf "$work/resolv.conf.before" || fail "resolv.conf isn't as it was: $(cat /etc/resolv.conf)"
cmp -s /etc/hosts "$work/hosts.before" || fail "the hosts file isn't as it was: $(od -c /etc/hosts | tail -3)"
[ ! -e /etc/systemd/system/steward-dns.service ] || fail "the DNS filter's unit is still there"
[ ! -e /etc/systemd/system/steward-watchdog.service ] || fail "the watchdog's unit is still there"
[ ! -e /usr/local/share/ca-certificates/steward-ca.crt ] || fail "the certificate is still in the trust store"
! tr -d '\n' </etc/ssl/certs/ca-certificates.crt | grep -qF "$body" || fail "the certificate is still trusted"
! health || fail "steward-dns still runs"
# shellcheck disable=SC2012 # names for a failure message, not parsed
left=$(ls -A "$state" | tr '\n' ' ')
[ "$left" = ".lock messages.log removal.state " ] || fail "the state folder still holds: $left"
[ "$(resolve allowed.test)" = 192.0.2.77 ] || fail "names don't resolve after the removal"
[ "$(resolve adult-site.example)" = 192.0.2.66 ] || fail "the blocked site is still blocked after the removal"
note "passed"
