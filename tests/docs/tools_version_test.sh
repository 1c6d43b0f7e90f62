#!/bin/sh
# Every program answers --version with its name and the project's version: the batch tools as
# "lamivex-NAME VERSION", the application as "Lamivex VERSION".
# Arguments: the folder of the built programs, the project's version.
set -eu
bin=$1
version=$2
. "$(dirname "$0")/shell_helpers.sh"
out=$(QT_QPA_PLATFORM=offscreen "$bin/lamivex" --version) || fail "lamivex --version failed"
[ "$out" = "Lamivex $version" ] || fail "lamivex --version printed: $out"
tools=0
for tool in "$bin"/lamivex-*; do
    name=$(basename "$tool")
    out=$("$tool" --version) || fail "$name --version failed"
    [ "$out" = "$name $version" ] || fail "$name --version printed: $out"
    tools=$((tools + 1))
done
[ "$tools" -gt 0 ] || fail "no tool in $bin"
echo "lamivex and $tools tools answer --version with $version"
