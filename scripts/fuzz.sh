#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs one of them, or all in turn, for a while:
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   scripts/fuzz.sh all 5                     every target for 5 s (the test run)
#   scripts/fuzz.sh registry_file 1200 -jobs=2 -workers=2
#
# Targets: registry_file, track_info, path, url_text, order_text. Each starts from
# its seeds in tests/fuzz/corpus/TARGET and keeps what it finds in
# build-fuzz/corpus/TARGET, so that later runs go on from there. An input that
# breaks a target is saved in build-fuzz/artifacts/TARGET/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(registry_file track_info path url_text order_text)
if (($# < 2)) || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET|all SECONDS [libFuzzer options...]" >&2
  echo "targets: ${all_targets[*]}" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2
if [[ $target == all ]]; then
  targets=("${all_targets[@]}")
elif [[ " ${all_targets[*]} " == *" $target "* ]]; then
  targets=("$target")
else
  echo "unknown fuzz target: $target (one of: ${all_targets[*]})" >&2
  exit 2
fi

QUELMAR_WINDOWS=0 bash scripts/install-deps.sh
build=${QUELMAR_FUZZ_BUILD:-build-fuzz}
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DQUELMAR_FUZZ=ON -DQUELMAR_SANITIZE=address,undefined,fuzzer-no-link >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "${QUELMAR_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

build=$(cd "$build" && pwd) seeds=$PWD/tests/fuzz/corpus
status=0
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t artifacts=$build/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  echo "==== fuzz $t for ${seconds}s"
  # libFuzzer writes the logs of -jobs into the current directory.
  (cd "$artifacts" && "$build/bin/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$@" "$corpus" "$seeds/$t") || status=1
done
exit $status
