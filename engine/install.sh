#!/bin/bash
# Installs the protection service, or brings an installed one up to date.
#
# Install, with the steward's password typed at setup:
#   STEWARD_PARTNER_PW_FILE=F STEWARD_DELAY_HOURS=N STEWARD_CATEGORIES=a,b \
#   STEWARD_ADDITIONS_FILE=P install.sh
# Install waiting for the steward to set the password later:
#   STEWARD_REMOTE_PARTNER=1 STEWARD_DELAY_HOURS=N STEWARD_CATEGORIES=a,b \
#   STEWARD_ADDITIONS_FILE=P install.sh
# Update:
#   STEWARD_UPGRADE=1 STEWARD_ADDITIONS_FILE=P install.sh
#
# STEWARD_BACKEND_URL and STEWARD_BACKEND_KEY (both or neither, with either
# form) name the server the relay delivers to and its publishable key; an
# update without them keeps the server already set up.
#
# STEWARD_ROOT names the sandbox folder the system paths are taken under.
# The watchdog's unit file is written last: until it exists the machine counts
# as not installed, and a failed installation takes back what marks it so.
set -euo pipefail
umask 022

ENGINE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
UNITS_SUFFIX=/etc/systemd/system
WATCHDOG_INTERVAL=5
CATEGORIES_KNOWN=(adult gambling social fakenews)
SCRIPTS=(steward-lib.sh steward-adblock.sh steward-safesearch.sh steward-unlock.sh
  steward-notify.sh steward-remote.sh)
LISTS=(adult.txt gambling.txt social.txt fakenews.txt ads.txt exceptions.txt
  safesearch-map.txt youtube-restrict.txt encrypted-dns.txt)

fail() {
  printf '%s\n' "$*" >&2
  exit 1
}

# ---- where ---------------------------------------------------------------
# Unset (or "/"), the real system: then this runs as root and sets up the
# machine itself. Otherwise a sandbox folder with the same shape, where
# nothing outside it is touched and no service is started.
root=${STEWARD_ROOT:-}
[ "$root" != / ] || root=
if [ -n "$root" ]; then
  case $root in
    /*) ;;
    *) fail "STEWARD_ROOT must be an absolute path." ;;
  esac
  [ -d "$root" ] || fail "STEWARD_ROOT isn't a folder."
  root=$(cd "$root" && pwd -P)
  [ "$root" != / ] || root=
fi
live=0
[ -n "$root" ] || live=1
if [ $live = 1 ] && [ "$(id -u)" -ne 0 ]; then
  fail "Installing protection needs administrator rights."
fi

UNITS=$root$UNITS_SUFFIX
TOOL_SOURCE=$ENGINE/steward-engine-tool
FILTER_SOURCE=$ENGINE/steward-dns
PAGE_SOURCE=$ENGINE/steward-blockpage
SIGNER_SOURCE=$ENGINE/steward-signer
[ -x "$TOOL_SOURCE" ] || fail "The engine folder has no helper program (steward-engine-tool)."
# The state folder and every file in it, under the root, as the helper
# program names them: shell assignments it quotes itself. Those used here
# are declared here, so the checks of this script know them; the helper
# program's assignments set every one.
declare state_folder tool_file filter_program_file block_page_program_file signer_program_file \
  apps_program_file old_service_script_file lists_folder ca_folder units_folder inbox_folder \
  engine_version_file engine_mode_file filter_state_file additions_path_file delay_hours_file \
  categories_file system_record_file original_dns_file removal_file paused_until_file \
  partner_hash_file partner_pending_file heartbeat_file service_log_file list_sources_file \
  shipped_ad_list_file ad_list_file exception_list_file safesearch_map_file youtube_map_file \
  adblock_switch_file safesearch_switch_file youtube_switch_file dns_unit_file \
  watchdog_unit_file apps_unit_file network_unit_file block_page_unit_file signer_unit_file
state_paths=$("$TOOL_SOURCE" --root "$root" state-paths) ||
  fail "The engine folder's helper program doesn't name the state folder's files."
eval "$state_paths"
MARKER=$UNITS/${watchdog_unit_file##*/}
# A sandbox may go without the DNS filter; a real machine can't.
[ $live = 0 ] || [ -x "$FILTER_SOURCE" ] || fail "The engine folder has no DNS filter (steward-dns)."
[ $live = 0 ] || [ -x "$PAGE_SOURCE" ] || fail "The engine folder has no block page (steward-blockpage)."
[ $live = 0 ] || [ -x "$SIGNER_SOURCE" ] || fail "The engine folder has no signer for the block page (steward-signer)."
version=$(tr -d ' \t\r\n' <"$ENGINE/VERSION" 2>/dev/null || true)
[[ $version =~ ^[0-9]+$ ]] || fail "The engine folder's VERSION isn't a whole number."

if [ "$EUID" -eq 0 ]; then
  owner_uid=${PKEXEC_UID:-${SUDO_UID:-0}}
  [[ $owner_uid =~ ^[0-9]+$ ]] || fail "The installing user's id isn't a number."
else
  owner_uid=$EUID
fi

# ---- what ----------------------------------------------------------------
upgrade=0
[ "${STEWARD_UPGRADE:-}" = 1 ] && upgrade=1

additions=${STEWARD_ADDITIONS_FILE:-}
if [ -n "$additions" ]; then
  case $additions in
    /*) ;;
    *) fail "STEWARD_ADDITIONS_FILE must be an absolute path." ;;
  esac
  case $additions in
    *$'\n'*) fail "STEWARD_ADDITIONS_FILE must not hold a line break." ;;
  esac
fi

if [ $upgrade = 1 ]; then
  [ -e "$MARKER" ] || fail "Protection isn't installed, so there is nothing to update."
  # Never back to an older engine; the same one again may change the server.
  installed=$(tr -d ' \t\r\n' <"$engine_version_file" 2>/dev/null || true)
  if [[ $installed =~ ^[0-9]{1,15}$ ]] && [[ $version =~ ^[0-9]{1,15}$ ]] &&
    [ "$((10#$version))" -lt "$((10#$installed))" ]; then
    fail "Protection wasn't updated: this engine (version $version) is older than the one installed (version $installed)."
  fi
else
  [ ! -e "$MARKER" ] || fail "Protection is already installed on this machine."
  password_file=${STEWARD_PARTNER_PW_FILE:-}
  remote=0
  [ "${STEWARD_REMOTE_PARTNER:-}" = 1 ] && remote=1
  if [ -n "$password_file" ] && [ $remote = 1 ]; then
    fail "Give either STEWARD_PARTNER_PW_FILE or STEWARD_REMOTE_PARTNER=1, not both."
  fi
  if [ -z "$password_file" ] && [ $remote = 0 ]; then
    fail "STEWARD_PARTNER_PW_FILE or STEWARD_REMOTE_PARTNER=1 is needed."
  fi
  if [ -n "$password_file" ] && { [ -L "$password_file" ] || [ ! -f "$password_file" ]; }; then
    fail "The password file isn't a regular file."
  fi

  delay=${STEWARD_DELAY_HOURS:-}
  if ! { [[ $delay =~ ^[0-9]{1,4}$ ]] && [ "$((10#$delay))" -le 8760 ]; }; then
    fail "STEWARD_DELAY_HOURS must be a whole number of hours from 0 to 8760."
  fi
  delay=$((10#$delay))

  chosen=(adult)
  IFS=, read -r -a words <<<"${STEWARD_CATEGORIES:-adult}"
  for word in "${words[@]}"; do
    [ -n "$word" ] || continue
    known=0
    for k in "${CATEGORIES_KNOWN[@]}"; do [ "$word" = "$k" ] && known=1; done
    [ $known = 1 ] || fail "STEWARD_CATEGORIES holds an unknown category."
    present=0
    for c in "${chosen[@]}"; do [ "$word" = "$c" ] && present=1; done
    [ $present = 1 ] || chosen+=("$word")
  done
fi

# The person's Steward folder: root reads their own files (the additions,
# the blocked apps) from there alone, as theirs. The administrator helper
# names it; otherwise it is the additions file's folder, else the data
# folder of the user who installs.
# An update without an additions file keeps the one installed.
if [ $upgrade = 1 ] && [ -z "$additions" ] && [ -f "$additions_path_file" ]; then
  IFS= read -r additions <"$additions_path_file" || true
fi
user_folder=${STEWARD_USER_FOLDER:-}
if [ -z "$user_folder" ] && [ -n "$additions" ]; then
  user_folder=${additions%/*}
fi
if [ -z "$user_folder" ]; then
  if [ "$EUID" -eq 0 ]; then
    user_home=$(getent passwd "$owner_uid" | cut -d: -f6)
    user_folder=${user_home:-/nonexistent}/.local/share/steward
  else
    user_folder=${XDG_DATA_HOME:-$HOME/.local/share}/steward
  fi
fi

# The relay's server and the person's folder, judged before anything is
# written.
"$TOOL_SOURCE" --root "$root" relay-setup --check || exit 1
"$TOOL_SOURCE" --root "$root" owner-record --check "$owner_uid" "$user_folder" "$additions" || exit 1

# ---- how -----------------------------------------------------------------
# Every file is written under a temporary name beside it and renamed, so the
# app and the DNS daemon never read half a file. The names and the writing
# stay inside bash where they can: an installation writes some thirty files,
# and every program started costs more than the file.
put() { # put FILE MODE TEXT
  local tmp=${1%/*}/.${1##*/}.$$ fresh=1
  # noclobber: the temporary file is made new (O_EXCL), with the umask's 644.
  if ! { set -C && printf '%s' "$3" >"$tmp"; } 2>/dev/null; then
    set +C
    fresh=0
    tmp=$(mktemp "${1%/*}/.${1##*/}.XXXXXX")
    printf '%s' "$3" >"$tmp"
  fi
  set +C
  if [ $fresh = 0 ] || [ "$2" != 644 ]; then
    chmod "$2" "$tmp"
  fi
  mv -f "$tmp" "$1"
}

copy() { # copy SOURCE FILE MODE
  local tmp=${2%/*}/.${2##*/}.$$
  install -m "$3" -- "$1" "$tmp"
  mv -f "$tmp" "$2"
}

put_if_missing() { # put_if_missing FILE MODE TEXT
  [ -e "$1" ] || put "$@"
}

tool() {
  "$tool_file" --root "$root" "$@"
}

marked=0
recorded_dns=0
cleanup() {
  local status=$?
  if [ $status -ne 0 ] && [ $upgrade = 0 ] && [ $marked = 1 ]; then
    # What the machine-wide setup changed goes back first, while the state
    # folder still says what it was.
    [ ! -e "$system_record_file" ] || tool system-remove || true
    rm -f "$MARKER" "$UNITS/${dns_unit_file##*/}" "$UNITS/${block_page_unit_file##*/}" \
      "$UNITS/${signer_unit_file##*/}" \
      "$UNITS/${apps_unit_file##*/}" \
      "$partner_hash_file" "$partner_pending_file"
  fi
  # A failed installation changed no DNS settings for good: the next one
  # records the servers in use then.
  [ $status -eq 0 ] || [ $recorded_dns = 0 ] || rm -f "$original_dns_file"
  exit $status
}
trap cleanup EXIT

# ---- the service's files -------------------------------------------------
mkdir -p "$lists_folder" "$ca_folder" "$units_folder" "$UNITS" "$root/etc"
chmod 755 "$state_folder" "$lists_folder" "$ca_folder" "$units_folder"

copy "$TOOL_SOURCE" "$tool_file" 755
[ ! -x "$FILTER_SOURCE" ] || copy "$FILTER_SOURCE" "$filter_program_file" 755
[ ! -x "$PAGE_SOURCE" ] || copy "$PAGE_SOURCE" "$block_page_program_file" 755
[ ! -x "$SIGNER_SOURCE" ] || copy "$SIGNER_SOURCE" "$signer_program_file" 755
[ ! -x "$ENGINE/steward-apps" ] || copy "$ENGINE/steward-apps" "$apps_program_file" 755
for script in "${SCRIPTS[@]}"; do
  copy "$ENGINE/$script" "$state_folder/$script" 755
done
# The watchdog is the helper program's own command; no script of its stays.
rm -f "$old_service_script_file"
for list in "${LISTS[@]}"; do
  # A list downloaded since is newer than the one shipped.
  [ $upgrade = 0 ] || [ ! -e "$lists_folder/.${list%.txt}.source" ] || continue
  copy "$ENGINE/lists/$list" "$lists_folder/$list" 644
done
copy "$shipped_ad_list_file" "$ad_list_file" 644
# Where the lists are downloaded from: on a real machine the engine folder's
# sources; in a sandbox root only the sources a test or the demo names.
if [ -n "${STEWARD_LISTS_SOURCES:-}" ]; then
  copy "$STEWARD_LISTS_SOURCES" "$list_sources_file" 644
elif [ -z "$root" ]; then
  copy "$ENGINE/lists/sources.conf" "$list_sources_file" 644
fi
copy "$lists_folder/exceptions.txt" "$exception_list_file" 644
copy "$lists_folder/safesearch-map.txt" "$safesearch_map_file" 644
copy "$lists_folder/youtube-restrict.txt" "$youtube_map_file" 644

tool owner-record "$owner_uid" "$user_folder" "$additions"
# The service's own log holds what it refused; it is root's alone.
for log in "$service_log_file" "$service_log_file.1"; do
  [ ! -e "$log" ] || chmod 600 "$log"
done
put "$engine_version_file" 644 "$version"$'\n'
put "$engine_mode_file" 644 $'dns\n'
put "$filter_state_file" 644 $'on\n'
if [ $upgrade = 0 ]; then
  categories_text=$(IFS=,; printf '%s' "${chosen[*]}")
  put "$categories_file" 644 "$categories_text"$'\n'
  put "$delay_hours_file" 644 "$delay"$'\n'
  put "$adblock_switch_file" 644 $'off\n'
  put "$safesearch_switch_file" 644 $'off\n'
  put "$youtube_switch_file" 644 $'off\n'
else
  put_if_missing "$adblock_switch_file" 644 $'off\n'
  put_if_missing "$safesearch_switch_file" 644 $'off\n'
  put_if_missing "$youtube_switch_file" 644 $'off\n'
fi

# The DNS servers in use before protection, recorded once: later runs would
# find the service's own resolver there.
if [ ! -e "$original_dns_file" ]; then
  resolv=$root/etc/resolv.conf
  [ -e "$resolv" ] || resolv=/etc/resolv.conf
  recorded_dns=1
  tool dns-original "$resolv"
fi
# The filtered services' addresses for the SafeSearch and video maps, as
# those servers give them now; without an answer the shipped ones stay.
tool rewrite-maps-refresh

# A new installation starts with no request, pause or waiting request left
# over from an earlier one.
if [ $upgrade = 0 ]; then
  rm -f "$removal_file" "$paused_until_file"
  [ ! -d "$inbox_folder" ] || find "$inbox_folder" -mindepth 1 -delete
fi

# Requests come from the user who installed protection.
mkdir -p "$inbox_folder"
chmod 700 "$inbox_folder"
[ "$EUID" -ne 0 ] || chown "$owner_uid" "$inbox_folder"

# The block page's certificate authority: its key for the signer alone.
tool blockpage-authority
tool relay-setup
tool merge --force
TZ=UTC0 printf -v now '%(%Y-%m-%dT%H:%M:%SZ)T' -1 # the clock, without a program
put "$heartbeat_file" 644 "$now"$'\n'

# ---- marking the machine installed ---------------------------------------
# From here a failed new installation takes back what it marked.
[ $upgrade = 1 ] || marked=1

# The units name the state folder as installed; "%" is the one character
# systemd would read as a specifier. A copy stays in the state folder: the
# watchdog puts back a unit that was changed.
unit_state=${state_folder//%/%%}
unit_root=${root//%/%%}
render_unit() { # render_unit KEPT_FILE: the engine folder's unit of that name
  local name=${1##*/} text
  text=$(<"$ENGINE/units/$name")
  text=${text//@STATE@/$unit_state}
  text=${text//@INTERVAL@/$WATCHDOG_INTERVAL}
  text=${text//@ROOT@/${unit_root:-/}}
  put "$1" 644 "$text"$'\n'
  copy "$1" "$UNITS/$name" 644
}

render_unit "$dns_unit_file"
[ ! -x "$signer_program_file" ] || render_unit "$signer_unit_file"
[ ! -x "$block_page_program_file" ] || render_unit "$block_page_unit_file"
[ ! -x "$apps_program_file" ] || render_unit "$apps_unit_file"
render_unit "$network_unit_file"
if [ $upgrade = 0 ]; then
  # The trust store, the DNS filter and the DNS settings; then the watchdog's
  # unit and the steward's password (or the wait for it), which mark the
  # machine installed. Both come last, so the app never takes an
  # installation half done for a finished one.
  tool system-setup
  render_unit "$watchdog_unit_file"
  if [ -n "$password_file" ]; then
    tool set-password "$password_file"
  else
    rm -f "$partner_hash_file"
    put "$partner_pending_file" 644 "$now"$'\n'
  fi
  tool system-start
else
  render_unit "$watchdog_unit_file"
  tool system-restart
fi
marked=0

# Under systemd the network unit, started with the watchdog, downloads the
# lists as a user of its own; elsewhere root downloads them here once.
if [ -z "$root" ] && [ -d /run/systemd/system ]; then
  :
elif [ -e "$list_sources_file" ] && ! tool lists-refresh 2>/dev/null; then
  echo "Some lists couldn't be downloaded; protection uses the lists it came with until the next try."
fi

if [ $upgrade = 1 ]; then
  tool log steward-upgraded "The protection service was updated to version $version." || true
else
  tool log steward-armed "Protection is on, blocking ${categories_text//,/, }." || true
fi
