# SPDX-License-Identifier: MIT
# What the scripts that build a library from Debian's source package into a
# cache folder share (scripts/linux-ffmpeg.sh, scripts/linux-taglib.sh): the
# deb-src entries, the cache folder's lock and marker, the download of the
# sources. Sourced, not run; the caller defines `say`, `die` and `sudo` ("" as
# root) first. What a build makes is fixed by the calling script alone: its
# hash is the cache's recipe key.

# apt-get source needs deb-src entries: each deb entry of the system's own
# sources again as deb-src, in a file of ours named after NAME, unless PACKAGE's
# source package is known already.
source_cache_enable_sources() {  # name, package
  local name=$1 package=$2 list f
  has_source() { [[ $(apt-cache showsrc "$package" 2>/dev/null) == *"Package: $package"* ]]; }
  has_source && return 0
  list=/etc/apt/sources.list.d/quelmar-$name-src.sources
  say "adding deb-src entries ($list)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f && $(basename "$f") != quelmar-* ]] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*deb/ && !/Enabled: *no/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
  done | $sudo tee "$list" >/dev/null
  if [[ -f /etc/apt/sources.list ]]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee "${list%.sources}.list" >/dev/null
  fi
  $sudo flock /var/lock/quelmar-apt.lock apt-get update -q >/dev/null
  has_source || die "no source package of $package"
}

# Prints PREFIX and ends the script when that folder of ROOT is complete;
# otherwise takes ROOT's lock (held on fd 9 until the script ends), looks again
# (another run may have built it meanwhile), and removes what interrupted
# builds left.
source_cache_claim() {  # root, prefix
  local root=$1 prefix=$2 d
  if [[ -f $prefix/complete ]]; then
    echo "$prefix"
    exit 0
  fi
  mkdir -p "$root"
  exec 9>"$root/lock"
  flock 9
  if [[ -f $prefix/complete ]]; then
    echo "$prefix"
    exit 0
  fi
  for d in "$root"/*; do
    if [[ -d $d && $d != "$root/sources" && ! -f $d/complete ]]; then rm -rf "$d"; fi
  done
}

# Downloads the source packages into ROOT/sources and checks that every file
# that URIS (apt-get source --print-uris) lists is there.
source_cache_download() {  # root, uris, package...
  local sources=$1/sources uris=$2 name
  shift 2
  mkdir -p "$sources"
  (cd "$sources" && apt-get source --download-only -qq "$@" >/dev/null 2>&1) || true
  while read -r _ name _; do  # apt checks the hashes; an upstream signature may be missing
    [[ $name == *.asc || -s $sources/$name ]] || die "source file $name was not downloaded"
  done <<<"$uris"
  return 0
}
