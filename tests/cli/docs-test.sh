#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every option that a command's --help lists is described in the manual page
# and offered by both shell completions, and the manual page is of the
# program's version and formats without warnings.
#
#   docs-test.sh <quelmar> <quelmar.1> <quelmar.bash> <_quelmar>
set -uo pipefail
quelmar=$1 manual=$2 bash_completion=$3 zsh_completion=$4
status=0
for command in "" list info convert formats order settings; do
  # shellcheck disable=SC2086
  help=$("$quelmar" $command --help) || { echo "quelmar $command --help failed"; status=1; continue; }
  for option in $(grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' <<<"$help" | tr -d ' ,' | sort -u); do
    [[ $option == -h || $option == --help ]] && continue
    grep -qF -- "${option//-/\\-}" "$manual" || { echo "quelmar.1 lacks $option (quelmar $command)"; status=1; }
    grep -qE -- "(^|[ \"'(|{])$option([ \"'|)=+}\[]|$)" "$bash_completion" ||
      { echo "the bash completion lacks $option (quelmar $command)"; status=1; }
    grep -qE -- "(^|[ \"'()|{,])$option([ \"'|)=+}\[,]|$)" "$zsh_completion" ||
      { echo "the zsh completion lacks $option (quelmar $command)"; status=1; }
  done
done
version=$("$quelmar" --version | head -n1)
grep -q "^\.TH QUELMAR 1 .*\"Quelmar ${version#quelmar }\"" "$manual" ||
  { echo "quelmar.1 is not the manual of $version"; status=1; }
warnings=$(groff -man -ww -z "$manual" 2>&1)
[[ -z $warnings ]] || { echo "quelmar.1: $warnings"; status=1; }
exit $status
