#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every test on this machine: installs what is missing, then builds and
# tests the Linux library natively, again under AddressSanitizer and
# UndefinedBehaviorSanitizer, its concurrency tests under ThreadSanitizer, each
# fuzz target for a few seconds, the 32-bit and the 64-bit Windows library under
# Wine, and the Debian packages (built, checked with lintian, installed, used and
# purged). Each stage says what it cost.
#
#   scripts/test.sh            all of them
#   QUELMAR_TEST_TARGETS="linux win32" scripts/test.sh   a subset of
#                              linux sanitize tsan fuzz win32 win64 debian
set -euo pipefail
cd "$(dirname "$0")/.."

targets=${QUELMAR_TEST_TARGETS:-linux sanitize tsan fuzz win32 win64 debian}
jobs=${QUELMAR_JOBS:-$(nproc)}  # QUELMAR_JOBS caps build and test jobs on a shared machine
windows=""
[[ " $targets " == *" win32 "* ]] && windows+=" 32"
[[ " $targets " == *" win64 "* ]] && windows+=" 64"
QUELMAR_DEBIAN=0
[[ " $targets " == *" debian "* ]] && QUELMAR_DEBIAN=1
started=$SECONDS
QUELMAR_WINDOWS=${windows:-0} QUELMAR_DEBIAN=$QUELMAR_DEBIAN bash scripts/install-deps.sh
echo "==== set-up: $((SECONDS - started)) s"

# Tests must never touch the user's own settings.
export QUELMAR_REGISTRY="$(mktemp -d)/registry.reg"

status=0
run() {  # name, build folder, cmake arguments...
  local name=$1 dir=$2
  shift 2
  echo "==== $name"
  cmake -S . -B "$dir" -G Ninja -DQUELMAR_REQUIRE_PLUGINS=ON "$@" >"$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs" || return 1
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" || return 1
}

# A Windows build under Wine, in a prefix of its own: name, build folder,
# toolchain file, Wine architecture (win32 or win64).
windows_run() {
  local name=$1 dir=$2 toolchain=$3 arch=$4 status=0
  WINEPREFIX=$(mktemp -d "/tmp/quelmar-$name.XXXXXX")
  export WINEPREFIX WINEDEBUG=-all
  WINEARCH=$arch wineboot -i >/dev/null 2>&1 || true
  # No debugger for an unhandled fault: the process ends at once with the
  # fault's status, where Wine's debugger can keep it waiting until the
  # test's timeout.
  for view in 32 64; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d '' /f \
      /reg:$view >/dev/null 2>&1 || true
  done
  # The dialog tests open real windows: without a display they go to Wine's
  # null graphics driver, which takes effect once the server restarts.
  if [[ -z ${DISPLAY:-} ]]; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
  fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  # Then the installer and the zip: installed silently, used and uninstalled.
  if run "$name" "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DQUELMAR_BUILD_BENCH=OFF; then
    if cmake --build "$dir" --target package >"$dir.package.log" 2>&1; then
      bash tests/sdk/windows-installer-test.sh "$dir" || status=1
    else
      cat "$dir.package.log"; status=1
    fi
  else
    status=1
  fi
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  unset WINEPREFIX
  return $status
}

for target in $targets; do
  stage_started=$SECONDS
  case $target in
    linux)
      # The benchmarks are built here only: the other stages would build them again.
      run linux build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMAR_BUILD_BENCH=ON || status=1 ;;
    sanitize)
      # intercept_tls_get_addr=0: this runtime's look at dynamic TLS blocks takes
      # some malloc'd blocks for an old glibc's header and its leak check then
      # crashes at exit (seen with the plug-ins' libraries loaded and unloaded).
      ASAN_OPTIONS=detect_leaks=1:handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:allow_user_segv_handler=1:intercept_tls_get_addr=0 \
      UBSAN_OPTIONS=print_stacktrace=1 \
      LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
        run sanitize build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUELMAR_SANITIZE=address,undefined \
          -DQUELMAR_BUILD_BENCH=OFF || status=1 ;;
    tsan)
      # Only the programs that hold the concurrency tests, built with clang.
      echo "==== tsan"
      { cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
          -DQUELMAR_SANITIZE=thread -DQUELMAR_REQUIRE_PLUGINS=ON >build-tsan.configure.log 2>&1 || { cat build-tsan.configure.log; false; }; } &&
        cmake --build build-tsan -j "$jobs" --target manager_tests audio_tests plugin_tests &&
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/bin/manager_tests --gtest_filter='Concurrency.*' &&
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/bin/audio_tests --gtest_filter='*Concurrency.*' &&
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/bin/plugin_tests --gtest_filter='*Concurrency*' ||
        status=1 ;;
    fuzz)
      echo "==== fuzz"
      bash scripts/fuzz.sh all "${QUELMAR_FUZZ_SECONDS:-5}" || status=1 ;;
    win32)
      windows_run win32 build-win32 cmake/mingw-i686.cmake win32 || status=1 ;;
    win64)
      windows_run win64 build-win64 cmake/mingw-x86_64.cmake win64 || status=1 ;;
    debian)
      echo "==== debian"
      QUELMAR_JOBS=$jobs bash scripts/debian-test.sh || status=1 ;;
    *)
      echo "unknown target: $target" >&2; status=1 ;;
  esac
  echo "==== $target: $((SECONDS - stage_started)) s"
done
echo "==== all: $((SECONDS - started)) s"

if ((status == 0)); then echo "all test runs passed"; else echo "some test runs FAILED"; fi
exit $status
