#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the audio-only FFmpeg that the Linux FFmpeg plug-in links, from Debian's
# source package, as static position-independent libraries, into a cache outside
# the clone:
#
#   ${QUELMAR_LINUX_FFMPEG_DIR:-${XDG_CACHE_HOME:-~/.cache}/quelmar/linux-ffmpeg}/RECIPE-KEY/
#
# Debian's own FFmpeg libraries pull in about 130 shared libraries (every codec,
# network, device and graphics library it was built with); libquelmar-ffmpeg
# linked with this build needs libc and libm only, so the first file that the
# FFmpeg decoder opens costs one library load. It decodes with the same
# components as the Windows build (scripts/windows-deps.sh). A second build in
# the folder's pcm/ has the same demuxers and the PCM decoders only, for
# libquelmar-ffmpeg-pcm: the WAV and AIFF files' library, whose load and first
# open cost less than the whole one's.
#
# RECIPE is the start of this file's SHA-256, KEY a hash of the source package's
# .dsc name and of the compiler's and assembler's package versions. A folder
# counts only once it holds the marker file `complete`, written last; builds run
# under a lock on the cache folder. The .pc files hold absolute paths: a folder
# is used where it was built. cmake/LinuxFfmpeg.cmake picks the newest complete
# folder of this recipe.
#
#   scripts/linux-ffmpeg.sh      build what is missing, print the folder
set -euo pipefail

script=$(readlink -f "${BASH_SOURCE[0]}")
jobs=${QUELMAR_JOBS:-$(nproc)}
root=${QUELMAR_LINUX_FFMPEG_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quelmar/linux-ffmpeg}

say() { echo "linux-ffmpeg: $*" >&2; }
die() { say "error: $*"; exit 1; }
sudo=""
[[ $(id -u) == 0 ]] || sudo=sudo

. "$(dirname "$script")/source-cache.sh"
source_cache_enable_sources ffmpeg ffmpeg

uris=$(apt-get source --print-uris -qq ffmpeg 2>/dev/null) || die "apt-get cannot list the source package"
dsc=$(awk '{ print $2 }' <<<"$uris" | grep '\.dsc$') || die "no .dsc in: $uris"
tools=$(dpkg-query -W -f '${Package} ${Version}\n' gcc nasm) || die "gcc and nasm are needed"
recipe=$(sha256sum "$script" | cut -c1-8)
key=$(printf '%s\n%s\n' "$dsc" "$tools" | sha256sum | cut -c1-12)
prefix=$root/$recipe-$key
source_cache_claim "$root" "$prefix"

started=$SECONDS
source_cache_download "$root" "$uris" ffmpeg
sources=$root/sources

build=$prefix.build
rm -rf "$prefix" "$build"
mkdir -p "$prefix"
log=$prefix.log
say "building $dsc into $prefix with $jobs jobs (log: $log)"
dpkg-source --no-check -x "$sources/$dsc" "$build" >"$log" 2>&1 || die "cannot unpack $dsc (see $log)"
cd "$build"

# What the plug-in reads: the demuxers, the audio decoders they carry and the
# parsers those need; and what it writes: AAC in MP4 (and ADTS).
demuxers=mov,asf,matroska,aac,ac3,eac3,dts,ape,wv,ogg,mp3,flac,wav,aiff,caf,tta,amr,mpc,mpc8,tak,dsf,w64,au,shn,xwma,voc,mpeg
decoders='aac,aac_fixed,aac_latm,alac,als,wmav1,wmav2,wmapro,wmalossless,wmavoice,ac3,ac3_fixed,eac3,truehd,mlp,dca,ape,wavpack,tta,amrnb,amrwb,mpc7,mpc8,tak,dsd_*,mp1,mp1float,mp2,mp2float,mp3,mp3float,mp3adu,mp3adufloat,vorbis,opus,flac,shorten,pcm_*,adpcm_*,gsm,gsm_ms,qdm2,qdmc,mace3,mace6,atrac1,atrac3,atrac3p,nellymoser,ra_144,ra_288,cook,sipr,speex,g723_1,g729'
parsers=aac,aac_latm,ac3,dca,flac,mlp,mpegaudio,opus,vorbis,tak,gsm,amr,dolby_e
encoders=aac
muxers=mp4,ipod,adts

# One build out of the source tree: into PREFIX, with the components given as
# configure's own options.
build_ffmpeg() {  # prefix, component options...
  local into=$1 tree
  shift
  tree=$build/out-$(basename "$into")
  mkdir -p "$tree"
  (cd "$tree" && "$build/configure" --prefix="$into" --enable-static --disable-shared --enable-pic \
    --disable-everything --disable-autodetect --enable-pthreads --disable-network --disable-debug \
    --disable-programs --disable-doc --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc \
    --enable-protocol=file --enable-demuxer="$demuxers" "$@" &&
    make -j "$jobs" && make install) >>"$log" 2>&1 || die "the build failed; the last lines of $log:
$(tail -n 25 "$log")"
  for f in lib/libavformat.a lib/libavcodec.a lib/libavutil.a lib/libswresample.a lib/pkgconfig/libavformat.pc; do
    [[ -s $into/$f ]] || die "$f is missing after the build of $into (see $log)"
  done
}
build_ffmpeg "$prefix" --enable-decoder="$decoders" --enable-parser="$parsers" --enable-encoder="$encoders" \
  --enable-muxer="$muxers"
# The same demuxers (a file is recognised as by the whole build: FFmpeg also
# looks for compressed audio in 16-bit PCM), and PCM's decoders only.
build_ffmpeg "$prefix/pcm" --enable-decoder='pcm_*'

cd /
rm -rf "$build"
printf 'complete: %s, %s s with %s jobs\n%s\n%s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$((SECONDS - started))" \
  "$jobs" "$dsc" "$tools" >"$prefix/complete.tmp"
mv "$prefix/complete.tmp" "$prefix/complete"
say "done in $((SECONDS - started)) s"
echo "$prefix"
