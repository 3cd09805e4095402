#!/usr/bin/env bash
# The main job on a fresh machine: installs what is missing, builds the library,
# the plug-ins and the command-line host, makes a short sample named
# "Quelmar Demo Band - First Light.wav", shows what it holds (artist and title
# come from the file name), converts it to FLAC at 44.1 kHz/16 bits, shows the
# result, and finally opens the sample over http through the downloader.
#
#   scripts/demo.sh
#
# Everything it writes goes to build/demo/; its settings stay in
# build/demo/registry.reg, away from your own.
set -euo pipefail
cd "$(dirname "$0")/.."

QUELMAR_WINDOWS=0 bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build.configure.log 2>&1 ||
  { cat build.configure.log; exit 1; }
cmake --build build -j "$(nproc)" >/dev/null

demo=build/demo
mkdir -p "$demo"
export QUELMAR_REGISTRY="$PWD/$demo/registry.reg"
quelmar=build/bin/quelmar
sample="$demo/Quelmar Demo Band - First Light.wav"
rm -f "$sample" "$demo/Quelmar Demo Band - First Light.flac"

step() { printf '\n\033[1m$ %s\033[0m\n' "$*"; }

# Three seconds of a soft A minor chord, 48 kHz, 24 bits, stereo.
sox -q -n -r 48000 -b 24 -c 2 "$sample" synth 3 sine 220 sine 330 sine 261.63 \
  remix 1,3 2,3 fade q 0.05 3 0.8 gain -8

step quelmar list
"$quelmar" list

step quelmar info "\"$sample\""
"$quelmar" info "$sample"

step quelmar convert -t flac -r 44100 -b 16 -d "$demo" "\"$sample\""
"$quelmar" convert -t flac -r 44100 -b 16 -d "$demo" "$sample"

step quelmar info "\"$demo/Quelmar Demo Band - First Light.flac\""
"$quelmar" info "$demo/Quelmar Demo Band - First Light.flac"

if [[ -x /usr/bin/python3 ]]; then
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$demo" "$port" >/dev/null 2>&1 &
  server=$!
  trap 'kill $server 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
    sleep 0.1
  done
  url="http://127.0.0.1:$port/Quelmar%20Demo%20Band%20-%20First%20Light.flac"
  step quelmar info "$url"
  "$quelmar" info "$url"
fi
