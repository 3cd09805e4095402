#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and builds the installed examples
# (a host and two plug-ins) outside the source tree against it, once through the
# CMake package and once through pkg-config; then runs each host with its
# plug-ins on a tone file and checks what it read and wrote.
#
#   install-test.sh <build folder> <work folder> [<toolchain file>]
#
# With a toolchain file (the Windows cross build) only the CMake package is
# used, and the host runs under Wine.
set -euo pipefail

build=$1
work=$2
toolchain=${3:-}

fail() { echo "install test: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }

# What the SDK lays out.
libdir=$(ls -d "$prefix"/lib*/cmake/Quelmar | head -n1)
libdir=${libdir%/cmake/Quelmar}
examples=$prefix/share/doc/quelmar/examples
for f in include/quelmar/Quelmar.h include/quelmar/Version.h share/doc/quelmar/host-guide.md \
         share/doc/quelmar/plugin-guide.md; do
  [[ -f $prefix/$f ]] || fail "$f is not installed"
done
[[ -f $examples/host/ExampleHost.cpp && -f $examples/tone/ToneDecoder.cpp ]] || fail "the examples are not installed"
if [[ -z $toolchain ]]; then
  for f in share/man/man1/quelmar.1 share/bash-completion/completions/quelmar share/zsh/site-functions/_quelmar; do
    [[ -f $prefix/$f ]] || fail "$f is not installed"
  done
fi

run_host() {  # host, plug-in folder, tone file, output, log
  if [[ -n $toolchain ]]; then
    WINEPATH="$(winepath -w "$prefix/bin" 2>/dev/null)" wine "$1" "$(winepath -w "$2")" "$(winepath -w "$3")" \
      "$(winepath -w "$4")" >"$5" 2>&1
  else
    "$1" "$2" "$3" "$4" >"$5" 2>&1
  fi
}

check_run() {  # name, log, output
  grep -q "decoder *Tone example decoder" "$2" || { cat "$2"; fail "$1: the example decoder was not listed"; }
  grep -q "artist: Tone Band" "$2" && grep -q "title: Tone Song" "$2" ||
    { cat "$2"; fail "$1: no artist and title from the file name"; }
  grep -q "read 88200 bytes" "$2" || { cat "$2"; fail "$1: did not read one second of 16-bit mono"; }
  [[ $(head -c 4 "$3") == RIFF ]] || fail "$1: no WAV file written"
}

mkdir -p "$work/input"
tone="$work/input/Tone Band - Tone Song.tone"
printf '440 1\n' >"$tone"
export QUELMAR_REGISTRY=$work/registry.reg

# 1. The CMake package, from a copy of the installed examples.
cp -r "$examples" "$work/cmake-src"
args=(-S "$work/cmake-src" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix")
[[ -n $toolchain ]] && args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQuelmar_DIR="$libdir/cmake/Quelmar")
cmake "${args[@]}" >"$work/cmake-configure.log" 2>&1 || { cat "$work/cmake-configure.log"; fail "configure failed"; }
cmake --build "$work/cmake-build" >"$work/cmake-build.log" 2>&1 || { cat "$work/cmake-build.log"; fail "build failed"; }
if [[ -n $toolchain ]]; then
  host=$work/cmake-build/host/example-host.exe
  plugins=$(find "$work/cmake-build" -maxdepth 1 -name 'zq*.dll')
else
  host=$work/cmake-build/host/example-host
  plugins=$(find "$work/cmake-build" -maxdepth 1 -name 'zq*.so')
  # A plug-in exports its two entry points and nothing else.
  for module in $plugins; do
    exported=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
    [[ $exported == "QORV_PLUGIN_GetPrimaryAudioObject QORV_PLUGIN_ReadyToFinish " ]] ||
      fail "$(basename "$module") exports: $exported"
  done
fi
[[ $(echo "$plugins" | wc -w) == 2 ]] || fail "the example plug-ins were not built: $plugins"
mkdir -p "$work/cmake-plugins"
cp $plugins "$work/cmake-plugins/"
run_host "$host" "$work/cmake-plugins" "$tone" "$work/cmake.wav" "$work/cmake-run.log" ||
  { cat "$work/cmake-run.log"; fail "the host built with CMake failed"; }
check_run CMake "$work/cmake-run.log" "$work/cmake.wav"

[[ -n $toolchain ]] && { echo "install test passed (CMake package, under Wine)"; exit 0; }

# Each example folder builds on its own, too.
for example in tone wavwriter host; do
  cp -r "$examples/$example" "$work/alone-$example"
  { cmake -S "$work/alone-$example" -B "$work/alone-$example/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" &&
    cmake --build "$work/alone-$example/build"; } >"$work/alone-$example.log" 2>&1 ||
    { cat "$work/alone-$example.log"; fail "examples/$example does not build on its own"; }
done

# A plug-in built outside installs below its own prefix: Quelmar_PLUGIN_DIR is
# relative to the prefix, and the SDK's own prefix appears nowhere in the package.
grep -rlF "$prefix" "$libdir/cmake/Quelmar" "$libdir/pkgconfig" && fail "the CMake package or quelmar.pc names the prefix"
mkdir -p "$work/staged-src"
cp -r "$examples/tone" "$work/staged-src/tone"
cat >"$work/staged-src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(staged_plugin LANGUAGES CXX)
find_package(Quelmar 1.0 CONFIG REQUIRED)
quelmar_add_plugin(zqtone INSTALL_DESTINATION ${Quelmar_PLUGIN_DIR} tone/ToneDecoder.cpp)
EOF
{ cmake -S "$work/staged-src" -B "$work/staged-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" &&
  cmake --build "$work/staged-build" && cmake --install "$work/staged-build" --prefix "$work/stage"; } \
  >"$work/staged.log" 2>&1 || { cat "$work/staged.log"; fail "a plug-in outside the tree does not build and install"; }
[[ -f $work/stage/${libdir#"$prefix"/}/quelmar/plugins/zqtone.so ]] ||
  { find "$work/stage" "$prefix" -name zqtone.so; fail "the plug-in did not install below its own prefix"; }

# The versioned library: the file, its SONAME link, and the host's dependency.
[[ -f $libdir/libquelmar.so.1.0.0 && -L $libdir/libquelmar.so.1 && -L $libdir/libquelmar.so ]] ||
  fail "libquelmar.so.1.0.0 with its links is not installed"
objdump -p "$libdir/libquelmar.so.1.0.0" | grep -q 'SONAME *libquelmar.so.1$' || fail "the SONAME is not libquelmar.so.1"
objdump -p "$host" | grep -q 'NEEDED *libquelmar.so.1$' || fail "the host does not need libquelmar.so.1"

# The dialog module lies in the library's private folder, not beside it.
[[ -f $libdir/quelmar/libquelmar-dialogs.so || ! -f $build/lib/quelmar/libquelmar-dialogs.so ]] ||
  fail "the dialog module is not in the private folder"
[[ ! -e $libdir/libquelmar-dialogs.so ]] || fail "the dialog module is in the public library folder"

# The installed program finds the installed library and plug-in folder.
"$prefix/bin/quelmar" --version | grep -qx "library $(pkg-config --modversion "$libdir/pkgconfig/quelmar.pc")" ||
  fail "the installed quelmar does not report the installed library's version"
"$prefix/bin/quelmar" list | grep -q "Plug-in folder: $libdir/quelmar/plugins" ||
  fail "the installed quelmar does not use the installed plug-in folder"

# 2. pkg-config, with the compiler alone.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[[ $(pkg-config --modversion quelmar) == "$(sed -n 's/^#define QUELMAR_VERSION_STRING "\(.*\)"/\1/p' \
     "$prefix/include/quelmar/Version.h")" ]] || fail "quelmar.pc has another version than the headers"
[[ -d $(pkg-config --variable=plugindir quelmar) ]] || fail "quelmar.pc names no plug-in folder"
src=$work/pc-src
cp -r "$examples" "$src"
mkdir -p "$work/pc-plugins"
read -r -a cflags <<<"$(pkg-config --cflags quelmar)"
read -r -a libs <<<"$(pkg-config --libs quelmar)"
c++ -std=c++17 -fPIC -shared -fvisibility=hidden "${cflags[@]}" -o "$work/pc-plugins/zqtone.so" \
  "$src/tone/ToneDecoder.cpp"
c++ -std=c++17 -fPIC -shared -fvisibility=hidden "${cflags[@]}" -o "$work/pc-plugins/zqwavwriter.so" \
  "$src/wavwriter/WavWriter.cpp"
c++ -std=c++17 "${cflags[@]}" -o "$work/pc-host" "$src/host/ExampleHost.cpp" "${libs[@]}" \
  -Wl,-rpath,"$(pkg-config --variable=libdir quelmar)"
run_host "$work/pc-host" "$work/pc-plugins" "$tone" "$work/pc.wav" "$work/pc-run.log" ||
  { cat "$work/pc-run.log"; fail "the host built with pkg-config failed"; }
check_run pkg-config "$work/pc-run.log" "$work/pc.wav"

echo "install test passed (CMake package and pkg-config)"
