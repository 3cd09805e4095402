#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the TagLib that the Linux tag module (libquelmar-tags) links, from
# Debian's source package, as a static position-independent library with hidden
# symbols, into a cache outside the clone:
#
#   ${QUELMAR_LINUX_TAGLIB_DIR:-${XDG_CACHE_HOME:-~/.cache}/quelmar/linux-taglib}/RECIPE-KEY/
#
# Debian's libtag.so is C++ on the system's libstdc++.so: the first tag that a
# process reads would map and bind that whole runtime, which the shipped
# binaries otherwise carry the used parts of themselves. Linked with this build,
# the tag module needs libc and libz only. The Windows build links TagLib of the
# same source the same way (scripts/windows-deps.sh).
#
# RECIPE is the start of this file's SHA-256, KEY a hash of the source
# packages' .dsc names and of the compiler's package version. A folder counts
# only once it holds the marker file `complete`, written last; builds run under
# a lock on the cache folder. cmake/LinuxTaglib.cmake picks the newest complete
# folder of this recipe.
#
#   scripts/linux-taglib.sh      build what is missing, print the folder
set -euo pipefail

script=$(readlink -f "${BASH_SOURCE[0]}")
jobs=${QUELMAR_JOBS:-$(nproc)}
root=${QUELMAR_LINUX_TAGLIB_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quelmar/linux-taglib}
packages=(utfcpp taglib)  # TagLib takes the UTF-8 headers from utfcpp, as Debian builds it

say() { echo "linux-taglib: $*" >&2; }
die() { say "error: $*"; exit 1; }
sudo=""
[[ $(id -u) == 0 ]] || sudo=sudo

. "$(dirname "$script")/source-cache.sh"
source_cache_enable_sources taglib taglib

uris=$(apt-get source --print-uris -qq "${packages[@]}" 2>/dev/null) || die "apt-get cannot list the source packages"
dscs=$(awk '{ print $2 }' <<<"$uris" | grep '\.dsc$') || die "no .dsc in: $uris"
tools=$(dpkg-query -W -f '${Package} ${Version}\n' g++ cmake) || die "g++ and cmake are needed"
recipe=$(sha256sum "$script" | cut -c1-8)
key=$(printf '%s\n%s\n' "$dscs" "$tools" | sha256sum | cut -c1-12)
prefix=$root/$recipe-$key
source_cache_claim "$root" "$prefix"

started=$SECONDS
source_cache_download "$root" "$uris" "${packages[@]}"
sources=$root/sources

build=$prefix.build
rm -rf "$prefix" "$build"
mkdir -p "$prefix" "$build"
log=$prefix.log
say "building $(tr '\n' ' ' <<<"$dscs")into $prefix with $jobs jobs (log: $log)"
: >"$log"
for p in "${packages[@]}"; do
  dsc=$(grep "^${p}_" <<<"$dscs") || die "no .dsc of $p"
  dpkg-source --no-check -x "$sources/$dsc" "$build/$p" >>"$log" 2>&1 || die "cannot unpack $dsc (see $log)"
done

# Hidden symbols (TAGLIB_STATIC leaves its classes unmarked), each function in a
# section of its own so that the module keeps only what it calls, compressed
# frames read through the system's zlib as Debian's build does.
flags="-O2 -DNDEBUG -fPIC -fvisibility=hidden -fvisibility-inlines-hidden -ffunction-sections -fdata-sections"
{
  cmake -S "$build/taglib" -B "$build/_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="$flags -I$build/utfcpp/source" -DCMAKE_C_FLAGS_RELEASE="$flags" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=OFF -DBUILD_TESTS=OFF -DBUILD_TESTING=OFF \
    -DWITH_ZLIB=ON &&
    cmake --build "$build/_build" -j "$jobs" && cmake --install "$build/_build"
} >>"$log" 2>&1 || die "the build failed; the last lines of $log:
$(tail -n 25 "$log")"
for f in lib/libtag.a include/taglib/fileref.h include/taglib/taglib.h; do
  [[ -s $prefix/$f ]] || die "$f is missing after the build (see $log)"
done
rm -rf "$build"
printf 'complete: %s, %s s with %s jobs\n%s\n%s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$((SECONDS - started))" \
  "$jobs" "$dscs" "$tools" >"$prefix/complete.tmp"
mv "$prefix/complete.tmp" "$prefix/complete"
say "done in $((SECONDS - started)) s"
echo "$prefix"
