#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the build, the plug-ins, the tests and the Windows cross build
# need, from Debian's packages. Does nothing for packages already present. It
# builds the Linux FFmpeg plug-in's audio-only FFmpeg from Debian's source
# (scripts/linux-ffmpeg.sh; under a minute the first time), the Linux tag
# module's static TagLib (scripts/linux-taglib.sh; seconds), and for each Windows
# target the plug-ins' libraries (scripts/windows-deps.sh: minutes the first
# time), into caches outside the clone; seconds afterwards. QUELMAR_WINDOWS names
# the Windows targets: "32" (or "1") for 32-bit, "64" for 64-bit, "32 64" (the
# default) for both, "0" for none; each brings its cross tools and Wine. With
# QUELMAR_DEBIAN=1, also what building and checking the Debian packages needs;
# with QUELMAR_BENCH=1, what the benchmarks compare with.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=()
for w in ${QUELMAR_WINDOWS-32 64}; do
  case $w in
    0) ;;
    1 | 32 | win32) windows+=(i686) ;;
    64 | win64) windows+=(x86_64) ;;
    *) echo "QUELMAR_WINDOWS: unknown Windows target '$w' (32, 64 or 0)" >&2; exit 2 ;;
  esac
done

packages=(
  cmake ninja-build g++ pkg-config clang-14 libclang-rt-14-dev
  libgtest-dev googletest libbenchmark-dev
  libsndfile1-dev libflac-dev libsoxr-dev libcurl4-openssl-dev libtag1-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libwxgtk3.2-dev
  dpkg-dev nasm  # for the audio-only FFmpeg built from Debian's source (scripts/linux-ffmpeg.sh)
  libcli11-dev nlohmann-json3-dev zsh tmux bash-completion
  sox libsox-fmt-mp3 python3-pyftpdlib openssl ca-certificates xvfb xauth x11-utils xdotool imagemagick
)
if ((${#windows[@]} > 0)); then
  packages+=(wine
    autoconf automake libtool  # for the libraries' source packages
    nsis)  # the installer
fi
if [[ "${QUELMAR_BENCH:-0}" == 1 ]]; then
  packages+=(ffmpeg)  # what scripts/bench-library.sh compares with
fi
if [[ "${QUELMAR_DEBIAN:-0}" == 1 ]]; then
  packages+=(dpkg-dev debhelper lintian)  # scripts/debian-test.sh
fi
for arch in "${windows[@]}"; do
  case $arch in
    i686) packages+=(g++-mingw-w64-i686-win32 wine32:i386) ;;
    x86_64) packages+=(g++-mingw-w64-x86-64-win32 wine64) ;;
  esac
done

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

bash scripts/linux-ffmpeg.sh >/dev/null
bash scripts/linux-taglib.sh >/dev/null
for arch in "${windows[@]}"; do
  bash scripts/windows-deps.sh "$arch" >/dev/null
done
