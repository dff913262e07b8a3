#!/bin/bash
# Protection installed for real on a machine of its own: private mount,
# network and process namespaces whose /etc, /var/lib and certificate
# folder are copy-on-write copies of this machine's, with systemd out of
# sight. Inside it run the real install, the real steward-dns and the real
# watchdog, an upstream DNS server and the development backend, all on
# addresses of the namespace alone. Nothing reaches this machine's own
# files, units or DNS: the last step checks that.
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

# shellcheck source=private-namespace.sh
. "$(dirname "$0")/private-namespace.sh"

# ---- outside: make the namespace, then check this machine was left alone --
if [ "${1:-}" != --inside ]; then
  [ "$(id -u)" -eq 0 ] || skip "needs root for a private mount and network namespace"
  command -v unshare >/dev/null || skip "unshare isn't installed"
  unshare -m -n -p --fork --mount-proc true 2>/dev/null ||
    skip "unshare -m -n -p isn't permitted here"
  for tool in ip dnsmasq getent update-ca-certificates openssl curl setpriv useradd unbound kdig \
    certutil chromium firefox-esr nft; do
    command -v "$tool" >/dev/null || skip "$tool isn't installed"
  done
  machine=(/etc/hosts /etc/resolv.conf /etc/systemd/system/steward-dns.service
    /etc/systemd/system/steward-watchdog.service /etc/systemd/system/steward-blockpage.service
    /etc/firefox/policies/policies.json /etc/chromium/policies/managed/steward.json
    /etc/opt/chrome/policies/managed/steward.json /etc/passwd /var/lib/steward
    /usr/local/share/ca-certificates/steward-ca.crt /etc/ssl/certs/ca-certificates.crt)
  before=$(fingerprint "${machine[@]}")
  status=0
  unshare -m -n -p --fork --mount-proc --propagation private /bin/bash "$0" --inside "$engine" "$backend" "$admin" \
    "$signing_key" "$manifest_script" \
    "$(readlink /proc/self/ns/mnt)" "$(readlink /proc/self/ns/net)" || status=$?
  after=$(fingerprint "${machine[@]}")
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
  for f in /var/lib/steward/steward-dns.pid /var/lib/steward/watchdog.pid \
    /var/lib/steward/steward-apps.pid /var/lib/steward/steward-blockpage.pid \
    /var/lib/steward/steward-signer.pid; do
    if [ -e "$f" ]; then kill "$(cat "$f")" 2>/dev/null || true; fi
  done
  if [ $status -ne 0 ] && [ -e /var/lib/steward/service.log ]; then
    echo "--- service.log"; cat /var/lib/steward/service.log
  fi
  if [ $status -ne 0 ] && [ -e /var/lib/steward/steward-dns.log ]; then
    echo "--- steward-dns.log"; tail -20 /var/lib/steward/steward-dns.log
  fi
  if [ $status -ne 0 ] && [ -e /var/lib/steward/steward-blockpage.log ]; then
    echo "--- steward-blockpage.log"; tail -20 /var/lib/steward/steward-blockpage.log
  fi
  if [ $status -ne 0 ] && [ -e /var/lib/steward/steward-signer.log ]; then
    echo "--- steward-signer.log"; tail -20 /var/lib/steward/steward-signer.log
  fi
  cd /
  umount -l /etc /var/lib /usr/local/share/ca-certificates 2>/dev/null || true
  rm -rf -- "$work"
  exit $status
}
trap finish EXIT

cover_machine
hide_systemd
touch /etc/.steward-private-machine

# The machine's network: loopback and one link with the default route, on
# which the upstream DNS server listens.
ip link set lo up
ip link add steward0 type veth peer name steward1 2>/dev/null || skip "veth links can't be made here"
ip addr add 192.0.2.1/24 dev steward0
ip addr add 192.0.2.53/32 dev steward0
ip addr add 192.0.2.80/32 dev steward0 # the backend, as its name says
ip addr add 192.0.2.81/32 dev steward0 # a list server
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
# A policy of the machine's own that Firefox's file must keep.
rm -rf /etc/firefox /etc/chromium /etc/chromium-browser /etc/opt /etc/brave
mkdir -p /etc/firefox/policies
printf '{"policies": {"DisableTelemetry": true}}\n' >/etc/firefox/policies/policies.json
cp /etc/firefox/policies/policies.json "$work/firefox-policies.before"
cp /etc/hosts "$work/hosts.before"
grep -q '^hosts:.*files.*dns' /etc/nsswitch.conf || printf 'hosts: files dns\n' >/etc/nsswitch.conf

dnsmasq --keep-in-foreground --no-resolv --no-hosts --port=53 --listen-address=192.0.2.53 \
  --bind-interfaces --pid-file= --user=root \
  --address=/allowed.test/192.0.2.77 --address=/adult-site.example/192.0.2.66 \
  --host-record=circle.test,192.0.2.80 --cname=relay.circle.test,circle.test \
  --host-record=www.adult-site.example,192.0.2.66 --cname=adult-alias.test,www.adult-site.example \
  --host-record=cdn-real.test,192.0.2.78 --cname=site-alias.test,cdn-real.test \
  --address=/lists.test/192.0.2.81 --address=/dns.google/192.0.2.88 \
  >"$work/dnsmasq.log" 2>&1 &
pids+=($!)

# A resolver of the machine's own on a loopback address: LISTEN_ADDRESS.
local_resolver() {
  dnsmasq --keep-in-foreground --no-resolv --no-hosts --port=53 --listen-address="$1" \
    --bind-interfaces --pid-file= --user=root \
    --address=/allowed.test/192.0.2.77 --address=/adult-site.example/192.0.2.66 \
    >>"$work/dnsmasq.log" 2>&1 &
  pids+=($!)
  answers_on() { [ -n "$(dig @"$1" +time=1 +tries=1 +short allowed.test A 2>/dev/null)" ]; }
  wait_for answers_on "$1" && return 0
  fail "the local resolver on $1 didn't start: $(cat "$work/dnsmasq.log")"
}

# A TLS port that only notes each connection: ADDRESS LOG.
connection_catcher() {
  "$PY" - "$1" "$2" <<'EOF' &
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((sys.argv[1], 443))
s.listen(8)
open(sys.argv[2] + ".ready", "w").close()
while True:
    c, _ = s.accept()
    with open(sys.argv[2], "a") as log:
        log.write("connected\n")
    c.close()
EOF
  pids+=($!)
  wait_for test -e "$2.ready" && return 0
  fail "nothing listens on $1:443"
}

# The backend's keys and the seeded accounts' sign-in.
py() { "$PY" "$(dirname "$0")/../../scripts/lib/steward_harness.py" "$@"; }

keys=$work/keys.json
# Its seeded accounts at the cheapest password cost: this test isn't about
# it, and a sanitizer's build on a busy machine takes long at the real one.
"$backend" --seed --listen 127.0.0.1:0 --db :memory: --keys-file "$keys" --quiet \
  --password-iterations 1000 >"$work/backend.log" 2>&1 </dev/null &
pids+=($!)
py wait-keys "$keys" "${pids[-1]}" || fail "the backend didn't start: $(cat "$work/backend.log")"

state=/var/lib/steward
resolve() { getent ahostsv4 "$1" | awk 'NR == 1 { print $1 }'; }
# The hosts file's answer alone.
from_hosts() { [ "$(getent -s files hosts "$1" | awk '{ print $1 }')" = 127.0.0.1 ]; }
health() { [ "$(dig @127.0.0.1 +time=1 +tries=2 +short health.steward-dns.invalid A)" = 127.0.0.53 ]; }
tick() { "$state/steward-engine-tool" --root / tick || fail "a watchdog round failed"; }
# The capabilities the watchdog's unit leaves it, read from the installed
# unit (its CapabilityBoundingSet) as setpriv takes them, and a command run
# with those alone, as root in no other way: a round that reads what only
# full root may read fails here as it would in the unit.
watchdog_caps() {
  local line cap caps=-all
  line=$(sed -n 's/^CapabilityBoundingSet=//p' /etc/systemd/system/steward-watchdog.service)
  [ -n "$line" ] || fail "the watchdog's unit names no capabilities"
  for cap in $line; do
    cap=${cap#CAP_}
    caps+=",+${cap,,}"
  done
  printf '%s\n' "$caps"
}
as_watchdog() { setpriv --bounding-set "$(watchdog_caps)" --inh-caps -all --no-new-privs "$@"; }
unit_tick() { as_watchdog "$state/steward-engine-tool" --root / tick || fail "a watchdog round failed"; }
page_title='<title>Blocked by Steward</title>'
# The page as a client that trusts only the system's store sees it.
page_over() { curl -s --max-time 10 "$1" 2>/dev/null | grep -qF "$page_title"; }
policy_files=(/etc/firefox/policies/policies.json /etc/chromium/policies/managed/steward.json
  /etc/chromium-browser/policies/managed/steward.json /etc/opt/chrome/policies/managed/steward.json
  /etc/brave/policies/managed/steward.json /etc/opt/edge/policies/managed/steward.json
  /etc/opt/vivaldi/policies/managed/steward.json)
events_logged() { grep -c "\"event\":\"$1\"" "$state/messages.log" || true; }

[ "$(resolve allowed.test)" = 192.0.2.77 ] || fail "the upstream doesn't answer before install"

# ---- the signer of the block page's certificates ------------------------------
# sign_as USER SITE: the first line of the signer's answer to USER asking
# for SITE's certificate over its socket, or why no answer came.
sign_as() {
  openssl ecparam -name prime256v1 -genkey -noout -out "$work/leaf.pem" 2>/dev/null
  local key
  key=$(openssl pkey -in "$work/leaf.pem" -pubout -outform DER | base64 -w0)
  setpriv --reuid="$(id -u "$1")" --regid="$(id -g "$1")" --clear-groups "$PY" - \
    "$state/signer/socket" "$2" "$key" <<'PYEOF' 2>&1 | head -1 || true
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.settimeout(5)
try:
    s.connect(sys.argv[1])
except OSError as e:
    sys.exit("no connection: %s" % e.strerror)
s.send(("steward-sign 1\nname %s\nkey %s\n" % (sys.argv[2], sys.argv[3])).encode())
print(s.recv(8192).decode())
PYEOF
}

# The key is the signer's alone; the signer has no network; it signs only
# what the filter blocks, and only for the block page.
signer_checks() {
  note "the signer holds the key and signs only blocked names"
  local key=$state/authority/authority.key pid answer user
  [ -s "$key" ] || fail "no authority key at $key"
  [ ! -e "$state/blockpage" ] || fail "the block page still has a key folder"
  [ "$(stat -c '%U %a' "$key")" = "steward-signer 600" ] || fail "the key: $(stat -c '%U %a' "$key")"
  for user in steward-blockpage nobody; do
    if setpriv --reuid="$(id -u $user)" --regid="$(id -g $user)" --clear-groups cat "$key" \
      >/dev/null 2>&1; then
      fail "$user can read the authority's key"
    fi
  done
  setpriv --reuid="$(id -u steward-signer)" --regid="$(id -g steward-signer)" --clear-groups \
    cat "$key" >/dev/null 2>&1 || fail "the signer can't read the authority's key"
  pid=$(cat "$state/steward-signer.pid")
  [ "$(stat -c %U "/proc/$pid")" = steward-signer ] || fail "the signer doesn't run as its own user"
  [ "$(readlink "/proc/$pid/ns/net")" != "$(readlink /proc/self/ns/net)" ] ||
    fail "the signer shares the machine's network"
  ! grep -q steward0 "/proc/$pid/net/dev" || fail "the signer sees the machine's network link"
  answer=$(sign_as steward-blockpage adult-site.example)
  [ "$answer" = signed ] || fail "the signer didn't sign a blocked name: $answer"
  answer=$(sign_as steward-blockpage allowed.test)
  [ "$answer" = "refused allowed.test isn't blocked" ] ||
    fail "the signer didn't refuse a name the filter doesn't block: $answer"
  answer=$(sign_as nobody adult-site.example)
  [ "$answer" = "no connection: Permission denied" ] || fail "another account reached the signer: $answer"
}

# An update to an engine older than the one installed, or the same, is
# refused though the release key signed it, and the refusal says why.
older_engine_checks() {
  note "an older signed engine isn't installed over a newer one"
  local installed older
  installed=$(cat "$state/engine.version")
  older=$((installed - 1))
  cp -a "$work/engine" "$work/older"
  printf '%s\n' "$older" >"$work/older/VERSION"
  cmake -DENGINE="$work/older" -DKEY="$signing_key" -P "$manifest_script" >/dev/null ||
    fail "the older engine couldn't be signed"
  for version in "$older:$work/older" "$installed:$work/engine"; do
    if as_admin upgrade --engine "${version#*:}" --additions "$work/home/blocklist.md" \
      >/dev/null 2>"$work/upgrade.err"; then
      fail "the engine of version ${version%%:*} was installed over version $installed"
    fi
    grep -qF "Protection wasn't updated: this engine (version ${version%%:*}) isn't newer than the one installed (version $installed)." \
      "$work/upgrade.err" || fail "the refusal doesn't say why: $(cat "$work/upgrade.err")"
  done
  [ "$(cat "$state/engine.version")" = "$installed" ] || fail "the installed version changed"
}

# The person's additions file made a link to a file of root's alone: a round
# reads nothing of it, and the merge's record tells nothing of it either.
merge_stamp_checks() {
  note "the merge stamp tells nothing of a root-only file behind a link"
  local stamp=$state/.merge-stamp inode
  mkdir -p "$work/root-only-stamp"
  chmod 700 "$work/root-only-stamp"
  printf 'root-secret-site.test\n' >"$work/root-only-stamp/file"
  chmod 600 "$work/root-only-stamp/file"
  mv "$work/home/blocklist.md" "$work/blocklist.md.saved"
  ln -s "$work/root-only-stamp/file" "$work/home/blocklist.md"
  chown -h "$person" "$work/home/blocklist.md"
  tick
  [ "$(stat -c %a "$stamp")" = 600 ] || fail "the merge stamp is $(stat -c %a "$stamp")"
  [ "$(head -1 "$stamp")" = none ] || fail "the merge stamp read the linked file: $(head -1 "$stamp")"
  inode=$(stat -c %i "$work/root-only-stamp/file")
  ! grep -q "^$inode " "$stamp" || fail "the merge stamp holds the linked file's inode"
  ! grep -q root-secret-site "$state/master-blocklist.txt" || fail "the linked file was merged"
  rm "$work/home/blocklist.md"
  mv "$work/blocklist.md.saved" "$work/home/blocklist.md"
  tick
  [ "$(head -1 "$stamp")" != none ] || fail "the person's own file isn't read again"
}

# ---- the administrator helper -----------------------------------------------
# The person who asked: not root, with a Steward folder and a private folder
# for secrets of their own. An account of their own: the DNS filter runs as
# nobody here, and the person's network rules must never hold it.
person=4242
useradd --no-create-home --uid $person --user-group --shell /bin/sh steward-person ||
  fail "the person's account couldn't be made"
mkdir -p "$work/home" "$work/secrets"
# The service's own list server among the person's sites: never blocked.
printf '# Steward blocklist\nmy-own.test\ngithubusercontent.com\n' >"$work/home/blocklist.md"
printf 'steward pw' >"$work/secrets/pw"
chmod 700 "$work/secrets"
chmod 600 "$work/secrets/pw"
chown -R "$person" "$work/home" "$work/secrets"
as_admin() { env -i PKEXEC_UID=$person PATH=/usr/bin:/bin "$admin" "$@"; }
nothing_installed() {
  [ ! -e /etc/systemd/system/steward-watchdog.service ] && [ ! -e "$state/partner.hash" ] &&
    [ ! -e "$state/steward-engine-tool" ]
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
printf '\ntouch %s\n' "$work/ran" >>"$work/tampered/steward-engine-tool"
install_args=(--delay 0 --categories adult --password-file "$work/secrets/pw"
  --additions "$work/home/blocklist.md")

note "an engine changed after signing is refused before any copy"
if as_admin install --engine "$work/tampered" "${install_args[@]}" 2>"$work/install.err"; then
  fail "the changed engine was installed"
fi
grep -q "steward-engine-tool was changed after the engine was signed" "$work/install.err" ||
  fail "the refusal doesn't say why: $(cat "$work/install.err")"
nothing_installed || fail "the changed engine left something installed"

note "a root file named as the additions is read by nobody"
printf 'root:!stand-in-secret-hash:19000:0:99999:7:::\n' >/etc/shadow
if as_admin install --engine "$work/engine" --delay 0 --categories adult \
  --password-file "$work/secrets/pw" --additions /etc/shadow 2>"$work/install.err"; then
  fail "the helper took /etc/shadow as the additions"
fi
if env -u STEWARD_ROOT PKEXEC_UID=$person /bin/bash "$engine/install.sh" \
  --password-file "$work/secrets/pw" --delay 0 --categories adult --additions /etc/shadow \
  >/dev/null 2>"$work/install.err"; then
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
# The watchdog is the helper program itself, with no shell between.
[ "$(readlink "/proc/$watchdog/exe")" = "$state/steward-engine-tool" ] ||
  fail "the watchdog runs $(readlink "/proc/$watchdog/exe"), not the helper program"
[ "$(tr '\0' ' ' <"/proc/$watchdog/cmdline")" = "$state/steward-engine-tool --root / watch --every 5 " ] ||
  fail "the watchdog's command line: $(tr '\0' ' ' <"/proc/$watchdog/cmdline")"

[ -e /etc/systemd/system/steward-blockpage.service ] || fail "no block page unit"
[ ! -e "$state/ca/steward-ca.key" ] || fail "the authority's key lies beside its certificate"
signer_checks
older_engine_checks
for f in "${policy_files[@]}"; do [ -s "$f" ] || fail "no policy file $f"; done
$PY - <<'PYEOF' || fail "Firefox's policies weren't merged: $(cat /etc/firefox/policies/policies.json)"
import json
p = json.load(open("/etc/firefox/policies/policies.json"))["policies"]
assert p["DisableTelemetry"] is True
assert p["DNSOverHTTPS"] == {"Enabled": False, "Locked": True}
assert p["Certificates"]["Install"] == ["/var/lib/steward/ca/steward-ca.crt"]
PYEOF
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
wait_for gone "$watchdog" || fail "the watchdog didn't stop"

# ---- names through the system's own resolver path ----------------------------
note "resolving"
blocked=$(resolve adult-site.example)
[ "$blocked" = 127.0.0.1 ] || [ "$blocked" = 0.0.0.0 ] || fail "a blocked site resolved to '$blocked'"
[ "$(resolve allowed.test)" = 192.0.2.77 ] || fail "an allowed site didn't reach the upstream"
from_hosts my-own.test || fail "the user's own site isn't in the hosts block"

note "aliases: an allowed name whose answer is an alias of a listed one"
seen=$(dig @192.0.2.53 +time=2 +tries=1 +short adult-alias.test A | tr '\n' ' ')
[ "$seen" = "www.adult-site.example. 192.0.2.66 " ] || fail "the upstream doesn't answer the alias: $seen"
seen=$(dig @127.0.0.1 +time=2 +tries=1 +short adult-alias.test A | tr '\n' ' ')
[ "$seen" = "127.0.0.1 " ] || fail "an alias of a listed name was answered '$seen'"
[ "$(resolve adult-alias.test)" = 127.0.0.1 ] || fail "an alias of a listed name resolved to the site"
seen=$(dig @127.0.0.1 +time=2 +tries=1 +short site-alias.test A | tr '\n' ' ')
[ "$seen" = "cdn-real.test. 192.0.2.78 " ] || fail "an alias of an allowed name was answered '$seen'"
[ "$(resolve site-alias.test)" = 192.0.2.78 ] || fail "an alias of an allowed name didn't resolve"
! grep -q githubusercontent /etc/hosts || fail "the list server's name is in the hosts block"
! grep -qx githubusercontent.com "$state/master-blocklist.txt" || fail "the list server's name is blocked"

note "the block page"
page_over http://adult-site.example/any/path || fail "no block page over HTTP"
page_over https://adult-site.example/ || fail "no block page over HTTPS with the system's trust"
curl -s --max-time 10 https://adult-site.example/ | grep -qF 'adult-site.example' ||
  fail "the page doesn't name the site"
# Only the name asked for is signed.
names=$(openssl s_client -connect 127.0.0.1:443 -servername adult-site.example </dev/null 2>/dev/null |
  openssl x509 -noout -ext subjectAltName 2>/dev/null | tail -1 | tr -d ' ')
[ "$names" = DNS:adult-site.example ] || fail "the leaf names '$names'"
# Encrypted-DNS servers looked up by name reach the page too.
[ "$(resolve dns.google)" = 127.0.0.1 ] || fail "dns.google isn't sent to the block page"

# ---- real browsers, with encrypted DNS switched on by the person -------------
# The browsers from Debian's packages, headless, each with a fresh profile
# whose own settings send every name to a DoH server of the test's: it
# answers the blocked site with a real address, where a "real" site waits.
# With the policies in force both browsers show the block page anyway; with
# a policy taken away the same profile reaches the real site, so the way
# around was real.
note "browsers"
b=$work/browsers
mkdir -p "$b/site" "$b/real"
# A certificate authority of the person's own, which their browsers trust
# for the DoH server and the real site.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=Test person's CA" -keyout "$b/ca.key" -out "$b/ca.crt" 2>/dev/null
leaf() { # leaf NAME SUBJECT_ALT_NAME
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$1" \
    -keyout "$b/$1.key" -out "$b/$1.csr" 2>/dev/null
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=critical,CA:FALSE\n' \
    "$2" >"$b/$1.ext"
  openssl x509 -req -in "$b/$1.csr" -CA "$b/ca.crt" -CAkey "$b/ca.key" -CAcreateserial -days 2 \
    -extfile "$b/$1.ext" -out "$b/$1.crt" 2>/dev/null
}
leaf doh IP:127.0.0.2
leaf real DNS:adult-site.example
ip addr add 192.0.2.77/32 dev steward0
ip addr add 192.0.2.66/32 dev steward0
printf '<!doctype html><title>Allowed site</title><p>Reached through the upstream.</p>\n' \
  >"$b/site/index.html"
printf '<!doctype html><title>The real site</title><p>Reached around the filter.</p>\n' \
  >"$b/real/index.html"
"$PY" -m http.server --bind 192.0.2.77 80 --directory "$b/site" >"$b/site.log" 2>&1 &
pids+=($!)
"$PY" "$(dirname "$0")/browser-peers.py" real-site 192.0.2.66 "$b/real" "$b/real.crt" \
  "$b/real.key" >"$b/real.log" 2>&1 &
pids+=($!)
{
  printf 'server:\n  interface: 127.0.0.2@8443\n  https-port: 8443\n'
  printf '  tls-service-key: "%s"\n  tls-service-pem: "%s"\n' "$b/doh.key" "$b/doh.crt"
  printf '  do-daemonize: no\n  use-syslog: no\n  logfile: ""\n  username: ""\n  chroot: ""\n'
  printf '  directory: "%s"\n  pidfile: ""\n  do-ip6: no\n  module-config: "iterator"\n' "$b"
  printf '  access-control: 127.0.0.0/8 allow\n'
  printf '  local-zone: "adult-site.example." redirect\n'
  printf '  local-data: "adult-site.example. 60 IN A 192.0.2.66"\n'
  printf 'forward-zone:\n  name: "."\n  forward-addr: 192.0.2.53\n'
} >"$b/unbound.conf"
unbound -c "$b/unbound.conf" >"$b/unbound.log" 2>&1 &
pids+=($!)
doh() { kdig @127.0.0.2 -p 8443 +https +tls-ca="$b/ca.crt" +short "$1" A 2>/dev/null; }
doh_answers() { [ "$(doh adult-site.example)" = 192.0.2.66 ]; }
wait_for doh_answers || true
[ "$(doh adult-site.example)" = 192.0.2.66 ] || fail "the DoH server doesn't answer: $(cat "$b/unbound.log")"

# Chromium: its secure-DNS setting lives in the profile's "Local State".
chromium_home=$b/chromium/home
chromium_data=$b/chromium/data
mkdir -p "$chromium_home/.pki/nssdb" "$chromium_data"
certutil -N -d "sql:$chromium_home/.pki/nssdb" --empty-password
certutil -A -d "sql:$chromium_home/.pki/nssdb" -n "person's CA" -t "C,," -i "$b/ca.crt"
printf '{"dns_over_https":{"mode":"secure","templates":"https://127.0.0.2:8443/dns-query{?dns}"}}\n' \
  >"$chromium_data/Local State"
chromium_dom() { # chromium_dom URL [SCREENSHOT]
  local shot=()
  [ -z "${2:-}" ] || shot=("--screenshot=$2" "--window-size=1280,800" --hide-scrollbars)
  HOME=$chromium_home timeout 90 chromium --headless --no-sandbox --disable-gpu --no-first-run \
    --user-data-dir="$chromium_data" "${shot[@]}" --dump-dom "$1" 2>>"$b/chromium.log" || true
}
# Firefox: a fresh profile each run with encrypted DNS in MODE, read through
# its remote protocol (a line per address: the title, a tab, the text).
firefox_read() { # firefox_read MODE URL...
  local mode=$1 profile fx
  shift
  profile=$(mktemp -d "$b/firefox.XXXXXX")
  certutil -N -d "sql:$profile" --empty-password
  certutil -A -d "sql:$profile" -n "person's CA" -t "C,," -i "$b/ca.crt"
  "$PY" "$(dirname "$0")/browser-peers.py" firefox-prefs "$mode" >"$profile/user.js"
  HOME=$profile timeout 120 firefox-esr --headless --no-remote --profile "$profile" --marionette \
    >>"$b/firefox.log" 2>&1 &
  fx=$!
  timeout 100 "$PY" "$(dirname "$0")/browser-peers.py" firefox-read 2828 "$@" || true
  kill "$fx" 2>/dev/null || true
  wait "$fx" 2>/dev/null || true
}
shows_page() { grep -q "^Blocked by Steward	.*adult-site\.example" <<<"$1"; }

dom=$(chromium_dom https://adult-site.example/ "$b/blockpage.png")
grep -qF "$page_title" <<<"$dom" || fail "Chromium didn't show the block page: $(head -c 400 <<<"$dom")"
grep -qF 'adult-site.example' <<<"$dom" || fail "Chromium's page doesn't name the site"
[ -z "${STEWARD_BLOCKPAGE_SHOT:-}" ] || cp "$b/blockpage.png" "$STEWARD_BLOCKPAGE_SHOT"
chromium_dom http://allowed.test/ | grep '<title>Allowed site</title>' >/dev/null ||
  fail "Chromium didn't reach the allowed site"
for mode in 2 3; do
  seen=$(firefox_read "$mode" https://adult-site.example/ http://allowed.test/)
  shows_page "$(sed -n 1p <<<"$seen")" ||
    fail "Firefox (encrypted DNS mode $mode) didn't show the block page: $seen"
  sed -n 2p <<<"$seen" | grep -q '^Allowed site	' ||
    fail "Firefox (encrypted DNS mode $mode) didn't reach the allowed site: $seen"
done

note "without the policies, the same settings go around the filter"
rm /etc/chromium/policies/managed/steward.json
chromium_dom https://adult-site.example/ | grep '<title>The real site</title>' >/dev/null ||
  fail "Chromium's own setting didn't reach the real site without the policy"
tick
[ -s /etc/chromium/policies/managed/steward.json ] || fail "Chromium's policy wasn't put back"
[ "$(events_logged browser-policy-tamper)" = 1 ] || fail "Chromium's policy wasn't reported once"
cp "$work/firefox-policies.before" /etc/firefox/policies/policies.json
seen=$(firefox_read 3 https://adult-site.example/)
grep -q '^The real site	' <<<"$seen" || fail "Firefox's own setting didn't reach the real site: $seen"
tick
[ "$(events_logged browser-policy-tamper)" = 2 ] || fail "Firefox's policy wasn't reported once"
seen=$(firefox_read 3 https://adult-site.example/)
shows_page "$seen" || fail "Firefox didn't show the block page once its policy was back: $seen"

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
wait_for refused health || true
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

note "stopping the block page"
kill "$(cat "$state/steward-blockpage.pid")"
wait_for refused page_over http://127.0.0.1/ || true
! page_over http://127.0.0.1/ || fail "the block page didn't stop"
tick
page_over https://adult-site.example/ || fail "the block page wasn't started again"
[ "$(events_logged blockpage-tamper)" = 1 ] || fail "the stopped block page wasn't reported once"

note "removing the block page's unit"
rm /etc/systemd/system/steward-blockpage.service
tick
cmp -s /etc/systemd/system/steward-blockpage.service "$state/units/steward-blockpage.service" ||
  fail "the block page's unit wasn't put back"
[ "$(events_logged service-tamper)" = 1 ] || fail "the removed unit wasn't reported once"

note "removing and changing the browsers' policies"
reported=$(events_logged browser-policy-tamper)
for f in "${policy_files[@]}"; do
  if [ "$f" = /etc/firefox/policies/policies.json ]; then
    # Changed rather than removed: encrypted DNS switched back on.
    sed -i 's/"Enabled": false/"Enabled": true/' "$f"
  else
    rm "$f"
  fi
  tick
  [ -s "$f" ] || fail "$f wasn't put back"
  reported=$((reported + 1))
  [ "$(events_logged browser-policy-tamper)" = $reported ] || fail "$f wasn't reported once"
done
grep -q '"DisableTelemetry": true' /etc/firefox/policies/policies.json ||
  fail "putting Firefox's policies back lost the machine's own"

note "a quiet round reports nothing"
tick
for key in dns-tamper hosts-tamper dns-filter-tamper ca-untrust; do
  [ "$(events_logged $key)" = 1 ] || fail "$key was reported again without a change"
done
[ "$(resolve adult-site.example)" != 192.0.2.66 ] || fail "the blocked site reaches the upstream"

note "the circle's events"
"$state/steward-engine-tool" --root / relay-flush >/dev/null 2>&1 || true
seen=$(py event-keys "$keys" steward "$state/relay.device")
for key in dns-tamper hosts-tamper dns-filter-tamper ca-untrust blockpage-tamper service-tamper \
  browser-policy-tamper; do
  grep -qx "$key" <<<"$seen" || fail "$key isn't a circle event: $seen"
done

# ---- the service's own servers, looked up past the hosts file and the filter -
note "the relay and the list refresher ask the kept DNS servers"
cp /etc/hosts "$work/hosts.saved"
printf '127.0.0.1 relay.circle.test\n127.0.0.1 lists.test\n' >>/etc/hosts
cp "$state/relay.conf" "$work/relay.conf.saved"
"$PY" -c 'import json, sys
d = json.load(open(sys.argv[1])); d["backend_url"] = "https://relay.circle.test"
open(sys.argv[1], "w").write(json.dumps(d))' "$state/relay.conf"
config=$("$state/steward-engine-tool" --root / relay-curl-config)
# An alias, followed to its address.
grep -qx 'resolve = "relay.circle.test:443:192.0.2.80"' <<<"$config" || fail "the relay's settings: $config"
connection_catcher 192.0.2.80 "$work/backend.connections"
"$state/steward-engine-tool" --root / relay-send test "looked up past the hosts file" >/dev/null 2>&1 || true
[ -s "$work/backend.connections" ] || fail "the relay didn't reach the backend's own address"
cp "$work/relay.conf.saved" "$state/relay.conf"

cp "$state/lists/sources.conf" "$work/sources.conf.saved"
printf 'gambling https://lists.test/gambling.txt\n' >"$state/lists/sources.conf"
connection_catcher 192.0.2.81 "$work/lists.connections"
! "$state/steward-engine-tool" --root / lists-refresh 2>/dev/null || fail "a list came from nowhere"
[ -s "$work/lists.connections" ] || fail "the refresher didn't reach the list server's own address"
cp "$work/sources.conf.saved" "$state/lists/sources.conf"
cat "$work/hosts.saved" >/etc/hosts # in place: it is a bind mount

# ---- a pause the steward approves ------------------------------------------
note "a pause lifts the hosts block until it ends"
request=$(tr a-f A-F </proc/sys/kernel/random/uuid)
(umask 077 && printf 'action=request-pause\nreason=a trip\n' >"$state/inbox/$request")
tick
"$state/steward-engine-tool" --root / approve 1 >/dev/null || fail "the pause wasn't approved"
! from_hosts my-own.test || fail "the user's own site is still in the hosts file during the pause"
tick
! from_hosts my-own.test || fail "a round during the pause put the hosts block back"
request=$(tr a-f A-F </proc/sys/kernel/random/uuid)
(umask 077 && printf 'action=resume\n' >"$state/inbox/$request")
tick
from_hosts my-own.test || fail "the hosts block isn't back once the pause was called off"
[ "$(events_logged hosts-tamper)" = 1 ] || fail "the pause counted as tampering with the hosts file"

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

merge_stamp_checks

# ---- the person's network rules: DNS only through the filter ----------------
# The person's own programs reach DNS only at the filter on loopback and no
# public encrypted-DNS server (dns.google answers 192.0.2.88 upstream, where
# a DoH and DoT server of the test's waits); root keeps its own way to the
# upstream. Whatever a private namespace of the person's hides, the rules
# hold, and the hiding mount is told once.
as_person() { setpriv --reuid="$person" --regid="$person" --clear-groups "$@"; }
# A DoH (443) and DoT (853) server on dns.google's address, for the person's
# CA: it answers the blocked site with the real site's address.
encrypted_dns_server() {
  leaf doh2 IP:192.0.2.88
  ip addr add 192.0.2.88/32 dev steward0
  {
    printf 'server:\n  interface: 192.0.2.88@443\n  interface: 192.0.2.88@853\n'
    printf '  https-port: 443\n  tls-port: 853\n'
    printf '  tls-service-key: "%s"\n  tls-service-pem: "%s"\n' "$b/doh2.key" "$b/doh2.crt"
    printf '  do-daemonize: no\n  use-syslog: no\n  logfile: ""\n  username: ""\n  chroot: ""\n'
    printf '  directory: "%s"\n  pidfile: ""\n  do-ip6: no\n  module-config: "iterator"\n' "$b"
    printf '  access-control: 0.0.0.0/0 allow\n'
    printf '  local-zone: "adult-site.example." redirect\n'
    printf '  local-data: "adult-site.example. 60 IN A 192.0.2.66"\n'
    printf 'forward-zone:\n  name: "."\n  forward-addr: 192.0.2.53\n'
  } >"$b/unbound2.conf"
  unbound -c "$b/unbound2.conf" >"$b/unbound2.log" 2>&1 &
  pids+=($!)
  dot_answers() {
    [ "$(kdig @192.0.2.88 +tls +tls-ca="$b/ca.crt" +short adult-site.example A 2>/dev/null)" = 192.0.2.66 ]
  }
  wait_for dot_answers && return 0
  fail "the encrypted-DNS server doesn't answer: $(cat "$b/unbound2.log")"
}
# The person's browsers: a home of their own trusting their CA.
pb=$work/person-browsers
person_home() { # person_home DIR
  mkdir -p "$1/.pki/nssdb"
  certutil -N -d "sql:$1/.pki/nssdb" --empty-password
  certutil -A -d "sql:$1/.pki/nssdb" -n "person's CA" -t "C,," -i "$b/ca.crt"
  chown -R "$person:$person" "$1"
}
# Chromium, its secure DNS through dns.google's address, with its policy
# folder emptied in a namespace of WHO's own: as_person, or root.
hidden_chromium() { # hidden_chromium WHO URL
  local who=$1 home
  home=$(mktemp -d "$pb/chromium.XXXXXX")
  person_home "$home"
  mkdir -p "$home/data"
  printf '{"dns_over_https":{"mode":"secure","templates":"https://192.0.2.88/dns-query{?dns}"}}\n' \
    >"$home/data/Local State"
  chown -R "$person:$person" "$home"
  local run=(as_person unshare -Urm)
  [ "$who" = person ] || run=(unshare -m)
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  "${run[@]}" sh -c 'mount -t tmpfs tmpfs /etc/chromium/policies/managed || exit
    HOME=$1 timeout 90 chromium --headless --no-sandbox --disable-gpu --no-first-run \
      --user-data-dir="$1/data" --timeout=20000 --dump-dom "$2"
    [ ! -d "$1/data/Default" ] || echo "chromium ran"' sh "$home" "$2" 2>>"$pb/chromium.log" || true
}
# The person's Firefox in mode 3 through dns.google's address; with "hide"
# its policy folder emptied in a namespace of theirs, with "unlock" the
# policies in force and the locked setting unlocked through the remote
# protocol's system access. Lines as firefox_read gives them.
person_firefox() { # person_firefox hide|unlock URL...
  local how=$1 profile fx
  shift
  profile=$(mktemp -d "$pb/firefox.XXXXXX")
  certutil -N -d "sql:$profile" --empty-password
  certutil -A -d "sql:$profile" -n "person's CA" -t "C,," -i "$b/ca.crt"
  "$PY" "$(dirname "$0")/browser-peers.py" firefox-prefs 3 https://192.0.2.88/dns-query \
    >"$profile/user.js"
  chown -R "$person:$person" "$profile"
  if [ "$how" = hide ]; then
    # shellcheck disable=SC2016 # the inner shell expands its own arguments
    setpriv --reuid="$person" --regid="$person" --clear-groups unshare -Urm \
      sh -c 'mount -t tmpfs tmpfs /etc/firefox/policies &&
      HOME=$1 exec timeout 120 firefox-esr --headless --no-remote --profile "$1" --marionette' \
      sh "$profile" >>"$pb/firefox.log" 2>&1 &
    fx=$!
    timeout 100 "$PY" "$(dirname "$0")/browser-peers.py" firefox-read 2828 "$@" || true
  else
    HOME=$profile setpriv --reuid="$person" --regid="$person" --clear-groups \
      timeout 120 firefox-esr --headless --no-remote --profile "$profile" \
      --marionette --remote-allow-system-access >>"$pb/firefox.log" 2>&1 &
    fx=$!
    timeout 100 "$PY" "$(dirname "$0")/browser-peers.py" firefox-unlock-read 2828 \
      https://192.0.2.88/dns-query "$@" || true
  fi
  kill "$fx" 2>/dev/null || true
  wait "$fx" 2>/dev/null || true
}
real_site_seen() { grep -q 'The real site' <<<"$1"; }

# One watchdog round with the unit's capabilities, timed: its exit status,
# seconds and the most memory it held (KiB).
timed_tick() {
  "$PY" - "$(watchdog_caps)" "$state/steward-engine-tool" <<'EOF'
import resource, subprocess, sys, time
began = time.monotonic()
status = subprocess.run(["setpriv", "--bounding-set", sys.argv[1], "--inh-caps", "-all",
                         "--no-new-privs", sys.argv[2], "--root", "/", "tick"]).returncode
took = time.monotonic() - began
print("%d %.2f %d" % (status, took, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
EOF
}
# A namespace of the person's own set up by the shell commands SCRIPT ($1
# in them is the person's folder) and left open; sets $holder.
person_namespace() {
  rm -f "$pb/ready"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  setpriv --reuid="$person" --regid="$person" --clear-groups unshare -Urm \
    sh -c "$1"' && : >"$1/ready" && exec sleep 600' sh "$pb" &
  holder=$!
  pids+=("$holder")
  for _ in $(seq 1200); do [ -e "$pb/ready" ] && break; sleep 0.1; done
  [ -e "$pb/ready" ] || fail "the person's namespace didn't start"
}
# One round with WHAT in the way: its time and memory printed, the memory
# bounded (the time depends on the machine, so it is only printed).
# A sanitizer's build keeps freed memory aside and maps shadow memory of its
# own, so there its figure is printed and not bounded. (grep reads all of
# ldd's lines: with -q it would stop at the first match, and ldd, cut off,
# would fail the pipeline.)
costly_round() {
  local status took rss
  read -r status took rss < <(timed_tick)
  [ "$status" = 0 ] || fail "a watchdog round failed"
  note "$1: the round took $took s and held at most $rss KiB"
  if ! ldd "$state/steward-engine-tool" | grep -E 'lib[at]san' >/dev/null; then
    [ "$rss" -lt 102400 ] || fail "a round with $1 held $rss KiB"
  fi
}
padded_mount_tables() {
  local reported size
  note "a policy folder hidden behind a padded mount table is told once"
  # 1,500 mounts stacked on a path of nearly 4 KiB, then one over Firefox's
  # policies: a table of some 6 MiB with that mount at its end.
  reported=$(events_logged browser-policy-tamper)
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  person_namespace 'long=$1/pad i=0
    while [ $i -lt 19 ]; do long=$long/$(printf "%0200d" 0); i=$((i + 1)); done
    mkdir -p "$long" && i=0 &&
    while [ $i -lt 1500 ]; do mount -t tmpfs pad "$long" || exit; i=$((i + 1)); done &&
    mount -t tmpfs tmpfs /etc/firefox/policies'
  size=$(wc -c <"/proc/$holder/mountinfo")
  [ "$size" -gt $((4 * 1024 * 1024)) ] || fail "the padded table is only $size bytes"
  costly_round "a table of $size bytes"
  [ "$(events_logged browser-policy-tamper)" = $((reported + 1)) ] ||
    fail "the policy folder behind the padding wasn't told once: $(tail -3 "$state/messages.log")"
  note "told: $(grep '"event":"browser-policy-tamper"' "$state/messages.log" | tail -1)"
  costly_round "the same table again"
  [ "$(events_logged browser-policy-tamper)" = $((reported + 1)) ] ||
    fail "the padded namespace was told again"
  kill "$holder"
  wait "$holder" 2>/dev/null || true

  note "a namespace with more mounts over a policy folder than a round keeps is told once"
  reported=$(events_logged browser-policy-tamper)
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  person_namespace 'i=0
    while [ $i -lt 2000 ]; do mount -t tmpfs pad /etc/chromium/policies/managed || exit; i=$((i + 1)); done'
  costly_round "2,000 mounts over a policy folder"
  [ "$(events_logged browser-policy-tamper)" = $((reported + 1)) ] ||
    fail "the namespace too large to keep wasn't told once: $(tail -3 "$state/messages.log")"
  grep '"event":"browser-policy-tamper"' "$state/messages.log" | tail -1 |
    grep -q "was too large to keep" || fail "the message doesn't say why"
  note "$(grep 'Mount watch:' "$state/service.log" | tail -1)"
  costly_round "the same namespace again"
  [ "$(events_logged browser-policy-tamper)" = $((reported + 1)) ] ||
    fail "the namespace too large to keep was told again"
  kill "$holder"
  wait "$holder" 2>/dev/null || true
}
# Thousands of the person's plain processes, all in the machine's own
# namespace: the round reads that namespace's table once, tells nothing and
# leaves nothing for the next round, whatever the machine's speed.
many_plain_processes() {
  local told logged count
  note "3,000 of the person's plain processes"
  told=$(wc -l <"$state/messages.log")
  logged=$(grep -c 'Mount watch:' "$state/service.log" || true)
  rm -f "$pb/ready"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  # setpriv itself in the background, so $! is the processes' parent.
  setpriv --reuid="$person" --regid="$person" --clear-groups \
    sh -c 'i=0; while [ $i -lt 3000 ]; do sleep 600 & i=$((i + 1)); done
    : >"$1/ready"; wait' sh "$pb" &
  holder=$!
  pids+=("$holder")
  for _ in $(seq 1200); do [ -e "$pb/ready" ] && break; sleep 0.1; done
  [ -e "$pb/ready" ] || fail "the person's processes didn't start"
  count=$(pgrep -c -P "$holder" -x sleep || true)
  [ "$count" -ge 3000 ] || fail "only $count of the person's processes run"
  costly_round "3,000 of the person's processes"
  [ "$(wc -l <"$state/messages.log")" = "$told" ] ||
    fail "plain processes were told: $(tail -3 "$state/messages.log")"
  [ "$(grep -c 'Mount watch:' "$state/service.log" || true)" = "$logged" ] ||
    fail "the round didn't read them all: $(grep 'Mount watch:' "$state/service.log" | tail -1)"
  ! grep -q "^next	" "$state/.mounts-reported" 2>/dev/null ||
    fail "namespaces were left for the next round"
  pkill -P "$holder" -x sleep || true
  wait "$holder" 2>/dev/null || true
}

person_network_rules() {
  note "the person's DNS goes only through the filter"
  nft list table inet steward >/dev/null ||
    fail "the person's network rules aren't in force: $(grep -i 'network rules' "$state/service.log")"
  grep -q "^dns.google	192.0.2.88$" "$state/encrypted-dns.addresses" ||
    fail "dns.google's address wasn't looked up: $(cat "$state/encrypted-dns.addresses")"
  encrypted_dns_server
  # The person reaches their own folder through the test's.
  chmod 711 "$work"
  mkdir -p "$pb"
  chown "$person:$person" "$pb"
  [ "$(dig @192.0.2.53 +time=2 +tries=1 +short adult-site.example A)" = 192.0.2.66 ] ||
    fail "root's dig at the upstream got no answer"
  [ "$(kdig @192.0.2.88 +tls +tls-ca="$b/ca.crt" +short adult-site.example A)" = 192.0.2.66 ] ||
    fail "root's DNS over TLS got no answer"
  local seen how
  for how in +notcp +tcp; do
    seen=$(as_person dig @192.0.2.53 +time=2 +tries=1 "$how" +short adult-site.example A 2>&1) &&
      fail "the person's dig ($how) at the upstream got an answer: $seen"
  done
  seen=$(as_person kdig @192.0.2.88 +tls +tls-ca="$b/ca.crt" +time=2 +retry=0 +short \
    adult-site.example A 2>&1) || true
  ! grep -q 192.0.2.66 <<<"$seen" || fail "the person's DNS over TLS got an answer: $seen"
  seen=$(as_person kdig @192.0.2.88 +https +tls-ca="$b/ca.crt" +time=2 +retry=0 +short \
    adult-site.example A 2>&1) || true
  ! grep -q 192.0.2.66 <<<"$seen" || fail "the person's DNS over HTTPS got an answer: $seen"
  [ "$(as_person dig @127.0.0.1 +time=2 +tries=1 +short allowed.test A)" = 192.0.2.77 ] ||
    fail "the person's dig at the filter got no answer"
  [ "$(as_person getent ahostsv4 allowed.test | awk 'NR == 1 { print $1 }')" = 192.0.2.77 ] ||
    fail "an allowed name doesn't resolve for the person"

  note "the person's own resolv.conf in a namespace of theirs"
  printf 'nameserver 192.0.2.53\n' >"$pb/resolv.conf"
  chown "$person:$person" "$pb/resolv.conf"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  seen=$(as_person unshare -Urm sh -c 'mount --bind "$1" /etc/resolv.conf && cat /etc/resolv.conf &&
    getent ahostsv4 adult-site.example; dig +time=2 +tries=1 +short adult-site.example A' \
    sh "$pb/resolv.conf" 2>&1) || true
  grep -q '^nameserver 192.0.2.53$' <<<"$seen" || fail "the namespace's resolv.conf wasn't theirs: $seen"
  ! grep -q 192.0.2.66 <<<"$seen" || fail "a listed name resolved through the person's resolv.conf: $seen"

  note "a hidden resolv.conf left open is told once"
  local reported holder
  reported=$(events_logged dns-tamper)
  rm -f "$pb/ready"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  # setpriv itself in the background, so $! is the namespace's process.
  setpriv --reuid="$person" --regid="$person" --clear-groups unshare -Urm \
    sh -c 'mount --bind "$1" /etc/resolv.conf && : >"$2" && exec sleep 600' \
    sh "$pb/resolv.conf" "$pb/ready" &
  holder=$!
  pids+=("$holder")
  wait_for test -e "$pb/ready" || true
  [ -e "$pb/ready" ] || fail "the person's namespace didn't start"
  unit_tick
  [ "$(events_logged dns-tamper)" = $((reported + 1)) ] || fail "the hidden resolv.conf wasn't told"
  unit_tick
  [ "$(events_logged dns-tamper)" = $((reported + 1)) ] || fail "the hidden resolv.conf was told again"
  kill "$holder"
  wait "$holder" 2>/dev/null || true

  padded_mount_tables
  many_plain_processes

  note "the person's browsers with their policies out of sight"
  # Root's Chromium goes around the filter that way: the way is real.
  seen=$(hidden_chromium root https://adult-site.example/)
  grep -q '^chromium ran$' <<<"$seen" || fail "root's Chromium didn't start: $(tail -5 "$pb/chromium.log")"
  real_site_seen "$seen" || fail "root's Chromium didn't reach the real site: $(head -c 400 <<<"$seen")"
  seen=$(hidden_chromium person https://adult-site.example/)
  grep -q '^chromium ran$' <<<"$seen" ||
    fail "the person's Chromium didn't start: $(tail -5 "$pb/chromium.log")"
  ! real_site_seen "$seen" || fail "the person's Chromium reached the real site"
  seen=$(person_firefox hide https://adult-site.example/)
  [ -n "$seen" ] || fail "the person's Firefox didn't start: $(tail -5 "$pb/firefox.log")"
  ! real_site_seen "$seen" || fail "the person's Firefox without policies reached the real site"
  seen=$(person_firefox unlock https://adult-site.example/)
  grep -q '^trr.mode	' <<<"$seen" || fail "the person's Firefox didn't start: $(tail -5 "$pb/firefox.log")"
  ! real_site_seen "$seen" || fail "the person's Firefox with encrypted DNS unlocked reached the real site: $seen"
  note "Firefox, its setting unlocked: $(head -1 <<<"$seen" | tr '\t' ' ')"

  note "the rules deleted or changed by root come back within one round"
  reported=$(events_logged dns-tamper)
  nft delete table inet steward
  tick
  nft list table inet steward >/dev/null || fail "the deleted rules didn't come back"
  [ "$(events_logged dns-tamper)" = $((reported + 1)) ] || fail "the deleted rules weren't told once"
  nft flush chain inet steward person
  as_person dig @192.0.2.53 +time=2 +tries=1 +short adult-site.example A >/dev/null ||
    fail "flushing the person's chain changed nothing"
  tick
  ! as_person dig @192.0.2.53 +time=2 +tries=1 +short adult-site.example A >/dev/null ||
    fail "the flushed rules didn't come back"
  [ "$(events_logged dns-tamper)" = $((reported + 2)) ] || fail "the changed rules weren't told once"
  tick
  [ "$(events_logged dns-tamper)" = $((reported + 2)) ] || fail "a quiet round told the rules again"
}
person_network_rules

# ---- the person's subordinate ids --------------------------------------------
# With the setuid newuidmap the person maps their subordinate ids into a user
# namespace, no password asked, and runs as one of them. A range given to
# them after the install is taken up by the next round, which applies the
# rules again without telling anything; as an id of it, the upstream answers
# nothing and a policy folder hidden in that namespace is told once.
subordinate_ids() {
  command -v newuidmap >/dev/null || fail "newuidmap isn't installed (scripts/bootstrap installs uidmap)"
  note "a subordinate range given to the person after the install"
  local reported seen holder
  touch /etc/subuid /etc/subgid
  usermod --add-subuids 300000-365535 --add-subgids 300000-365535 steward-person
  reported=$(events_logged dns-tamper)
  tick
  grep -qx 'uid 300000-365535' "$state/person.ids" ||
    fail "the round didn't keep the new range: $(cat "$state/person.ids")"
  nft list table inet steward | grep -q 'meta skuid { .*300000-365535.* } jump person' ||
    fail "the rules don't hold the new range: $(nft list chain inet steward output)"
  [ "$(events_logged dns-tamper)" = "$reported" ] || fail "applying the rules to the new range was told"
  tick
  [ "$(events_logged dns-tamper)" = "$reported" ] || fail "a quiet round told the rules"
  as_id() { # as_id COMMAND...: as the person, mapped to their new range, as its first id
    setpriv --reuid="$person" --regid="$person" --clear-groups unshare --map-users=300000,0,65536 \
      --map-groups=300000,0,65536 --setuid 0 --setgid 0 "$@"
  }
  [ "$(as_id sh -c 'cat /proc/self/uid_map' | awk '{ print $2 }')" = 300000 ] ||
    fail "the person couldn't map their range"

  note "the upstream answers a subordinate id nothing"
  for how in +notcp +tcp; do
    seen=$(as_id dig @192.0.2.53 +time=2 +tries=1 "$how" +short adult-site.example A 2>&1) &&
      fail "a subordinate id's dig ($how) at the upstream got an answer: $seen"
  done
  [ "$(as_id dig @127.0.0.1 +time=2 +tries=1 +short allowed.test A)" = 192.0.2.77 ] ||
    fail "a subordinate id's dig at the filter got no answer"

  note "a policy folder hidden in a subordinate id's namespace is told once"
  reported=$(events_logged browser-policy-tamper)
  mkdir -p "$pb/subordinate"
  chown 300000:300000 "$pb/subordinate"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  as_id -m sh -c 'mount -t tmpfs tmpfs /etc/firefox/policies && : >"$1" && exec sleep 600' \
    sh "$pb/subordinate/ready" &
  holder=$!
  pids+=("$holder")
  wait_for test -e "$pb/subordinate/ready" || fail "the subordinate id's namespace didn't start"
  tick
  [ "$(events_logged browser-policy-tamper)" = $((reported + 1)) ] ||
    fail "the policy folder hidden by a subordinate id wasn't told: $(tail -3 "$state/messages.log")"
  tick
  [ "$(events_logged browser-policy-tamper)" = $((reported + 1)) ] ||
    fail "the policy folder hidden by a subordinate id was told again"
  kill "$holder"
  wait "$holder" 2>/dev/null || true
}
subordinate_ids

# ---- an approved removal -----------------------------------------------------
note "removal"
request=$(tr a-f A-F </proc/sys/kernel/random/uuid)
(umask 077 && printf 'action=request-remove\nreason=done\n' >"$state/inbox/$request")
tick
"$state/steward-engine-tool" --root / approve 2>"$work/approve.err" ||
  fail "the approval failed: $(cat "$work/approve.err")"
[ ! -s "$work/approve.err" ] || fail "the removal left something behind: $(cat "$work/approve.err")"
cmp -s /etc/resolv.conf "$work/resolv.conf.before" || fail "resolv.conf isn't as it was: $(cat /etc/resolv.conf)"
cmp -s /etc/hosts "$work/hosts.before" || fail "the hosts file isn't as it was: $(od -c /etc/hosts | tail -3)"
[ ! -e /etc/systemd/system/steward-dns.service ] || fail "the DNS filter's unit is still there"
[ ! -e /etc/systemd/system/steward-watchdog.service ] || fail "the watchdog's unit is still there"
[ ! -e /usr/local/share/ca-certificates/steward-ca.crt ] || fail "the certificate is still in the trust store"
! tr -d '\n' </etc/ssl/certs/ca-certificates.crt | grep -qF "$body" || fail "the certificate is still trusted"
! health || fail "steward-dns still runs"
[ ! -e /etc/systemd/system/steward-blockpage.service ] || fail "the block page's unit is still there"
! page_over http://127.0.0.1/ || fail "the block page still answers"
[ ! -e "$state/blockpage" ] || fail "the authority's key is still there"
! getent passwd steward-blockpage >/dev/null || fail "the block page's user is still there"
! getent passwd steward-signer >/dev/null || fail "the signer's user is still there"
[ ! -e "$state/authority" ] || fail "the authority's key folder is still there"
[ ! -e "$state/signer" ] || fail "the signer's socket folder is still there"
for f in "${policy_files[@]}"; do
  [ "$f" = /etc/firefox/policies/policies.json ] || [ ! -e "$f" ] || fail "$f is still there"
done
for d in /etc/chromium /etc/chromium-browser /etc/opt /etc/brave; do
  [ ! -e "$d" ] || fail "$d, made for the policies, is still there"
done
$PY -c 'import json,sys; sys.exit(json.load(open("/etc/firefox/policies/policies.json")) != {"policies": {"DisableTelemetry": True}})' ||
  fail "Firefox's policies aren't as they were: $(cat /etc/firefox/policies/policies.json)"
# shellcheck disable=SC2012 # names for a failure message, not parsed
left=$(ls -A "$state" | tr '\n' ' ')
[ "$left" = ".lock messages.log removal.state " ] || fail "the state folder still holds: $left"
[ "$(resolve allowed.test)" = 192.0.2.77 ] || fail "names don't resolve after the removal"
[ "$(resolve adult-site.example)" = 192.0.2.66 ] || fail "the blocked site is still blocked after the removal"

# The person's network rules went with the removal.
! nft list table inet steward >/dev/null 2>&1 || fail "the person's network rules are still in force"
[ "$(as_person dig @192.0.2.53 +time=2 +tries=1 +short adult-site.example A)" = 192.0.2.66 ] ||
  fail "the person's DNS is still held after the removal"

# ---- machines whose resolver is a local one on loopback -------------------------
install_again() {
  as_admin install --engine "$work/engine" "${install_args[@]}" >"$work/install.out" \
    2>"$work/install.err"
}

note "a resolver the filter must not use: the install says so and leaves DNS alone"
local_resolver 127.0.0.54 # systemd-resolved's address, where it would lead back to the filter
printf 'nameserver 127.0.0.54\n' >/etc/resolv.conf
cp /etc/resolv.conf "$work/resolv.conf.stub"
! install_again || fail "the install reported success though no allowed name resolves"
grep -q "didn't resolve through the DNS filter" "$work/install.err" ||
  fail "the install didn't say why: $(cat "$work/install.err")"
cmp -s /etc/resolv.conf "$work/resolv.conf.stub" || fail "resolv.conf changed: $(cat /etc/resolv.conf)"
[ ! -e /etc/systemd/system/steward-watchdog.service ] || fail "the machine is marked installed"
[ ! -e "$state/dns-original.txt" ] || fail "the failed install kept its record of the DNS servers"
! health || fail "steward-dns still runs"
[ "$(resolve allowed.test)" = 192.0.2.77 ] || fail "names don't resolve after the failed install"

note "a local resolver that goes away once the filter takes over: the install says so"
local_resolver 127.0.1.2
vanishing=${pids[-1]}
printf 'nameserver 127.0.1.2\n' >/etc/resolv.conf
cp /etc/resolv.conf "$work/resolv.conf.vanishing"
# As a network manager stops its own resolver when it no longer manages DNS.
(
  until grep -q '^nameserver 127.0.0.1$' /etc/resolv.conf; do sleep 0.05; done
  kill "$vanishing"
) &
pids+=($!)
! install_again || fail "the install reported success though no allowed name resolves"
grep -q "stopped resolving once the machine's DNS went through" "$work/install.err" ||
  fail "the install didn't say why: $(cat "$work/install.err")"
cmp -s /etc/resolv.conf "$work/resolv.conf.vanishing" || fail "resolv.conf wasn't put back: $(cat /etc/resolv.conf)"
[ ! -e /etc/systemd/system/steward-watchdog.service ] || fail "the machine is marked installed"
! health || fail "steward-dns still runs"

note "a network manager's dnsmasq on 127.0.1.1"
local_resolver 127.0.1.1
printf 'nameserver 127.0.1.1\n' >/etc/resolv.conf
install_again || fail "install.sh failed: $(cat "$work/install.err")"
grep -q '^nameserver 127.0.0.1$' /etc/resolv.conf || fail "resolv.conf doesn't point at the filter"
[ "$(resolve allowed.test)" = 192.0.2.77 ] || fail "an allowed name doesn't resolve through 127.0.1.1"
blocked=$(resolve adult-site.example)
[ "$blocked" = 127.0.0.1 ] || [ "$blocked" = 0.0.0.0 ] || fail "a blocked site resolved to '$blocked'"
# ---- SafeSearch and restricted video on the real services' names ----------------
# The machine's earlier DNS server, as recorded, is one of this test's own:
# it answers the filtered services' names with test addresses and the search
# engines' own names with others. The filter must answer the engines' names
# with the services' addresses, looked up through that server, and keep
# them once the server stops answering.
rewrite_maps() {
  local saved=$work/dns-original.saved resolver
  dig4() { dig @127.0.0.1 +time=1 +tries=2 +short "$1" A | tail -1; }
  dig6() { dig @127.0.0.1 +time=1 +tries=2 +short "$1" AAAA | tail -1; }
  note "SafeSearch and restricted video go to the filtered services"
  dnsmasq --keep-in-foreground --no-resolv --no-hosts --port=53 --listen-address=127.0.2.53 \
    --bind-interfaces --pid-file= --user=root --address=/allowed.test/192.0.2.77 \
    --address=/google.com/198.51.100.99 --address=/bing.com/198.51.100.99 \
    --address=/duckduckgo.com/198.51.100.99 --address=/youtube.com/198.51.100.99 \
    --address=/forcesafesearch.google.com/198.51.100.20 \
    --address=/forcesafesearch.google.com/2001:db8:5::20 \
    --address=/strict.bing.com/198.51.100.21 --address=/safe.duckduckgo.com/198.51.100.22 \
    --address=/restrictmoderate.youtube.com/198.51.100.23 >>"$work/dnsmasq.log" 2>&1 &
  resolver=$!
  pids+=("$resolver")
  maps_server_answers() {
    [ "$(dig @127.0.2.53 +time=1 +tries=1 +short strict.bing.com A)" = 198.51.100.21 ]
  }
  wait_for maps_server_answers || fail "the services' server doesn't answer"
  cp "$state/dns-original.txt" "$saved"
  printf 'steward0\t127.0.2.53\n' >"$state/dns-original.txt"

  as_admin safesearch on || fail "SafeSearch wasn't switched on"
  request=$(tr a-f A-F </proc/sys/kernel/random/uuid)
  (umask 077 && printf 'action=youtube-comments\nvalue=off\n' >"$state/inbox/$request")
  tick
  grep -qx on "$state/youtube-restricted.state" || fail "restricted video isn't on"
  # A list round's lookup.
  "$state/steward-engine-tool" --root / rewrite-maps-refresh || fail "the maps weren't refreshed"
  grep -q '^www.google.com 198.51.100.20 2001:db8:5::20 # forcesafesearch.google.com$' \
    "$state/safesearch-map.txt" || fail "the map: $(grep www.google.com "$state/safesearch-map.txt")"
  video_rewritten() { [ "$(dig4 www.youtube.com)" = 198.51.100.23 ]; }
  wait_for video_rewritten || true
  [ "$(dig4 www.google.com)" = 198.51.100.20 ] || fail "www.google.com: $(dig4 www.google.com)"
  [ "$(dig6 www.google.com)" = 2001:db8:5::20 ] || fail "www.google.com AAAA: $(dig6 www.google.com)"
  [ "$(dig4 www.google.fr)" = 198.51.100.20 ] || fail "www.google.fr: $(dig4 www.google.fr)"
  [ "$(dig4 www.bing.com)" = 198.51.100.21 ] || fail "www.bing.com: $(dig4 www.bing.com)"
  [ "$(dig4 duckduckgo.com)" = 198.51.100.22 ] || fail "duckduckgo.com: $(dig4 duckduckgo.com)"
  [ "$(dig4 www.youtube.com)" = 198.51.100.23 ] || fail "www.youtube.com: $(dig4 www.youtube.com)"
  # A name beside the rewrites is forwarded, to the server the filter takes
  # from dns-original.txt once its discovery (every ten seconds) has run.
  local beside=
  for _ in $(seq 250); do
    beside=$(dig4 mail.google.com)
    [ "$beside" != 198.51.100.20 ] || fail "a name beside the rewrites was rewritten"
    [ "$beside" = 198.51.100.99 ] && break
    sleep 0.1
  done
  [ "$beside" = 198.51.100.99 ] || fail "a name beside the rewrites: $beside"

  note "a failed lookup keeps the last good addresses"
  cp "$state/safesearch-map.txt" "$work/map.good"
  cp "$state/youtube-restrict.txt" "$work/video.good"
  kill "$resolver"
  wait "$resolver" 2>/dev/null || true
  "$state/steward-engine-tool" --root / rewrite-maps-refresh || fail "the failed lookup failed the round"
  cmp -s "$state/safesearch-map.txt" "$work/map.good" || fail "the map changed without an answer"
  cmp -s "$state/youtube-restrict.txt" "$work/video.good" || fail "the video map changed without an answer"
  grep -q 'their last good addresses stay' "$state/service.log" || fail "the failed lookup wasn't logged"
  [ "$(dig4 www.google.com)" = 198.51.100.20 ] || fail "www.google.com after the failure: $(dig4 www.google.com)"
  cp "$saved" "$state/dns-original.txt"
}

# ---- a machine without a default route ---------------------------------------
# Installed offline: no route, so no interface to record the servers under.
# The servers the machine used stay the filter's upstream; names outside the
# lists still resolve once the filter's discovery has run again (it looks
# every ten seconds), and keep resolving.
no_default_route() {
  note "without a default route names keep resolving after the install"
  request=$(tr a-f A-F </proc/sys/kernel/random/uuid)
  (umask 077 && printf 'action=request-remove\nreason=again\n' >"$state/inbox/$request")
  tick
  "$state/steward-engine-tool" --root / approve 2>"$work/approve.err" ||
    fail "the approval failed: $(cat "$work/approve.err")"
  # The settings of before the last installation, not those of a failed one.
  grep -qx 'nameserver 127.0.1.1' /etc/resolv.conf || fail "the removal put back: $(cat /etc/resolv.conf)"
  ip route del default dev steward0
  [ -z "$(ip route show default)" ] || fail "a default route is left"
  install_again || fail "install.sh failed without a default route: $(cat "$work/install.err")"
  grep -qx '(no default route)	127.0.1.1' "$state/dns-original.txt" ||
    fail "dns-original.txt: $(cat "$state/dns-original.txt")"
  local installed=$SECONDS
  # Every look over two of the filter's discovery rounds must get through.
  while [ $((SECONDS - installed)) -le 21 ]; do
    [ "$(dig @127.0.0.1 +time=2 +tries=1 +short allowed.test A)" = 192.0.2.77 ] ||
      fail "an allowed name stopped resolving $((SECONDS - installed)) s after the install: $(tail -5 "$state/steward-dns.log")"
    sleep 0.5
  done
  [ "$(resolve allowed.test)" = 192.0.2.77 ] || fail "the system's lookup doesn't get through"
  ip route add default dev steward0
}

rewrite_maps
no_default_route

# ---- a kernel without nftables ------------------------------------------------
# The install goes on without the person's network rules and says so once.
install_without_nftables() {
  note "a kernel without nftables"
  local request nft reported
  request=$(tr a-f A-F </proc/sys/kernel/random/uuid)
  (umask 077 && printf 'action=request-remove\nreason=again\n' >"$state/inbox/$request")
  tick
  "$state/steward-engine-tool" --root / approve 2>"$work/approve.err" ||
    fail "the approval failed: $(cat "$work/approve.err")"
  nft=$(command -v nft)
  printf '#!/bin/sh\necho "Error: Could not process rule: Operation not supported" >&2\nexit 1\n' \
    >"$work/nft-absent"
  chmod 755 "$work/nft-absent"
  mount --bind "$work/nft-absent" "$nft"
  printf 'nameserver 127.0.1.1\n' >/etc/resolv.conf
  install_again || fail "the install failed without nftables: $(cat "$work/install.err")"
  grep -qx 'network-rules=none' "$state/system.state" || fail "system.state: $(cat "$state/system.state")"
  [ "$(grep -c "The network rules (nftables) couldn't be applied" "$state/service.log")" = 1 ] ||
    fail "the missing rules weren't said once: $(cat "$state/service.log")"
  reported=$(events_logged dns-tamper)
  tick
  [ "$(events_logged dns-tamper)" = "$reported" ] || fail "the missing rules were told as tampering"
  [ "$(grep -c "The network rules (nftables) couldn't be applied" "$state/service.log")" = 1 ] ||
    fail "the missing rules were said again"
  umount "$nft"
  [ "$(resolve allowed.test)" = 192.0.2.77 ] || fail "names don't resolve without the rules"
}
install_without_nftables

note "passed"
