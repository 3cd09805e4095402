#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the static libraries that the Windows plug-ins link (libsndfile with its
# codecs, libsoxr, an audio-only FFmpeg, libcurl on Schannel, TagLib) from
# Debian's source packages with mingw-w64's win32-thread compilers, for one
# Windows architecture, into a cache outside the clone:
#
#   ${QUELMAR_WINDOWS_DEPS_DIR:-${XDG_CACHE_HOME:-~/.cache}/quelmar/windows-deps}/ARCH-RECIPE-KEY/
#
# ARCH is i686 (32-bit) or x86_64 (64-bit); RECIPE is the start of this file's
# SHA-256, KEY a hash of the architecture, the source packages' .dsc names and
# the cross compiler's package versions. A folder counts only once it holds the
# marker file `complete`, written last; builds run under a lock on the cache
# folder, so several clones can fill it at once. The .pc files hold absolute
# paths: a folder is used where it was built. cmake/WindowsDeps.cmake (through
# the toolchain files) picks the newest complete folder of this recipe and of
# the architecture it builds for, never another architecture's.
#
#   scripts/windows-deps.sh [i686|x86_64]   build what is missing (default i686), print the folder
#   QUELMAR_WINDOWS_DEPS_DIR=DIR ...         another cache folder
set -euo pipefail

script=$(readlink -f "${BASH_SOURCE[0]}")
arch=${1:-i686}
# What differs between the architectures; every recipe below reads these.
# The 32-bit libraries do their floating-point arithmetic in SSE2 registers, as
# 64-bit code does: gcc's default for this target is the x87 unit, whose
# 80-bit intermediates round differently, so the same file would decode to
# other samples than on 64-bit Windows and Linux. 32-bit Windows code may be
# entered with a stack aligned to 4 bytes only (the threads that CreateThread
# starts, callers built by other compilers), while gcc assumes 16: code that
# keeps SSE values on the stack must align its own frame, or it faults on any
# thread but the main one.
case $arch in
  i686 | 32)
    arch=i686 cmake_processor=x86 ffmpeg_arch=x86 cross_packages=i686
    arch_cflags="-msse2 -mfpmath=sse -mincoming-stack-boundary=2" ;;
  x86_64 | 64)
    arch=x86_64 cmake_processor=AMD64 ffmpeg_arch=x86_64 cross_packages=x86-64 arch_cflags="" ;;
  *)
    echo "windows-deps: unknown architecture '$arch' (i686 or x86_64)" >&2; exit 2 ;;
esac
host=$arch-w64-mingw32
cc=$host-gcc-win32
cxx=$host-g++-win32
jobs=${QUELMAR_JOBS:-$(nproc)}  # QUELMAR_JOBS caps the jobs on a shared machine
root=${QUELMAR_WINDOWS_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quelmar/windows-deps}
# Build order: each package after the ones it uses.
packages=(libogg libvorbis flac opus mpg123 lame libsndfile libsoxr ffmpeg curl utfcpp taglib)

say() { echo "windows-deps: $*" >&2; }
die() { say "error: $*"; exit 1; }

sudo=""
[[ $(id -u) == 0 ]] || sudo=sudo

# apt-get source needs deb-src entries: the same archives as the deb entries.
ensure_deb_src() {
  apt-cache showsrc libogg 2>/dev/null | grep -q '^Package:' && return 0
  local list=/etc/apt/sources.list.d/quelmar-deb-src.sources text=""
  say "adding deb-src entries ($list)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    text+=$(awk 'BEGIN { RS = ""; ORS = "\n\n" }
                 /(^|\n)Types:[^\n]*deb/ && !/Enabled: *no/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f")
    text+=$'\n\n'
  done
  [[ -n ${text//[[:space:]]/} ]] && printf '%s\n' "$text" | $sudo tee "$list" >/dev/null
  if [[ -f /etc/apt/sources.list ]] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/quelmar-deb-src.list >/dev/null
  fi
  $sudo flock /var/lock/quelmar-apt.lock apt-get update -q >/dev/null
  apt-cache showsrc libogg 2>/dev/null | grep -q '^Package:' || die "no source packages after adding deb-src entries"
}

ensure_deb_src
# The files of every source package, as apt would fetch them: 'URL' NAME SIZE HASH.
uris=$(apt-get source --print-uris -qq "${packages[@]}" 2>/dev/null) || die "apt-get cannot list the source packages"
dscs=$(awk '{ print $2 }' <<<"$uris" | grep '\.dsc$' | sort)
(($(wc -l <<<"$dscs") == ${#packages[@]})) || die "expected ${#packages[@]} source packages, found: $dscs"
compiler=$(dpkg-query -W -f '${Package} ${Version}\n' gcc-mingw-w64-$cross_packages-win32 \
  g++-mingw-w64-$cross_packages-win32 mingw-w64-$cross_packages-dev binutils-mingw-w64-$cross_packages) ||
  die "the mingw-w64 cross compiler for $arch is not installed"
recipe=$(sha256sum "$script" | cut -c1-8)
key=$(printf '%s\n%s\n%s\n' "$host" "$dscs" "$compiler" | sha256sum | cut -c1-12)
prefix=$root/$arch-$recipe-$key

if [[ -f $prefix/complete ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$root"
exec 9>"$root/lock"
say "waiting for the lock on $root" && flock 9
if [[ -f $prefix/complete ]]; then  # another run built it meanwhile
  echo "$prefix"
  exit 0
fi

# What an interrupted or failed build left behind (complete folders stay: other
# clones may use other recipes or the other architecture).
for d in "$root"/*; do
  [[ -d $d && $d != "$root/sources" && ! -f $d/complete ]] && rm -rf "$d"
done

started=$SECONDS
say "building the $arch libraries into $prefix with $jobs jobs"
sources=$root/sources
mkdir -p "$sources"
(cd "$sources" && apt-get source --download-only -qq "${packages[@]}" >/dev/null 2>&1) || true
# apt checks the hashes; an upstream signature (.asc) may be missing, the rest may not.
while read -r _ name _; do
  [[ $name == *.asc || -s $sources/$name ]] || die "source file $name was not downloaded"
done <<<"$uris"

build=$prefix.build
rm -rf "$prefix" "$build"
mkdir -p "$prefix" "$build"
log=$build/log

cat >"$build/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $cmake_processor)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH $prefix /usr/$host)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=""
export CFLAGS="-O2 $arch_cflags" CXXFLAGS="-O2 $arch_cflags" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"

# Unpacks a source package into $build/NAME and enters it.
unpack() {
  local dsc
  dsc=$(grep "^$1_" <<<"$dscs") || die "no source package $1"
  dpkg-source --no-check -x "$sources/$dsc" "$build/$1" >>"$log" 2>&1 || die "cannot unpack $dsc (see $log)"
  cd "$build/$1"
}

cmake_build() {  # cmake options...
  cmake -S . -B _build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$build/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    "$@" >>"$log" 2>&1
  cmake --build _build -j "$jobs" >>"$log" 2>&1
  cmake --install _build >>"$log" 2>&1
}

autotools_build() {  # configure options...
  ./configure --host=$host --prefix="$prefix" --enable-static --disable-shared CC=$cc CXX=$cxx "$@" >>"$log" 2>&1
  make -j "$jobs" >>"$log" 2>&1
  make install >>"$log" 2>&1
}

# Fails unless every named file exists below the prefix.
installed() {
  for f in "$@"; do
    [[ -s $prefix/$f ]] || die "$f is missing after the build (see $log)"
  done
}

step() {  # name function
  local t=$SECONDS
  say "$1"
  echo "==== $1" >>"$log"
  # errexit holds in the subshell only outside a condition.
  set +e
  (set -e; "$2")
  local status=$?
  set -e
  ((status == 0)) || die "$1 failed; the last lines of $log:
$(tail -n 25 "$log")"
  say "$1: $((SECONDS - t)) s"
}

build_libogg() {
  unpack libogg
  cmake_build -DINSTALL_DOCS=OFF
  installed lib/libogg.a include/ogg/ogg.h lib/pkgconfig/ogg.pc
}

build_libvorbis() {
  unpack libvorbis
  # The flags its own configure gives gcc on Linux (where Debian builds it that
  # way); its CMake build gives none, and decodes to other samples.
  cmake_build -DCMAKE_C_FLAGS="$CFLAGS -ffast-math -fsigned-char"
  installed lib/libvorbis.a lib/libvorbisenc.a lib/libvorbisfile.a lib/pkgconfig/vorbisenc.pc
}

build_flac() {
  unpack flac
  cmake_build -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF
  installed lib/libFLAC.a include/FLAC/stream_decoder.h lib/pkgconfig/flac.pc
}

build_opus() {
  unpack opus
  # configure adds -D_FORTIFY_SOURCE=2, whose checked functions mingw's runtime lacks.
  autotools_build --disable-doc --disable-extra-programs --disable-stack-protector CPPFLAGS="-D_FORTIFY_SOURCE=0"
  installed lib/libopus.a include/opus/opus.h lib/pkgconfig/opus.pc
}

build_mpg123() {
  unpack mpg123
  autotools_build --disable-components --enable-libmpg123 --with-default-audio=dummy --disable-modules
  installed lib/libmpg123.a include/mpg123.h lib/pkgconfig/libmpg123.pc
}

build_lame() {
  unpack lame
  autoreconf -fi >>"$log" 2>&1  # a Debian patch edits configure.in
  autotools_build --disable-frontend --disable-decoder --disable-gtktest
  installed lib/libmp3lame.a include/lame/lame.h
}

build_libsndfile() {
  unpack libsndfile
  # flac.pc does not say that the library is static.
  cmake_build -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
    -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DCMAKE_C_FLAGS="$CFLAGS -DFLAC__NO_DLL"
  installed lib/libsndfile.a include/sndfile.h lib/pkgconfig/sndfile.pc
  local libs
  libs=$(pkg-config --static --libs sndfile)
  for l in -lFLAC -lvorbisenc -lopus -lmpg123 -lmp3lame; do
    [[ " $libs " == *" $l "* ]] || die "libsndfile was built without $l (see $log)"
  done
}

build_libsoxr() {
  unpack libsoxr
  cmake_build -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
  installed lib/libsoxr.a include/soxr.h
  # It installs no soxr.pc for Windows.
  cat >"$prefix/lib/pkgconfig/soxr.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: $(sed -n 's/^Version: //p' debian/control 2>/dev/null | head -n1)
Libs: -L\${libdir} -lsoxr
Cflags: -I\${includedir}
EOF
}

# What the FFmpeg plug-in reads: its demuxers, the audio decoders they carry, and
# the parsers those need; and what it writes: AAC in MP4 (and ADTS).
ffmpeg_demuxers=mov,asf,matroska,aac,ac3,eac3,dts,ape,wv,ogg,mp3,flac,wav,aiff,caf,tta,amr,mpc,mpc8,tak,dsf,w64,au,shn,xwma,voc,mpeg
ffmpeg_decoders='aac,aac_fixed,aac_latm,alac,als,wmav1,wmav2,wmapro,wmalossless,wmavoice,ac3,ac3_fixed,eac3,truehd,mlp,dca,ape,wavpack,tta,amrnb,amrwb,mpc7,mpc8,tak,dsd_*,mp1,mp1float,mp2,mp2float,mp3,mp3float,mp3adu,mp3adufloat,vorbis,opus,flac,shorten,pcm_*,adpcm_*,gsm,gsm_ms,qdm2,qdmc,mace3,mace6,atrac1,atrac3,atrac3p,nellymoser,ra_144,ra_288,cook,sipr,speex,g723_1,g729'
ffmpeg_parsers=aac,aac_latm,ac3,dca,flac,mlp,mpegaudio,opus,vorbis,tak,gsm,amr,dolby_e
ffmpeg_encoders=aac
ffmpeg_muxers=mp4,ipod,adts

build_ffmpeg() {
  unpack ffmpeg
  ./configure --prefix="$prefix" --target-os=mingw32 --arch=$ffmpeg_arch --enable-cross-compile --cross-prefix=$host- \
    --cc=$cc --cxx=$cxx --pkg-config=pkg-config --enable-static --disable-shared --extra-cflags="$arch_cflags" \
    --disable-everything --disable-autodetect --enable-w32threads --disable-network --disable-debug \
    --disable-programs --disable-doc --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc \
    --enable-protocol=file --enable-demuxer="$ffmpeg_demuxers" --enable-decoder="$ffmpeg_decoders" \
    --enable-parser="$ffmpeg_parsers" --enable-encoder="$ffmpeg_encoders" --enable-muxer="$ffmpeg_muxers" \
    >>"$log" 2>&1
  make -j "$jobs" >>"$log" 2>&1
  make install >>"$log" 2>&1
  installed lib/libavformat.a lib/libavcodec.a lib/libavutil.a lib/libswresample.a \
    lib/pkgconfig/libavformat.pc include/libavformat/avformat.h
}

build_curl() {
  unpack curl
  # Debian's autotools patches rename the library, so CMake. No default CA file:
  # the downloader hands libcurl the system's trusted roots itself.
  cmake_build -DBUILD_CURL_EXE=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DENABLE_MANUAL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
    -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_FILE=ON -DCURL_DISABLE_GOPHER=ON -DCURL_DISABLE_IMAP=ON \
    -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_RTSP=ON -DCURL_DISABLE_SMB=ON \
    -DCURL_DISABLE_SMTP=ON -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_TFTP=ON
  installed lib/libcurl.a include/curl/curl.h
  # Its libcurl.pc names compiler-internal libraries and misses CURL_STATICLIB.
  cat >"$prefix/lib/pkgconfig/libcurl.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: libcurl
Description: Library to transfer files with ftp, http, etc.
Version: $(sed -n 's/^#define LIBCURL_VERSION "\(.*\)"/\1/p' "$prefix/include/curl/curlver.h")
Libs: -L\${libdir} -lcurl
Libs.private: -lws2_32 -lcrypt32 -lsecur32 -lbcrypt -ladvapi32
Cflags: -I\${includedir} -DCURL_STATICLIB
EOF
}

# Headers only, which Debian's TagLib takes from here instead of its own copy.
build_utfcpp() {
  unpack utfcpp
  mkdir -p "$prefix/include"
  cp -r source/utf8 source/utf8.h "$prefix/include/"
  installed include/utf8/checked.h
}

build_taglib() {
  unpack taglib
  cmake_build -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=OFF -DBUILD_TESTS=OFF -DWITH_ZLIB=OFF \
    -DCMAKE_CXX_FLAGS="$CXXFLAGS -I$prefix/include"
  installed lib/libtag.a include/taglib/fileref.h lib/pkgconfig/taglib.pc
  # Its taglib.pc does not say that the library is static, which its headers
  # must know (else they declare every symbol imported from a DLL).
  cat >"$prefix/lib/pkgconfig/taglib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: TagLib
Description: Audio meta-data library
Version: $(sed -n 's/^#define TAGLIB_\(MAJOR\|MINOR\|PATCH\)_VERSION //p' "$prefix/include/taglib/taglib.h" | paste -sd.)
Libs: -L\${libdir} -ltag
Cflags: -I\${includedir}/taglib -DTAGLIB_STATIC
EOF
}

for p in "${packages[@]}"; do
  step "$p" "build_$p"
done

rm -rf "$build"
{
  echo "complete: $(date -u +%Y-%m-%dT%H:%M:%SZ), $((SECONDS - started)) s with $jobs jobs"
  echo "host: $host"
  echo "$dscs"
  echo "$compiler"
} >"$prefix/complete.tmp"
mv "$prefix/complete.tmp" "$prefix/complete"
say "done in $((SECONDS - started)) s"
echo "$prefix"
