#!/usr/bin/env bash
# Regenerates the translator's language tables in core/resources/translator
# from ICU's CLDR names (needs libicu-dev; the build itself does not).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="$root/core/resources/translator"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -O1 -o "$tmp/gen" "$here/translator-languages.cpp" -licuuc
"$tmp/gen" "$out"
