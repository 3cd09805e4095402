#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the screenshots of the Windows dialogs in docs/screenshots/ from the
# 32-bit Windows build under Wine, on a private virtual display: the settings
# dialog with the dialog fixture plug-ins (a row selected), the artist/title
# dialog opened from it, and the settings dialog again at 144 dots per inch.
#
#   scripts/windows-screenshots.sh [BUILD-DIR]     (default: build-win32)
#
# The build must exist (see README.md); the Wine prefix is a temporary one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win32}
out=docs/screenshots
for tool in Xvfb xdotool import wine; do
  command -v $tool >/dev/null || { echo "needs $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
[[ -x $build/bin/quelmar.exe ]] || { echo "no $build/bin/quelmar.exe: build the Windows library first" >&2; exit 1; }

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
export WINEPREFIX=$work/wine WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
wineboot -i >/dev/null 2>&1 || true

mkdir "$work/plugins"
for fixture in dialog_decoder_a dialog_decoder_b dialog_decoder_c dialog_encoder dialog_downloader; do
  cp "$build/fixtures/$fixture.dll" "$work/plugins/zq$fixture.dll"
done
plugins=$(winepath -w "$work/plugins")

# The window with this caption, once it is shown.
window() { timeout 30 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1; }
# A screenshot of a window's rectangle.
shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}
# Clicks at a point of a window, in pixels from its top-left corner.
click() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --sync $((X + $2)) $((Y + $3)) click 1
}

wine "$build/bin/quelmar.exe" --plugins "$plugins" settings >/dev/null 2>&1 &
settings=$(window "Quelmar settings")
click "$settings" 80 60   # the first row
shot "$settings" "$out/settings-dialog-windows.png"
click "$settings" 150 298  # "Artist/Title information source..."
artist=$(window "Get artist/title information")
shot "$artist" "$out/artist-title-dialog-windows.png"
xdotool key Escape
sleep 0.5
xdotool key Escape
timeout 20 wineserver -w || wineserver -k

wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -k; wineserver -w
wine "$build/bin/quelmar.exe" --plugins "$plugins" settings >/dev/null 2>&1 &
settings=$(window "Quelmar settings")
shot "$settings" "$out/settings-dialog-windows-144dpi.png"
xdotool key Escape
timeout 20 wineserver -w || wineserver -k
echo "screenshots in $out/"
