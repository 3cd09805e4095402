#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of quelmar, asked as bash asks it: for each command line
# (the word under the cursor last), the words it offers must include the
# expected ones. The zsh completion is checked for syntax.
#
#   completion-test.sh <quelmar.bash> <_quelmar>
set -uo pipefail
source "$1" || exit 1

status=0
check() {  # expected word, then the command line's words (the last one being completed)
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quelmar
  local offered=" ${COMPREPLY[*]} "
  if [[ $offered != *" $expected "* ]]; then
    echo "completing '$*': expected '$expected', got:$offered"
    status=1
  fi
}

check convert   quelmar ""
check convert   quelmar -q conv
check --version quelmar --ver
check --rate    quelmar convert --ra
check --force   quelmar --plugins /tmp convert -
check --quiet   quelmar convert --qu
check flac      quelmar convert -t fl
check 24        quelmar convert -b 2
check 44100     quelmar convert -r 44
check set       quelmar order ""
check reset     quelmar -v order re
check name      quelmar settings --source n
check --show    quelmar settings --sh
check title-artist quelmar settings --format t
check convert   quelmar help co
check formats   quelmar form
check --json    quelmar formats --j
check --recursive quelmar convert --rec
check 44.1k     quelmar convert -r 44.

# Past the command, a file name is completed, not a command.
COMP_WORDS=(quelmar info "") COMP_CWORD=2 COMPREPLY=()
_quelmar
[[ " ${COMPREPLY[*]} " != *" convert "* ]] || { echo "info offers commands as its arguments"; status=1; }

if command -v zsh >/dev/null; then
  zsh -n "$2" || { echo "the zsh completion does not parse"; status=1; }
fi
exit $status
