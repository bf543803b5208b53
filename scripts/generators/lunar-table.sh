#!/usr/bin/env bash
# Regenerates the calendar module's Chinese lunar date table
# (modules/calendar/resources/GregCLC) from ICU's Chinese calendar (needs
# libicu-dev and zlib1g-dev; the build itself does not).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/modules/calendar/resources"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -O1 -o "$tmp/gen" "$here/lunar-table.cpp" -licui18n -licuuc -lz
"$tmp/gen" "$out/GregCLC"
