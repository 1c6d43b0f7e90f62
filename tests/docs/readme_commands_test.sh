#!/bin/sh
# The READMEs' example commands work as written: every command of the README and of the examples'
# README that starts a tool from build/bin, in a code span or on a line of a code block, runs from a
# copy of the source folder's examples and materials with a copy of the built tools, and exits
# with status 0; and the README shows every tool with at least one such command.
# Arguments: the source folder, the folder of the built programs.
set -eu
source=$1
bin=$2
. "$(dirname "$0")/shell_helpers.sh"

# A checkout as the user has it after scripts/run, with the user's own folder in the scratch.
mkdir -p "$scratch/checkout/build/bin" "$scratch/checkout/materials" "$scratch/home"
cp -R "$source/examples" "$scratch/checkout/examples"
cp -R "$source/materials/sources" "$scratch/checkout/materials/sources"
cp -R "$bin/Materials" "$scratch/checkout/build/bin/Materials"
for tool in "$bin"/lamivex-*; do
    cp "$tool" "$scratch/checkout/build/bin/"
done

# The commands of a README: code spans that start with build/bin/lamivex-, and code-block lines
# that do, each without a comment after it.
commands_of() {
    grep -o '`build/bin/lamivex-[^`]*`' "$1" | sed 's/^`//; s/`$//' || true
    grep '^build/bin/lamivex-' "$1" | sed 's/[[:space:]]*#.*$//' || true
}
commands_of "$source/README.md" >"$scratch/commands"
[ -s "$scratch/commands" ] || fail "the README has no example command"
commands_of "$source/examples/README.md" >>"$scratch/all-commands"
cat "$scratch/commands" >>"$scratch/all-commands"

count=0
while IFS= read -r command; do
    (cd "$scratch/checkout" && HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" sh -c "$command") \
        >"$scratch/out" 2>"$scratch/err" </dev/null || fail "$command: $(cat "$scratch/err")"
    count=$((count + 1))
done <"$scratch/all-commands"

for tool in "$bin"/lamivex-*; do
    name=$(basename "$tool")
    grep -q "^build/bin/$name " "$scratch/commands" || fail "the README shows no command of $name"
done
echo "$count README commands ran"
