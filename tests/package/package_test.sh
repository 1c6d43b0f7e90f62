#!/bin/sh
# The Debian package as a user gets it: made from this build tree, its name, control data and
# file list checked, unpacked where dpkg would put it (under a scratch root), and its programs
# run from there: the application opens a design named on its command line, lamivex-sim
# simulates it with a material from the user's own folder, and so does the Python module.
# Arguments: the build tree, cpack, the project's version, the source folder, the Python the
# module is built for ("" when it is not built), and the variables of that Python's environment.
set -eu
build=$1
cpack=$2
version=$3
source=$4
python=$5
shift 5
python_environment="$*"

scratch=$(mktemp -d)
xvfb=""
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# --- the package ---------------------------------------------------------------------------
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack could not make the package"; }
deb="$scratch/out/lamivex_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$scratch/out")"

[ "$(dpkg-deb -f "$deb" Package)" = lamivex ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in fonts-noto-cjk libqt6widgets6 libqt6gui6 libqt6core6 libyaml-cpp libc6 libstdc++6; do
    echo "$depends" | grep -q "$needed" || fail "Depends lacks $needed: $depends"
done

dpkg-deb -c "$deb" | awk '{ print $6 ($7 == "->" ? " -> " $8 : "") }' >"$scratch/contents"
for file in usr/lib/lamivex/lamivex usr/lib/lamivex/lamivex-sim usr/lib/lamivex/lamivex-material \
    usr/lib/lamivex/Materials/BK7.nk usr/lib/lamivex/Materials/AIR.nk \
    "usr/bin/lamivex -> ../lib/lamivex/lamivex" "usr/bin/lamivex-sim -> ../lib/lamivex/lamivex-sim" \
    "usr/bin/lamivex-material -> ../lib/lamivex/lamivex-material" \
    usr/share/applications/lamivex.desktop usr/share/mime/packages/lamivex.xml \
    usr/share/icons/hicolor/scalable/apps/lamivex.svg usr/share/icons/hicolor/16x16/apps/lamivex.png \
    usr/share/icons/hicolor/48x48/apps/lamivex.png usr/share/icons/hicolor/256x256/apps/lamivex.png \
    usr/share/doc/lamivex/README.md usr/share/doc/lamivex/copyright usr/share/doc/lamivex/CHANGELOG.md \
    usr/share/doc/lamivex/docs/formats.md usr/share/doc/lamivex/docs/model.md usr/share/doc/lamivex/docs/screenshot.png; do
    grep -qxF "./$file" "$scratch/contents" || fail "the package lacks $file"
done
for example in "$source"/examples/*.layer "$source"/examples/*.dat "$source"/examples/README.md; do
    file=usr/share/doc/lamivex/examples/$(basename "$example")
    grep -qxF "./$file" "$scratch/contents" || fail "the package lacks $file"
done
if [ -n "$python" ]; then
    module=$("$python" -c 'import sysconfig; print("lamivex" + sysconfig.get_config_var("EXT_SUFFIX"))')
    for file in "usr/lib/lamivex/$module" "usr/lib/python3/dist-packages/$module -> ../../lamivex/$module"; do
        grep -qxF "./$file" "$scratch/contents" || fail "the package lacks $file"
    done
    echo "$depends" | grep -q python3-numpy || fail "Depends lacks python3-numpy: $depends"
fi
# Everything else stays inside the program's own places: no test, header or stray file.
strays=$(grep -vE '^\./((usr|usr/bin|usr/lib|usr/share)/?|usr/bin/[^/]+ -> \.\./lib/lamivex/[^/]+|usr/lib/lamivex(/.*)?|usr/lib/python3/(dist-packages/)?|usr/lib/python3/dist-packages/lamivex\.[^/]+ -> \.\./\.\./lamivex/lamivex\.[^/]+|usr/share/(applications|mime|icons|doc)(/.*)?)?$' \
    "$scratch/contents" || true)
[ -z "$strays" ] || fail "unexpected entries: $strays"

root="$scratch/root"
dpkg -x "$deb" "$root"
for link in "$root"/usr/bin/*; do
    [ -x "$link" ] || fail "$(basename "$link") on the PATH leads to no program"
done
description=$(dpkg-deb -f "$deb" Description)
for program_file in "$root"/usr/lib/lamivex/*; do
    [ -f "$program_file" ] && [ -x "$program_file" ] || continue
    case $program_file in *.so) continue ;; esac
    [ -L "$root/usr/bin/$(basename "$program_file")" ] || fail "$(basename "$program_file") is not on the PATH"
    echo "$description" | grep -qw "$(basename "$program_file")" || fail "the description names no $(basename "$program_file")"
done

# --- the desktop integration ------------------------------------------------------------------
desktop-file-validate "$root/usr/share/applications/lamivex.desktop" || fail "desktop entry"
update-mime-database "$root/usr/share/mime" || fail "MIME type"
grep -qx 'application/x-lamivex-layer:\*\.layer' "$root/usr/share/mime/globs" || fail "no *.layer glob"
grep -q LayerFile "$root/usr/share/mime/magic" || fail "no LayerFile magic"

# --- the programs, run as installed -----------------------------------------------------------
out=$(QT_QPA_PLATFORM=offscreen "$root/usr/bin/lamivex" --version)
[ "$out" = "Lamivex $version" ] || fail "--version printed: $out"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/lamivex" --help >"$scratch/help"
grep -q -- --reference "$scratch/help" && grep -q -- --materials "$scratch/help" || fail "--help: $(cat "$scratch/help")"

# A design with a material only the user has, in the user's own Materials folder.
mkdir -p "$scratch/work" "$scratch/data/lamivex/Materials" "$scratch/nodata"
design="$scratch/work/coated glass.layer"
printf 'LayerFile ver 1.0\nLayer:\n1,MyFilm,120\nSubstrate:\nBK7,1\nSimulation:\n400,800,100,Yes,Yes\nEOF\n' >"$design"
printf 'NK File ver 1.0\nMyFilm\n2\nnm\tn\tk\n300\t1.8\t0\n1200\t1.7\t0\nComment:\nmy film\nEOF\n' \
    >"$scratch/data/lamivex/Materials/MyFilm.nk"

XDG_DATA_HOME="$scratch/data" "$root/usr/bin/lamivex-sim" "$design" >"$scratch/spectrum" ||
    fail "lamivex-sim with the user's material"
[ "$(wc -l <"$scratch/spectrum")" -eq 6 ] || fail "lamivex-sim wrote: $(cat "$scratch/spectrum")"
head -n 1 "$scratch/spectrum" | grep -q '^WaveLength (nm)' || fail "lamivex-sim heading"
if XDG_DATA_HOME="$scratch/nodata" "$root/usr/bin/lamivex-sim" "$design" >/dev/null 2>&1; then
    fail "lamivex-sim found MyFilm without the user's folder"
fi

# The module finds the Materials folder beside the programs through its link on the Python path,
# then the user's, and gives lamivex-sim's numbers.
if [ -n "$python" ]; then
    env $python_environment PYTHONPATH="$root/usr/lib/python3/dist-packages" XDG_DATA_HOME="$scratch/data" \
        "$python" - "$design" \
        "$scratch/spectrum" "$root/usr/lib/lamivex/Materials" <<'EOF' || fail "the Python module"
import pathlib, sys, lamivex
design, spectrum, bundled = sys.argv[1:]
materials = lamivex.Materials()
assert materials.folders[0] == pathlib.Path(bundled), materials.folders
assert "BK7" in materials and "MyFilm" in materials, materials.names
R = lamivex.simulate(lamivex.read_layer_file(design, materials)).R
printed = [float(line.split("\t")[2]) for line in open(spectrum).read().splitlines()[1:]]
assert [float(f"{r:.15g}") for r in R] == printed, (R, printed)
EOF
fi

# The application on a display of its own: the design named on the command line names the main
# window once it is open.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 2>"$scratch/xvfb.log" &
xvfb=$!
exec 3>&-
tries=0
until [ -s "$scratch/display" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
    sleep 0.1
done
export DISPLAY=":$(cat "$scratch/display")"
XDG_DATA_HOME="$scratch/data" QT_QPA_PLATFORM=xcb "$root/usr/bin/lamivex" "$design" >"$scratch/lamivex.log" 2>&1 &
program=$!
tries=0
until xdotool search --name '^coated glass\.layer$' >/dev/null 2>&1; do
    tries=$((tries + 1))
    kill -0 "$program" 2>/dev/null || fail "lamivex ended: $(cat "$scratch/lamivex.log")"
    [ "$tries" -le 600 ] || fail "no window named after the design; windows: $(xdotool search --name . getwindowname %@ 2>&1)"
    sleep 0.1
done
echo "package $(basename "$deb") installs and runs"
