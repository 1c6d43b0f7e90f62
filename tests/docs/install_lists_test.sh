#!/bin/sh
# A first run installs only what building and running need: on a machine where no package is
# installed, scripts/run and scripts/package ask apt-get for none of the packages that only the
# tests use, and scripts/test asks for all of them and for everything scripts/run asks for.
# The scripts run on a copy of the scripts folder with apt-get, dpkg-query and cmake replaced, so
# nothing is installed or built.
# Arguments: the source folder.
set -eu
source=$1
. "$(dirname "$0")/shell_helpers.sh"

test_only="googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev xvfb xdotool
desktop-file-utils shared-mime-info python3-distributed python3-scipy"

mkdir -p "$scratch/checkout" "$scratch/stubs"
cp -R "$source/scripts" "$scratch/checkout/scripts"
cat >"$scratch/stubs/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
# Records the packages asked for, then ends the script before anything is built.
cat >"$scratch/stubs/apt-get" <<'EOF'
#!/bin/sh
[ "$1" = update ] && exit 0
for argument in "$@"; do
    case $argument in -* | install) ;; *) echo "$argument" ;; esac
done >"$ASKED"
exit 1
EOF
cat >"$scratch/stubs/cmake" <<'EOF'
#!/bin/sh
echo "cmake ran although apt-get failed" >&2
exit 1
EOF
chmod +x "$scratch/stubs"/*

asked_by() {
    ASKED="$scratch/$1.asked" PATH="$scratch/stubs:$PATH" sh "$scratch/checkout/scripts/$1" \
        >/dev/null 2>"$scratch/$1.err" && fail "scripts/$1 went on after apt-get failed"
    [ -s "$scratch/$1.asked" ] || fail "scripts/$1 asked apt-get for nothing: $(cat "$scratch/$1.err")"
    sort "$scratch/$1.asked"
}
asked_by run >"$scratch/run"
asked_by package >"$scratch/package"
asked_by test >"$scratch/test"

for package in $test_only; do
    ! grep -qx "$package" "$scratch/run" || fail "scripts/run installs $package, which only the tests use"
    ! grep -qx "$package" "$scratch/package" || fail "scripts/package installs $package, which only the tests use"
    grep -qx "$package" "$scratch/test" || fail "scripts/test does not install $package"
done
missing=$(comm -23 "$scratch/run" "$scratch/test")
[ -z "$missing" ] || fail "scripts/test does not install what scripts/run does: $missing"
echo "scripts/run asks for $(wc -l <"$scratch/run") packages, scripts/test for $(wc -l <"$scratch/test")"
