#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test program on a private virtual X display. Exits 77 (skipped) when
# Xvfb is not installed or does not start.
command -v Xvfb >/dev/null 2>&1 || { echo "SKIPPED: Xvfb is not installed (Debian package xvfb)"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Xvfb picks a free display number itself and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
# The server goes with the script, also when ctest stops it at its time limit.
trap 'kill $xvfb 2>/dev/null; rm -rf "$dir"' EXIT
trap 'exit 143' INT TERM
i=0
while [ ! -s "$dir/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
display=$(cat "$dir/display")
if [ -z "$display" ]; then
  echo "SKIPPED: Xvfb did not start"; cat "$dir/xvfb.log"; exit 77
fi
# GTK's own allocations are not the library's: leaks are looked for in the other tests.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
DISPLAY=:$display GDK_BACKEND=x11 NO_AT_BRIDGE=1 QUELMAR_TEST_XVFB=1 ASAN_OPTIONS=$ASAN_OPTIONS "$@"
status=$?
exit $status
