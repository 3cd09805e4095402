#!/usr/bin/env bash
# Converts a ten-minute 48 kHz 24-bit stereo WAV to 44.1 kHz 16-bit stereo with
# `quelmar` and with sox (`sox in.wav -r 44100 -b 16 out.wav`) in one run, and
# reports the wall-time ratio, both peak memories (/usr/bin/time -v) and the
# quality of both outputs against the exact signal (a sum of sines computed at
# 44.1 kHz; bench/convert/Signal.cpp).
#
#   scripts/bench-convert.sh [SECONDS]      (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMAR_BUILD_BENCH=ON >build.configure.log 2>&1 ||
  { cat build.configure.log; exit 1; }
cmake --build build -j "$(nproc)" >/dev/null

work=$(mktemp -d /tmp/quelmar-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUELMAR_REGISTRY="$work/registry.reg"
build/bin/bench_signal make "$work/in.wav" "$seconds"

measure() {  # label, command...
  local label=$1
  shift
  /usr/bin/time -v "$@" 2>"$work/$label.time" >/dev/null
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$label.time")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$label.time")
  # h:mm:ss or m:ss.ss to seconds
  secs=$(echo "$wall" | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  printf '%-8s wall %8.2f s   peak memory %8d KiB\n' "$label" "$secs" "$rss"
  eval "${label}_secs=$secs"
}

echo "input: $seconds s, 48000 Hz, 24 bits, 2 channels ($(du -h "$work/in.wav" | cut -f1))"
# The decoder that opens the file depends on the saved order (by default the order
# in which the plug-ins are found); the WAV is read through libsndfile here.
build/bin/quelmar order set libsndfile >/dev/null
measure quelmar build/bin/quelmar convert -q -r 44100 -b 16 -o "$work/ours.wav" "$work/in.wav"
measure sox sox "$work/in.wav" -r 44100 -b 16 "$work/theirs.wav"
awk -v q="$quelmar_secs" -v s="$sox_secs" 'BEGIN { printf "wall-time ratio quelmar/sox: %.3f\n", q / s }'
# The same with only the two plug-ins the job needs in the plug-in folder: most of
# the memory above is the code of the FFmpeg and libcurl plug-ins and libraries.
mkdir -p "$work/plugins"
cp build/lib/quelmar/plugins/zqsndfile.so build/lib/quelmar/plugins/zqsoxr.so "$work/plugins/"
measure quelmar2 build/bin/quelmar --plugins "$work/plugins" convert -q -r 44100 -b 16 -o "$work/ours2.wav" "$work/in.wav"
# sox adds TPDF dither when it reduces the bit depth; without it (-D) for context.
measure sox_D sox -D "$work/in.wav" -r 44100 -b 16 "$work/theirs-D.wav"
build/bin/bench_signal quality "$work/ours.wav" "$work/theirs.wav" "$work/theirs-D.wav" | sed "s|$work/||"
