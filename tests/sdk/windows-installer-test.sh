#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Windows installer silently under Wine, uses the installed tree
# (`quelmar.exe list` and a conversion with the installed plug-ins; a plug-in
# built for Windows against the installed SDK with its own toolchain file), and
# uninstalls it again, checking that no file and no Add/Remove entry is left.
# The zip beside the installer must hold the same tree.
#
#   windows-installer-test.sh <build folder>     (after --target package; runs
#                                                in the WINEPREFIX it is given)
set -euo pipefail
trap 'echo "installer test: a command failed at line $LINENO" >&2' ERR

build=$(realpath "$1")
fail() { echo "installer test: $*" >&2; exit 1; }
[[ -n ${WINEPREFIX:-} ]] || fail "WINEPREFIX is not set"
setup=$(ls "$build"/quelmar-*-win32-setup.exe "$build"/quelmar-*-win64-setup.exe 2>/dev/null | head -n1 || true)
[[ -n $setup ]] || fail "no installer in $build (cmake --build $build --target package)"
toolchain=mingw-i686.cmake
[[ $setup == *-win64-setup.exe ]] && toolchain=mingw-x86_64.cmake
# The plug-ins of the build, each of which the installer must bring.
plugins=$(cd "$build/lib/quelmar/plugins" 2>/dev/null && ls -- *.dll 2>/dev/null || true)
zip=${setup%-setup.exe}.zip
[[ -f $zip ]] || fail "no zip beside the installer"
work=$(mktemp -d /tmp/quelmar-installer.XXXXXX)
trap 'rm -rf "$work"' EXIT
# No menu entries of the host desktop for the Start menu's links.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quelmar'
has_uninstall_entry() {
  wine reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 ||
    wine reg query "$uninstall_key" /v UninstallString /reg:32 >/dev/null 2>&1
}

wine "$setup" /S
wineserver -w
dir=""
for d in "$WINEPREFIX/drive_c/Program Files/Quelmar" "$WINEPREFIX/drive_c/Program Files (x86)/Quelmar"; do
  [[ -d $d ]] && dir=$d
done
[[ -n $dir ]] || fail "nothing installed under Program Files"
for f in bin/quelmar.exe bin/quelmar.dll bin/libstdc++-6.dll lib/libquelmar.dll.a include/quelmar/Quelmar.h \
         lib/cmake/Quelmar/QuelmarConfig.cmake lib/cmake/Quelmar/$toolchain share/doc/quelmar/host-guide.md \
         share/doc/quelmar/plugin-guide.md Uninstall.exe; do
  [[ -f $dir/$f ]] || fail "$f is not installed"
done
for module in $plugins; do
  [[ -f $dir/lib/quelmar/plugins/$module ]] || fail "the plug-in file $module is not installed"
done
for name in quelmar gcc-runtime mingw-w64 libsndfile flac ogg vorbis opus mpg123 lame soxr ffmpeg curl taglib; do
  [[ -s $dir/share/doc/quelmar/licenses/$name.txt ]] || fail "the licence of $name is not installed"
done
has_uninstall_entry || fail "no entry in Add/Remove Programs"

# The zip holds the same tree, less the uninstaller.
mkdir "$work/zip"
unzip -q "$zip" -d "$work/zip"
top=$(ls "$work/zip")
diff <(cd "$work/zip/$top" && find . -type f | sort) <(cd "$dir" && find . -type f ! -name Uninstall.exe | sort) ||
  fail "the zip and the installed tree differ"

# Used from the installed folder, with the installed plug-ins.
exe=$dir/bin/quelmar.exe
wine "$exe" list >"$work/list.log" 2>&1 || { cat "$work/list.log"; fail "quelmar.exe list failed"; }
grep -qi 'Plug-in folder: .*Quelmar\\lib\\quelmar\\plugins' "$work/list.log" ||
  { cat "$work/list.log"; fail "quelmar.exe does not use the installed plug-in folder"; }
for module in $plugins; do
  [[ $module == zq* ]] || continue
  grep -q "$module" "$work/list.log" || { cat "$work/list.log"; fail "quelmar.exe list does not show $module"; }
done
if [[ " $plugins " == *" zqsndfile.dll "* ]]; then
python3 - "$work/in.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<hh", int(8000 * math.sin(i / 10)), 0) for i in range(48000)))
PY
wine "$exe" convert -q -t flac -r 44100 -o "$(winepath -w "$work/out.flac")" "$(winepath -w "$work/in.wav")" \
  >"$work/convert.log" 2>&1 || { cat "$work/convert.log"; fail "the conversion failed"; }
[[ $(head -c 4 "$work/out.flac") == fLaC ]] || fail "the conversion wrote no FLAC file"
fi

# A plug-in for Windows from the installed SDK, as the plug-in guide shows:
# the toolchain file of the SDK and nothing else.
cp -r "$dir/share/doc/quelmar/examples/tone" "$work/tone"
{ cmake -S "$work/tone" -B "$work/tone-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$dir/lib/cmake/Quelmar/$toolchain" &&
  cmake --build "$work/tone-build"; } >"$work/tone.log" 2>&1 ||
  { cat "$work/tone.log"; fail "the example plug-in does not build against the installed SDK"; }
mkdir "$work/plugins"
cp "$work/tone-build/zqtone.dll" "$work/plugins/"
wine "$exe" --plugins "$(winepath -w "$work/plugins")" list >"$work/tone-list.log" 2>&1 ||
  { cat "$work/tone-list.log"; fail "quelmar.exe list with the built plug-in failed"; }
grep -q "Tone example decoder" "$work/tone-list.log" ||
  { cat "$work/tone-list.log"; fail "the plug-in built against the installed SDK is not listed"; }

# Uninstalled silently: no file of it and no Add/Remove entry is left (what the
# program itself wrote for the user, below AppData, is the user's).
wine "$dir/Uninstall.exe" /S
wineserver -w
[[ ! -e $dir ]] || { find "$dir"; fail "files left after uninstalling"; }
left=$(find "$WINEPREFIX/drive_c" -iname '*quelmar*' ! -path '*/AppData/*' ! -path '*/Temp/*' ! -path '*/temp/*')
[[ -z $left ]] || fail "left after uninstalling: $left"
! has_uninstall_entry || fail "the Add/Remove entry is left"
echo "installer test passed: installed silently, used, uninstalled; the zip holds the same tree"
