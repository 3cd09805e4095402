#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages from a clean copy of the committed tree
# (dpkg-buildpackage -b -us -uc), checks them with lintian, installs them, and
# checks the installed system: `quelmar` finds the plug-ins in /usr and needs no
# RUNPATH, and a host built with pkg-config alone runs without LD_LIBRARY_PATH.
# Then it purges them and checks that nothing of them is left. It installs into
# /usr, so it runs as root, one run on a machine at a time.
#
#   scripts/debian-test.sh     (scripts/test.sh runs it as its `debian` stage)
set -euo pipefail
trap 'echo "debian test: a command failed at line $LINENO" >&2' ERR
cd "$(dirname "$0")/.."

jobs=${QUELMAR_JOBS:-$(nproc)}
packages=(libquelmar1 libquelmar-dev quelmar quelmar-plugins)
work=$(mktemp -d /tmp/quelmar-debian.XXXXXX)
fail() { echo "debian test: $*" >&2; exit 1; }
sudo=""
[[ $(id -u) == 0 ]] || sudo=sudo

installed() { dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | grep " installed$" | cut -d' ' -f1 || true; }
purge() {
  local present
  present=$(installed)
  [[ -z $present ]] || $sudo flock /var/lock/quelmar-apt.lock apt-get purge -y -q $present >"$work/purge.log" 2>&1
}
cleanup() { purge || true; rm -rf "$work"; }
trap cleanup EXIT

# A clean checkout: the committed files, nothing a build left.
mkdir "$work/src"
git archive --format=tar HEAD | tar -x -C "$work/src"
(cd "$work/src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1 ||
  { tail -n 60 "$work/build.log"; fail "dpkg-buildpackage failed"; }
debs=()
for p in "${packages[@]}"; do
  debs+=("$(ls "$work"/${p}_*.deb)") || fail "no package $p"
done
lintian --fail-on error "$work"/*.changes ||
  fail "lintian reports errors"

# Installed. One run at a time installs the packages of this name.
exec 8>/tmp/quelmar-debian-test.lock
flock 8
purge
export DEBIAN_FRONTEND=noninteractive
$sudo flock /var/lock/quelmar-apt.lock apt-get install -y -q --no-install-recommends "${debs[@]}" \
  >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "the packages do not install"; }
files=$(dpkg -L "${packages[@]}" | sort -u)

export QUELMAR_REGISTRY=$work/registry.reg
unset LD_LIBRARY_PATH
! readelf -d /usr/bin/quelmar | grep -qE 'RPATH|RUNPATH' || fail "/usr/bin/quelmar has a RUNPATH"
plugindir=$(realpath -m "$(pkg-config --variable=plugindir quelmar)")
[[ $plugindir == /usr/lib/*/quelmar/plugins ]] || fail "quelmar.pc names the plug-in folder $plugindir"
quelmar list >"$work/list.log" 2>&1 || { cat "$work/list.log"; fail "quelmar list failed"; }
grep -q "Plug-in folder: $plugindir" "$work/list.log" || { cat "$work/list.log"; fail "quelmar list does not use $plugindir"; }
for module in zqsndfile zqffmpeg zqsoxr zqcurl; do
  grep -q "$module.so" "$work/list.log" || { cat "$work/list.log"; fail "quelmar list does not show $module"; }
done

# A host built with pkg-config alone, from the installed example, runs as it is.
python3 - "$work/Quelmar Band - Installed.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 10))) for i in range(44100)))
PY
read -r -a flags <<<"$(pkg-config --cflags --libs quelmar)"
c++ -std=c++17 -o "$work/host" /usr/share/doc/libquelmar-dev/examples/host/ExampleHost.cpp "${flags[@]}" ||
  fail "the example host does not build with pkg-config"
"$work/host" "$plugindir" "$work/Quelmar Band - Installed.wav" "$work/out.wav" >"$work/host.log" 2>&1 ||
  { cat "$work/host.log"; fail "the host built with pkg-config does not run"; }
grep -q "artist: Quelmar Band" "$work/host.log" && grep -q "read 88200 bytes" "$work/host.log" ||
  { cat "$work/host.log"; fail "the host did not read the file through the installed plug-ins"; }

# Purged, nothing of the packages is left.
purge
left=$(while read -r f; do [[ -e $f && ! -d $f ]] && echo "$f"; done <<<"$files" || true)
[[ -z $left ]] || fail "left after purge: $left"
! ls -d /usr/lib/*/quelmar /usr/share/doc/libquelmar* /usr/include/quelmar 2>/dev/null || fail "folders left after purge"
! ldconfig -p | grep -q libquelmar || fail "the loader's cache still names libquelmar"
echo "debian test passed: built, lintian without errors, installed, used, purged"
