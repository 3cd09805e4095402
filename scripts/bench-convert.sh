#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The speed of the main job against the libraries it calls.
#
# Compares, in one run with interleaved repetitions (min, median and max of each
# figure):
#   - `quelmar convert -r 44100 -b 16` of a ten-minute and a ten-second 48 kHz
#     24-bit stereo WAV with the floor (bench_floor: libsndfile, libsoxr at the
#     converter's settings and libsndfile called directly) and with sox;
#   - the same of a one-minute MP3 (made by `quelmar convert -t mp3`) with the
#     floor, where the MP3 is decoded by libsndfile on both sides;
#   - `quelmar info` on a WAV, an MP3 and a FLAC with soxi, every plug-in
#     installed and the default decoder order (a settings file in which nothing
#     was chosen, as the first run leaves it);
#   - the peak memory of each (/usr/bin/time -v);
#   - a batch of 30-second files with `quelmar convert -j N` and with the floor
#     run as N parallel processes, for N = 1, 2, 4, 8 and nproc.
# Every quelmar output is checked against the floor's, byte for byte, on every
# run; the quality of the outputs (SNR against the exact signal, a sum of sines
# computed at 44.1 kHz; bench/convert/Signal.cpp) is printed once, and, when
# strace is installed, the system calls of one batch.
#
#   scripts/bench-convert.sh [REPEATS]     (default 5)
# QUELMAR_BENCH_SECONDS (default 600) and QUELMAR_BENCH_FILES (default 64) change
# the long file's length and the batch's size; QUELMAR_BENCH_SETTINGS_DIR puts the
# settings file elsewhere (on a RAM disk such as /dev/shm its writes at shutdown
# cost no disk flush: the difference is their cost).
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-5}
long_seconds=${QUELMAR_BENCH_SECONDS:-600}
files=${QUELMAR_BENCH_FILES:-64}
cores=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMAR_BUILD_BENCH=ON >build.configure.log 2>&1 ||
  { cat build.configure.log; exit 1; }
cmake --build build -j "$cores" >/dev/null
bin=$PWD/build/bin
for tool in sox soxi; do
  command -v $tool >/dev/null || { echo "$tool is needed (apt-get install sox libsox-fmt-mp3)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quelmar-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
settings=$(mktemp -d "${QUELMAR_BENCH_SETTINGS_DIR:-$work}/quelmar-settings.XXXXXX")
trap 'rm -rf "$work" "$settings"' EXIT
export QUELMAR_REGISTRY="$settings/registry.reg"
results=$work/results  # label repetition wall-seconds peak-KiB
: >"$results"

"$bin/bench_signal" make "$work/long.wav" "$long_seconds"
"$bin/bench_signal" make "$work/short.wav" 10
mkdir -p "$work/batch" "$work/batch-quelmar" "$work/batch-floor"
"$bin/bench_signal" make "$work/minute.wav" 60
"$bin/bench_signal" make "$work/batch/f001.wav" 30
names=(f001)
for ((i = 2; i <= files; i++)); do
  name=$(printf 'f%03d' "$i")
  cp "$work/batch/f001.wav" "$work/batch/$name.wav"
  names+=("$name")
done
# The WAV is read through libsndfile whatever order the plug-ins are found in.
"$bin/quelmar" order set libsndfile >/dev/null
"$bin/quelmar" convert -q -t mp3 -o "$work/mp3.mp3" "$work/minute.wav"
"$bin/quelmar" convert -q -t mp3 -o "$work/short.mp3" "$work/short.wav"
"$bin/quelmar" convert -q -t flac -o "$work/short.flac" "$work/short.wav"
# `info` with the default order: settings of their own, written once by a first run.
info_settings=$settings/info-registry.reg
QUELMAR_REGISTRY=$info_settings "$bin/quelmar" info "$work/short.wav" >/dev/null

now() { echo "${EPOCHREALTIME/[.,]/}"; }  # microseconds

# measure LABEL REP COMMAND...: the wall time of a plain run and the peak memory of
# a second run under /usr/bin/time; commands of a second or more are run once,
# under /usr/bin/time, for both (its own cost is then lost in the noise).
measure() {
  local label=$1 rep=$2
  shift 2
  local start end wall rss
  if [[ $label == long-* || $label == batch-* ]]; then
    start=$(now)
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
    end=$(now)
  else
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  fi
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", (b - a) / 1e6 }')
  rss=$(tail -n 1 "$work/rss")
  echo "$label $rep $wall $rss" >>"$results"
}

same() {  # OURS FLOOR: the outputs must be identical
  cmp -s "$1" "$2" || { echo "quelmar's output $1 differs from the floor's $2" >&2; exit 1; }
}

jobs_list=(1 2 4 8 "$cores")
echo "inputs: $long_seconds s and 10 s, $files x 30 s; 48000 Hz, 24 bits, 2 channels; $repeats repetitions"
for ((rep = 1; rep <= repeats; rep++)); do
  for size in long short mp3; do
    input=$work/$size.wav
    [[ $size == mp3 ]] && input=$work/mp3.mp3
    measure "$size-floor" $rep "$bin/bench_floor" "$input" "$work/$size-floor.wav" 44100 16
    measure "$size-quelmar" $rep "$bin/quelmar" convert -q -f -r 44100 -b 16 -o "$work/$size-quelmar.wav" "$input"
    [[ $size == mp3 ]] || measure "$size-sox" $rep sox "$input" -r 44100 -b 16 "$work/$size-sox.wav"
    same "$work/$size-quelmar.wav" "$work/$size-floor.wav"
  done
  for ext in wav mp3 flac; do
    QUELMAR_REGISTRY=$info_settings measure "info-$ext-quelmar" $rep "$bin/quelmar" info "$work/short.$ext"
    measure "info-$ext-soxi" $rep soxi "$work/short.$ext"
  done
  for j in "${jobs_list[@]}"; do
    rm -f "$work"/batch-quelmar/* "$work"/batch-floor/*
    measure "batch-floor-$j" $rep sh -c 'j=$0 floor=$1 w=$2; shift 2; printf "%s\n" "$@" | xargs -P "$j" -I{} "$floor" "$w/batch/{}.wav" "$w/batch-floor/{}.wav" 44100 16' \
      "$j" "$bin/bench_floor" "$work" "${names[@]}"
    measure "batch-quelmar-$j" $rep "$bin/quelmar" convert -q -f -j "$j" -r 44100 -b 16 -d "$work/batch-quelmar" "$work"/batch/*.wav
    for name in "${names[@]}"; do same "$work/batch-quelmar/$name.wav" "$work/batch-floor/$name.wav"; done
  done
  echo "repetition $rep done: every output identical to the floor's"
done

# The figures: min, median and max over the repetitions; a ratio is taken within
# each repetition first.
awk -v jobs="${jobs_list[*]}" -v long="$long_seconds" '
  { wall[$1, $2] = $3; rss[$1, $2] = $4; if ($2 > reps) reps = $2 }
  function sorted3(v, n,   i, j, t) {  # sorts v[1..n]; "min median max"
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return sprintf("%10.3f %10.3f %10.3f", v[1], (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2, v[n])
  }
  function row(title, a, b, kind,   r, v) {  # a alone, or a / b
    for (r = 1; r <= reps; r++) {
      v[r] = kind == "rss" ? rss[a, r] / 1024 : wall[a, r]
      if (b != "") v[r] = kind == "rss" ? rss[a, r] / rss[b, r] : wall[a, r] / wall[b, r]
      if (kind == "speedup") v[r] = wall[b, r] / wall[a, r]
    }
    printf "%-52s %s\n", title, sorted3(v, reps)
  }
  END {
    printf "%-52s %10s %10s %10s\n", "figure", "min", "median", "max"
    split("long short", sizes, " ")
    for (s = 1; s <= 2; s++) {
      n = sizes[s] == "long" ? long "-second" : "10-second"
      row(n " convert, quelmar wall (s)", sizes[s] "-quelmar", "", "wall")
      row(n " convert, floor wall (s)", sizes[s] "-floor", "", "wall")
      row(n " convert, sox wall (s)", sizes[s] "-sox", "", "wall")
      row(n " convert, quelmar/floor wall", sizes[s] "-quelmar", sizes[s] "-floor", "wall")
      row(n " convert, quelmar/sox wall", sizes[s] "-quelmar", sizes[s] "-sox", "wall")
      row(n " convert, quelmar peak memory (MiB)", sizes[s] "-quelmar", "", "rss")
      row(n " convert, floor peak memory (MiB)", sizes[s] "-floor", "", "rss")
      row(n " convert, sox peak memory (MiB)", sizes[s] "-sox", "", "rss")
    }
    row("1-minute MP3 convert, quelmar wall (s)", "mp3-quelmar", "", "wall")
    row("1-minute MP3 convert, floor wall (s)", "mp3-floor", "", "wall")
    row("1-minute MP3 convert, quelmar/floor wall", "mp3-quelmar", "mp3-floor", "wall")
    split("wav mp3 flac", kinds, " ")
    for (k = 1; k <= 3; k++) {
      x = kinds[k]
      row("info " x ", quelmar wall (s)", "info-" x "-quelmar", "", "wall")
      row("info " x ", soxi wall (s)", "info-" x "-soxi", "", "wall")
      row("info " x ", quelmar/soxi wall", "info-" x "-quelmar", "info-" x "-soxi", "wall")
      row("info " x ", quelmar peak memory (MiB)", "info-" x "-quelmar", "", "rss")
      row("info " x ", soxi peak memory (MiB)", "info-" x "-soxi", "", "rss")
    }
    n = split(jobs, j, " ")
    for (i = 1; i <= n; i++) {
      row("batch -j " j[i] ", quelmar wall (s)", "batch-quelmar-" j[i], "", "wall")
      row("batch " j[i] " floor processes, wall (s)", "batch-floor-" j[i], "", "wall")
      row("batch -j " j[i] ", quelmar/floor wall", "batch-quelmar-" j[i], "batch-floor-" j[i], "wall")
      if (i > 1) {
        row("batch -j " j[i] ", quelmar speed-up over -j 1", "batch-quelmar-" j[i], "batch-quelmar-1", "speedup")
        row("batch " j[i] " floor processes, speed-up over 1", "batch-floor-" j[i], "batch-floor-1", "speedup")
      }
      row("batch -j " j[i] ", quelmar peak memory (MiB)", "batch-quelmar-" j[i], "", "rss")
    }
  }' "$results"

"$bin/bench_signal" quality "$work/long-quelmar.wav" "$work/long-sox.wav" | sed "s|$work/||"

if command -v strace >/dev/null; then
  # System calls of one batch at -j nproc (strace slows the run: counts only).
  rm -f "$work"/batch-quelmar/*
  strace -f -c -o "$work/strace" "$bin/quelmar" convert -q -f -j "$cores" -r 44100 -b 16 -d "$work/batch-quelmar" \
    "$work"/batch/*.wav >/dev/null
  # strace -c rows: % time, seconds, usecs/call, calls, [errors,] name
  awk -v files="$files" -v j="$cores" '
    $NF == "total" { total = $4 }
    $NF ~ /^(read|write|futex)$/ { calls[$NF] = $4; seconds[$NF] = $2 }
    END {
      printf "system calls, batch of %d at -j %d: %d in all", files, j, total
      for (c in calls) printf ", %s %d (%.3f s)", c, calls[c], seconds[c]
      printf "\n"
    }' "$work/strace"
  QUELMAR_REGISTRY=$info_settings strace -f -c -o "$work/strace" "$bin/quelmar" info "$work/short.wav" >/dev/null
  awk '$NF == "total" { total = $4 } $NF == "fsync" { n = $4 } $NF == "openat" { opens = $4 }
    END { printf "one quelmar info of the WAV: %d system calls, %d openat, %d fsync\n", total, opens, n }' \
    "$work/strace"
fi
