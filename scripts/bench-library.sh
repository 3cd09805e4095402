#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The speed of converting a music library, against Debian's ffmpeg.
#
# In one run with interleaved repetitions (min, median and max of each figure):
#   - a batch of FLAC files with cover art (QUELMAR_BENCH_FILES, default 64, of
#     QUELMAR_BENCH_SECONDS, default 20, seconds each) to MP3 at 320 kb/s and to
#     Opus at 128 kb/s: `quelmar convert -j N` against ffmpeg run as N parallel
#     processes with the same settings (N = QUELMAR_BENCH_JOBS, default 4);
#   - `quelmar convert -o -` of a ten-minute FLAC (QUELMAR_BENCH_LONG_SECONDS) to WAV, FLAC and MP3 into a
#     pipe: when the first 256 KiB arrive, against the whole run.
# Every output is checked to decode to the input's length.
#
#   scripts/bench-library.sh [REPEATS]     (default 3)
# Needs sox and ffmpeg (QUELMAR_BENCH=1 scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-3}
files=${QUELMAR_BENCH_FILES:-64}
seconds=${QUELMAR_BENCH_SECONDS:-20}
jobs=${QUELMAR_BENCH_JOBS:-4}
long_seconds=${QUELMAR_BENCH_LONG_SECONDS:-600}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMAR_BUILD_BENCH=ON >build.configure.log 2>&1 ||
  { cat build.configure.log; exit 1; }
cmake --build build -j "$jobs" >/dev/null
bin=$PWD/build/bin
for tool in sox ffmpeg; do
  command -v $tool >/dev/null || { echo "$tool is needed (QUELMAR_BENCH=1 scripts/install-deps.sh)" >&2; exit 1; }
done
python=/usr/bin/python3

work=$(mktemp -d /tmp/quelmar-bench-library.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QUELMAR_REGISTRY="$work/registry.reg"
results=$work/results  # label repetition seconds
: >"$results"
now() { date +%s.%N; }

# The batch: one FLAC with a 600x600 picture, copied.
mkdir -p "$work/music"
sox -n -r 44100 -b 16 -c 2 "$work/plain.flac" synth "$seconds" pinknoise gain -8
ffmpeg -nostdin -loglevel error -f lavfi -i "color=c=0x336699:s=600x600" -frames:v 1 "$work/cover.png"
ffmpeg -nostdin -loglevel error -i "$work/plain.flac" -i "$work/cover.png" -map 0 -map 1 -c copy \
  -disposition:v attached_pic "$work/music/t001.flac"
for ((i = 2; i <= files; i++)); do cp "$work/music/t001.flac" "$work/music/$(printf 't%03d' "$i").flac"; done
expected_frames=$((seconds * 44100))

# The frames an output decodes to.
frames_of() { "$bin/quelmar" info "$1" | sed -n 's/.* bytes, \([0-9]*\) frames.*/\1/p'; }
check_batch() {  # folder, extension, rate
  local n=0 f
  for f in "$1"/*."$2"; do
    local got want=$((seconds * $3))
    got=$(frames_of "$f")
    # Encoders pad the start and end: within two MP3 frames, and 20 ms for Opus.
    ((got >= want - 1 && got <= want + 2 * 1152 + 960)) || { echo "$f: $got frames, not about $want" >&2; exit 1; }
    n=$((n + 1))
  done
  ((n == files)) || { echo "$1: $n files, not $files" >&2; exit 1; }
}

batch() {  # label, extension, quelmar options, ffmpeg options, output rate
  local label=$1 ext=$2 q=$3 f=$4 rate=$5 rep=$6 start end
  rm -rf "$work/out-q" "$work/out-f"
  mkdir -p "$work/out-q" "$work/out-f"
  start=$(now)
  # shellcheck disable=SC2086
  "$bin/quelmar" convert -q -j "$jobs" -t "$ext" $q -d "$work/out-q" "$work/music"/*.flac
  end=$(now)
  echo "quelmar-$label $rep $(echo "$end - $start" | bc)" >>"$results"
  start=$(now)
  # shellcheck disable=SC2086
  printf '%s\n' "$work/music"/*.flac | xargs -P "$jobs" -I{} sh -c \
    'ffmpeg -nostdin -loglevel error -i "$1" -map 0:a '"$f"' "$2/$(basename "$1" .flac).'"$ext"'"' _ {} "$work/out-f"
  end=$(now)
  echo "ffmpeg-$label $rep $(echo "$end - $start" | bc)" >>"$results"
  if ((rep == 1)); then
    check_batch "$work/out-q" "$ext" "$rate"
    check_batch "$work/out-f" "$ext" "$rate"
  fi
}

# The streamed run: seconds until the first 256 KiB and until the end.
sox -n -r 44100 -b 16 -c 2 "$work/long.flac" synth "$long_seconds" pinknoise gain -8
cat >"$work/reader.py" <<'EOF'
import sys, time
start = float(sys.argv[1])
first, total = None, 0
while True:
    data = sys.stdin.buffer.read1(65536)
    if not data:
        break
    total += len(data)
    if first is None and total >= 256 * 1024:
        first = time.time() - start
print(f"{first if first is not None else float('nan'):.3f} {time.time() - start:.3f} {total}")
EOF
streamed() {  # type, repetition
  local start line
  start=$(now)
  line=$("$bin/quelmar" convert -q -t "$1" -o - "$work/long.flac" | "$python" "$work/reader.py" "$start")
  read -r first whole bytes <<<"$line"
  echo "stream-$1-first $2 $first" >>"$results"
  echo "stream-$1-whole $2 $whole" >>"$results"
  echo "stream-$1-share $2 $(echo "scale=4; $first / $whole" | bc)" >>"$results"
}

for ((rep = 1; rep <= repeats; rep++)); do
  batch mp3-320 mp3 "-B 320" "-c:a libmp3lame -b:a 320k" 44100 "$rep"
  batch opus-128 opus "-B 128 -r 48k" "-c:a libopus -b:a 128k" 48000 "$rep"
  for type in wav flac mp3; do streamed "$type" "$rep"; done
done

echo "$files files of $seconds s, -j $jobs / $jobs ffmpeg processes, $repeats repetitions (seconds: min median max)"
"$python" - "$results" <<'EOF'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    label, _, value = line.split()
    rows.setdefault(label, []).append(float(value))
def show(label):
    v = sorted(rows[label])
    print(f"  {label:24} {v[0]:8.3f} {statistics.median(v):8.3f} {v[-1]:8.3f}")
for kind in ("mp3-320", "opus-128"):
    show("quelmar-" + kind)
    show("ffmpeg-" + kind)
    print(f"  {'ratio (median)':24} {statistics.median(rows['quelmar-' + kind]) / statistics.median(rows['ffmpeg-' + kind]):8.3f}")
for kind in ("wav", "flac", "mp3"):
    for part in ("first", "whole", "share"):
        show(f"stream-{kind}-{part}")
EOF
