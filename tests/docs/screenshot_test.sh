#!/bin/sh
# scripts/screenshot draws the README's picture: a PNG of the size it is drawn at, 1280 × 720, that
# holds more than the background.
# Arguments: the source folder, the build folder.
set -eu
source=$1
build=$2
. "$(dirname "$0")/shell_helpers.sh"
"$source/scripts/screenshot" "$build" "$scratch/shot.png" >"$scratch/log" 2>&1 || fail "$(cat "$scratch/log")"
[ "$(od -An -c -j1 -N3 "$scratch/shot.png" | tr -d ' ')" = PNG ] || fail "not a PNG"
# The width and height of the PNG's header chunk, four bytes each, most significant first.
set -- $(od -An -tu1 -j16 -N8 "$scratch/shot.png")
width=$(($1 * 16777216 + $2 * 65536 + $3 * 256 + $4))
height=$(($5 * 16777216 + $6 * 65536 + $7 * 256 + $8))
[ "$width" -eq 1280 ] && [ "$height" -eq 720 ] || fail "the picture is $width × $height"
# A picture of one colour compresses to almost nothing; two windows with text and curves do not.
[ "$(wc -c <"$scratch/shot.png")" -gt 20000 ] || fail "the picture is nearly empty"
echo "the picture is drawn"
