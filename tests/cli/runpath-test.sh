#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program's library search path names no folder relative to the current
# one: each entry of its RUNPATH (or RPATH) is absolute or starts at $ORIGIN.
# An empty entry, which a linker pads a path with, stands for the current
# folder, where a library planted there would be loaded first.
#
#   runpath-test.sh <program>
set -euo pipefail
program=$1
path=$(objdump -p "$program" | awk '$1 == "RUNPATH" || $1 == "RPATH" { print $2 }')
[[ -z $path ]] && { echo "runpath test: $program has no search path"; exit 0; }
relative=$(awk -F: '{ for (i = 1; i <= NF; i++) if ($i !~ /^(\/|\$ORIGIN(\/|$))/) print "\"" $i "\"" }' <<<"$path")
[[ -z $relative ]] || { echo "runpath test: $program searches $relative (of '$path'): not an absolute folder" >&2; exit 1; }
echo "runpath test: $program searches $path"
