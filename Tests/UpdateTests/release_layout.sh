#!/usr/bin/env bash
# The install folder `cmake --install --component app` lays out, and the
# archive cpack packs it into: every piece in place, nothing outside the
# folder, and one top folder in the archive with no path leaving it.
#   release_layout.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "release_layout: $*" >&2
  exit 1
}

prefix="$tmp/install/steward"
cmake --install "$build" --component app --prefix "$prefix" >/dev/null
for program in bin/StewardApp bin/steward-dns bin/steward-key libexec/steward/steward-admin \
  share/steward/engine/install.sh share/steward/engine/steward-engine-tool; do
  [ -x "$prefix/$program" ] || fail "$program is missing or not executable"
done
for file in share/steward/engine/VERSION share/steward/release.json \
  share/applications/steward.desktop share/pixmaps/steward.png; do
  [ -s "$prefix/$file" ] || fail "$file is missing"
done
[ "$(ls -A "$tmp/install")" = steward ] || fail "something was installed beside the folder"
if find "$prefix" -name '*.policy' | grep -q .; then
  fail "the polkit action belongs to the system component"
fi
head -c 8 "$prefix/share/pixmaps/steward.png" | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a' ||
  fail "the icon is not a PNG"
grep -qx 'Exec=StewardApp' "$prefix/share/applications/steward.desktop" ||
  fail "the desktop entry does not start StewardApp"
/usr/bin/python3 - "$prefix/share/steward/release.json" <<'PY' || fail "release.json is not a version and build number"
import json, sys
r = json.load(open(sys.argv[1]))
assert isinstance(r["version"], str) and r["version"]
assert isinstance(r["build"], str) and r["build"].isdigit()
PY
# The folder is relocatable: nothing in it names where it was installed.
if grep -rlF "$prefix" "$prefix" | grep -q .; then
  fail "files name the install folder: $(grep -rlF "$prefix" "$prefix" | head -3)"
fi

# The archive.
(cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp/pack" >/dev/null)
archive=$(find "$tmp/pack" -maxdepth 1 -name 'steward-*-linux.tar.gz' -print -quit)
[ -n "$archive" ] || fail "cpack made no archive"
top=$(basename "$archive" .tar.gz)
tar -tzf "$archive" >"$tmp/list"
if grep -v "^$top/" "$tmp/list" | grep -q .; then
  fail "entries outside $top/: $(grep -v "^$top/" "$tmp/list" | head -3)"
fi
if grep -E '(^|/)\.\.(/|$)' "$tmp/list" | grep -q .; then
  fail "an entry climbs out with .."
fi
for program in bin/StewardApp bin/steward-dns bin/steward-key share/steward/release.json \
  share/steward/engine/install.sh; do
  grep -qx "$top/$program" "$tmp/list" || fail "the archive lacks $program"
done
tar -tvzf "$archive" "$top/bin/StewardApp" | grep -q '^-rwx' || fail "StewardApp lost its mode"
echo "release_layout: install folder and $(basename "$archive") are complete"
