#!/usr/bin/env bash
# Installs what the build, the plug-ins, the tests and the Windows cross build
# need, from Debian's packages. Does nothing for packages already present. With
# QUELMAR_WINDOWS=1 (the default) it also builds the Windows plug-ins' libraries
# from Debian's source packages into a cache outside the clone
# (scripts/windows-deps.sh): minutes the first time, seconds afterwards. With
# QUELMAR_DEBIAN=1, also what building and checking the Debian packages needs.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config clang-14 libclang-rt-14-dev
  libgtest-dev googletest libbenchmark-dev
  libsndfile1-dev libsoxr-dev libcurl4-openssl-dev libtag1-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libwxgtk3.2-dev
  libcli11-dev nlohmann-json3-dev zsh
  sox python3-pyftpdlib openssl ca-certificates xvfb xauth x11-utils xdotool imagemagick
)
if [[ "${QUELMAR_WINDOWS:-1}" == 1 ]]; then
  packages+=(g++-mingw-w64-i686 wine wine32:i386
    dpkg-dev autoconf automake libtool nasm  # for the libraries' source packages
    nsis)  # the installer
fi
if [[ "${QUELMAR_DEBIAN:-0}" == 1 ]]; then
  packages+=(dpkg-dev debhelper lintian)  # scripts/debian-test.sh
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
  sudo=""
  [[ $(id -u) == 0 ]] || sudo=sudo
  if [[ " ${missing[*]} " == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  # One apt at a time: parallel set-ups on one machine wait for each other.
  $sudo flock /var/lock/quelmar-apt.lock apt-get update -q
  $sudo flock /var/lock/quelmar-apt.lock apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [[ "${QUELMAR_WINDOWS:-1}" == 1 ]]; then
  bash scripts/windows-deps.sh >/dev/null
fi
