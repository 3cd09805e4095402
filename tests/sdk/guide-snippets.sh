#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every C++ and CMake block of a guide must be a piece of the sources that the
# build compiles, so that no snippet shows code that does not build.
#
#   guide-snippets.sh <guide.md> <source>...
set -euo pipefail
guide=$1
shift
cat "$@" | awk -v guide="$guide" '
  FNR == NR { source = source $0 "\n"; next }
  /^```(cpp|cmake)$/ { inside = 1; block = ""; start = FNR; next }
  /^```$/ && inside {
    inside = 0; blocks++
    if (index(source, block) == 0) { printf "%s:%d: this block is not in the sources\n", guide, start; bad = 1 }
    next
  }
  inside { block = block $0 "\n" }
  END {
    if (!blocks) { printf "%s: no code blocks\n", guide; bad = 1 }
    exit bad
  }' - "$guide"
