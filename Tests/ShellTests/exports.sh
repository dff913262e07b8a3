#!/usr/bin/env bash
# StewardApp's image exports from a shell with no display: each edge case of
# the switch scan once, against the real program.
# Usage: exports.sh STEWARDAPP
set -euo pipefail
app=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY XDG_RUNTIME_DIR QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }
# Width and height of a PNG file, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }'; }

run() { # expected status, stderr file, arguments...
  local want=$1 err=$2; shift 2
  set +e; "$app" "$@" 2>"$err" >out.txt; local got=$?; set -e
  [ "$got" = "$want" ] || fail "$*: status $got, wanted $want ($(cat "$err"))"
  [ ! -s out.txt ] || fail "$*: printed on standard output"
}

run 0 e1 --write-icon icon.png
[ "$(cat e1)" = "wrote icon" ] || fail "icon: stderr '$(cat e1)'"
[ "$(png_size icon.png)" = "1024x1024" ] || fail "icon size $(png_size icon.png)"

run 1 e2 --write-icon missing/folder/icon.png
[ "$(cat e2)" = "icon write failed" ] || fail "unwritable icon: stderr '$(cat e2)'"

run 0 e3 --write-nav-icons nav.png
[ ! -s e3 ] || fail "nav icons printed '$(cat e3)'"
[ "$(png_size nav.png)" = "584x176" ] || fail "nav sheet size $(png_size nav.png)"

run 0 e4 --square-photo icon.png photo.jpg
[ ! -s e4 ] || fail "photo printed '$(cat e4)'"
[ "$(od -An -tx1 -N3 photo.jpg | tr -d ' ')" = "ffd8ff" ] || fail "photo is no JPEG"

printf 'not a picture' >bad.png
run 1 e5 --square-photo bad.png bad.jpg
{ [ ! -s e5 ] && [ ! -e bad.jpg ]; } || fail "unreadable photo wrote or printed"

# The icon scan runs first, wherever the switches stand.
run 0 e6 --square-photo icon.png both.jpg --write-icon first.png
{ [ -e first.png ] && [ ! -e both.jpg ]; } || fail "icon and photo: not the icon alone"
run 0 e7 --write-nav-icons late.png --write-icon early.png
{ [ -e early.png ] && [ ! -e late.png ]; } || fail "nav icons before icon: not the icon alone"
# A value may look like a switch.
run 0 e8 --write-icon --square-photo
[ -e ./--square-photo ] || fail "a value that looks like a switch was not taken"
echo "exports: all cases hold"
