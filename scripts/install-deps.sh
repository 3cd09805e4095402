#!/usr/bin/env bash
# Installs what the build, the plug-ins, the tests and the Windows cross build
# need, from Debian's packages. Does nothing for packages already present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-14 libclang-rt-14-dev
  libgtest-dev googletest libbenchmark-dev
  libsndfile1-dev libsoxr-dev libcurl4-openssl-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libwxgtk3.2-dev
  libcli11-dev zsh
  sox python3-pyftpdlib openssl ca-certificates xvfb xauth x11-utils xdotool imagemagick
)
if [[ "${QUELMAR_WINDOWS:-1}" == 1 ]]; then
  packages+=(g++-mingw-w64-i686 wine wine32:i386)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=""
[[ $(id -u) == 0 ]] || sudo=sudo
if [[ " ${missing[*]} " == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
