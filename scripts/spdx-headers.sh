#!/usr/bin/env bash
# Puts the SPDX-License-Identifier line at the top of every source file that git
# tracks and that lacks it (after a first line that must stay first: #!,
# #compdef, an editor's -*- line). Files that have it stay as they are, so it
# runs again as often as new files arrive.
#
#   scripts/spdx-headers.sh           add the line where it is missing
#   scripts/spdx-headers.sh --check   only list the files that lack it (exit 1 if any)
set -euo pipefail
cd "$(dirname "$0")/.."

tag="SPDX-License-Identifier: MIT"
check=0
[[ ${1:-} == --check ]] && check=1
status=0
while IFS= read -r -d '' file; do
  [[ -f $file && ! -L $file ]] || continue
  case $file in
    *.cpp | *.cc | *.c | *.h | *.hpp | *.rc) line="// $tag" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.cmake.in | *.pc.in | *.sh | *.py | *.bash | */_quelmar | \
      *.supp | debian/rules) line="# $tag" ;;
    *.def) line="; $tag" ;;
    *.map) line="/* $tag */" ;;
    *.1) line=".\\\" $tag" ;;
    *) continue ;;
  esac
  head -n 5 "$file" | grep -q "SPDX-License-Identifier" && continue
  if ((check)); then
    echo "$file"
    status=1
    continue
  fi
  first=$(head -n 1 "$file")
  eol=$'\n'
  [[ $first == *$'\r' ]] && eol=$'\r\n'
  if [[ $first == '#!'* || $first == '#compdef'* || $first == *'-*-'* ]]; then
    { head -n 1 "$file"; printf '%s%s' "$line" "$eol"; tail -n +2 "$file"; } >"$file.spdx"
  else
    { printf '%s%s' "$line" "$eol"; cat "$file"; } >"$file.spdx"
  fi
  chmod --reference="$file" "$file.spdx"
  mv "$file.spdx" "$file"
done < <(git ls-files -z)
exit $status
