#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job on a fresh machine: installs what is missing, builds the library,
# the plug-ins and the command-line host, makes a short sample named
# "Quelmar Demo Band - First Light.wav", shows what it holds (artist and title
# come from the file name), converts it to FLAC at 44.1 kHz/16 bits, shows the
# result, and finally opens the sample over http through the downloader.
#
#   scripts/demo.sh                     on Linux
#   QUELMAR_WINDOWS=32 scripts/demo.sh  the same with the 32-bit Windows build
#   scripts/demo.sh --windows           under Wine
#   QUELMAR_WINDOWS=64 scripts/demo.sh  the 64-bit Windows build under 64-bit Wine
#   scripts/demo.sh --windows64
#
# Everything it writes goes to build/demo/ (build-win32/demo/, build-win64/demo/);
# its settings stay in build/demo/registry.reg (a Wine prefix of its own in
# build-win32/demo/wine), away from your own.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=${QUELMAR_WINDOWS:-0}
case ${1:-} in
  --windows) windows=32 ;;
  --windows64) windows=64 ;;
esac
[[ $windows == 1 ]] && windows=32

QUELMAR_WINDOWS=$windows bash scripts/install-deps.sh
if [[ $windows != 0 ]]; then
  build=build-win$windows
  toolchain=cmake/mingw-i686.cmake
  [[ $windows == 64 ]] && toolchain=cmake/mingw-x86_64.cmake
  cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE=$toolchain \
    >$build.configure.log 2>&1 || { cat $build.configure.log; exit 1; }
  cmake --build $build -j "$(nproc)" --target quelmar_cli zqsndfile zqsoxr zqcurl zqffmpeg >/dev/null
  export WINEPREFIX="$PWD/$build/demo/wine" WINEDEBUG=-all
  mkdir -p "$WINEPREFIX"
  # A new prefix, set up quietly (a 64-bit one for the 64-bit build).
  [[ -f $WINEPREFIX/system.reg ]] || WINEARCH=win$windows wineboot -i >/dev/null 2>&1 || true
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # Windows paths of this machine's files: Wine's drive Z: is the root folder.
  path() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }
  quelmar() { wine "$build/bin/quelmar.exe" --plugins "$(path "$build/lib/quelmar/plugins")" "$@"; }
else
  build=build
  cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >$build.configure.log 2>&1 ||
    { cat $build.configure.log; exit 1; }
  cmake --build $build -j "$(nproc)" >/dev/null
  export QUELMAR_REGISTRY="$PWD/$build/demo/registry.reg"
  path() { printf '%s' "$1"; }
  quelmar() { "$build/bin/quelmar" "$@"; }
fi

demo=$build/demo
mkdir -p "$demo"
sample="$demo/Quelmar Demo Band - First Light.wav"
converted="$demo/Quelmar Demo Band - First Light.flac"
rm -f "$sample" "$converted"

step() { printf '\n\033[1m$ %s\033[0m\n' "$*"; }

# Three seconds of a soft A minor chord, 48 kHz, 24 bits, stereo.
sox -q -n -r 48000 -b 24 -c 2 "$sample" synth 3 sine 220 sine 330 sine 261.63 \
  remix 1,3 2,3 fade q 0.05 3 0.8 gain -8

step quelmar list
quelmar list

step quelmar info "\"$(path "$sample")\""
quelmar info "$(path "$sample")"

step quelmar convert -t flac -r 44100 -b 16 -d "$(path "$demo")" "\"$(path "$sample")\""
quelmar convert -t flac -r 44100 -b 16 -d "$(path "$demo")" "$(path "$sample")"

step quelmar info "\"$(path "$converted")\""
quelmar info "$(path "$converted")"

if [[ -x /usr/bin/python3 ]]; then
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$demo" "$port" >/dev/null 2>&1 &
  server=$!
  trap 'kill $server 2>/dev/null || true; [[ $windows == 1 ]] && wineserver -k 2>/dev/null; true' EXIT
  for _ in $(seq 50); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
    sleep 0.1
  done
  url="http://127.0.0.1:$port/Quelmar%20Demo%20Band%20-%20First%20Light.flac"
  step quelmar info "$url"
  quelmar info "$url"
fi
