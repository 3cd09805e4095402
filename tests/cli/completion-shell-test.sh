#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The completions as a user meets them: an interactive bash, and zsh, in a
# terminal of tmux, with keys typed and the command line read back. File names
# with spaces and other special characters stay one word, `order set` completes
# the decoders of the command line's plug-in folder, and -t the containers,
# both as the program lists them. Exits 77 (skipped) without tmux.
#
#   completion-shell-test.sh <folder of quelmar> <quelmar.bash> <_quelmar> <fixture folder> <examples folder>
set -uo pipefail
bindir=$(realpath "$1") bash_completion=$(realpath "$2") zsh_completion=$(realpath "$3") fixtures=$(realpath "$4") examples=$(realpath "$5")
command -v tmux >/dev/null || { echo "SKIPPED: tmux is not installed"; exit 77; }

work=$(mktemp -d)
socket=""
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/plugins" "$work/zsh"
cd "$work" || exit 1
touch "Raw Song.flac" "It's live & \$5.wav"
# Decoders of their own: "Decoder A", "Decoder B", "Decoder C".
for module in dialog_decoder_a dialog_decoder_b dialog_decoder_c; do
  ln -s "$fixtures/$module.so" "plugins/zq$module.so"
done
# An encoder that writes WAV alone: -t offers what the program lists.
mkdir "$work/wav-only"
ln -s "$examples/zqwavwriter.so" "$work/wav-only/zqwavwriter.so"
cp "$zsh_completion" zsh/_quelmar

status=0
keys() { tmux -L "$socket" send-keys -t quelmar "$@"; }
line() { tmux -L "$socket" capture-pane -p -t quelmar 2>/dev/null | grep -v '^$' | tail -n 1; }
# Types the text, Tab and a mark, and waits (at most 30 s, for a busy machine)
# for the command line to read as expected; then clears the line. The mark,
# read after the completion, shows the space that ends a single completion.
check() {  # shell, typed text, expected command line
  local shell=$1 typed=$2 expected="$3#" i got=""
  keys -l "$typed"
  keys Tab
  keys -l "#"
  for ((i = 0; i < 300; i++)); do
    got=$(line)
    [[ $got == "$ expected" || $got == "$ $expected" ]] && break
    sleep 0.1
  done
  if [[ $got != "$ $expected" ]]; then
    echo "$shell: typing '$typed' and Tab gave '$got', expected '\$ $expected'"
    status=1
  fi
  keys C-u
}
start() {  # name, command...
  [[ -z $socket ]] || tmux -L "$socket" kill-server 2>/dev/null
  socket=quelmar-completion-$1-$$
  shift
  tmux -L "$socket" new-session -d -s quelmar -x 200 -y 20 -c "$work" \
    env -i HOME="$work/home" PATH="$bindir:/usr/bin:/bin" TERM=xterm QUELMAR_REGISTRY="$work/registry.reg" "$@"
}
ready() {  # waits for the prompt after the set-up line
  local i
  for ((i = 0; i < 300; i++)); do [[ $(line) == '$' || $(line) == '$ ' ]] && return 0; sleep 0.1; done
  echo "the shell did not start: $(line)"; exit 1
}
cases() {  # shell
  check "$1" "quelmar info Raw" 'quelmar info Raw\ Song.flac '
  check "$1" "quelmar convert -f It" "quelmar convert -f It\\'s\\ live\\ \\&\\ \\\$5.wav "
  check "$1" "quelmar order set libsnd" 'quelmar order set libsndfile\ decoder '
  check "$1" "quelmar --plugins plugins order set Decoder\\ B" 'quelmar --plugins plugins order set Decoder\ B '
  check "$1" "quelmar convert -t fla" 'quelmar convert -t flac '
  check "$1" "quelmar --plugins wav-only convert -t w" 'quelmar --plugins wav-only convert -t wav '
}

start bash bash --norc --noprofile -i
keys -l "PS1='\$ '; source '$bash_completion'; clear"
keys Enter
ready
cases bash

# As most users have it: with bash-completion's helpers (_init_completion, _filedir).
if [[ -f /usr/share/bash-completion/bash_completion ]]; then
  start bash-completion bash --norc --noprofile -i
  keys -l "PS1='\$ '; source /usr/share/bash-completion/bash_completion; source '$bash_completion'; clear"
  keys Enter
  ready
  cases "bash with bash-completion"
fi

if command -v zsh >/dev/null; then
  start zsh zsh -f -i
  keys -l "PS1='\$ '; fpath=('$work/zsh' \$fpath); autoload -Uz compinit; compinit -u -d '$work/zcompdump'; clear"
  keys Enter
  ready
  cases zsh
fi
exit $status
