#!/usr/bin/env bash
# Regenerates the CalDAV client's VTIMEZONE table
# (sync/dav/resources/vtimezones.z) from the zone data Qt reads on this
# machine (tzdata; needs qt6-base-dev and zlib1g-dev). The build only
# embeds the file, so written components never depend on the machine.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/sync/dav/resources"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -O1 -fPIC -o "$tmp/gen" "$here/vtimezones.cpp" $(pkg-config --cflags --libs Qt6Core) -lz
TZ=UTC "$tmp/gen" "$out/vtimezones.z"
head -1 /usr/share/zoneinfo/tzdata.zi 2>/dev/null | sed 's/^# *//' > "$out/vtimezones.version" || true
