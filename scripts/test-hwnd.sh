#!/usr/bin/env bash
# The editor's HWND window under wine, on an X display: the window tests of the 32-bit and the
# 64-bit module (built by scripts/test-windows.sh) keep captures with the states they show, the Linux
# renderer of the build folder given (default build/release) draws those states offscreen, and the
# captures must equal its pictures (outside the value texts exactly, inside up to the gray levels).
set -euo pipefail
cd "$(dirname "$0")/.."
# Wine's programs of one prefix share the desktop of the first: the display scripts/test-windows.sh
# runs them on, else one of this script's own.
if [ -z "${DISPLAY:-}" ]; then
  WINEPREFIX="${WINEPREFIX:-$PWD/build/wine-prefix}" wineserver -w 2>/dev/null || true  # one left without it
  DRAVELIN_OWN_DISPLAY=1 exec scripts/with-display.sh scripts/test-hwnd.sh "$@"
fi
linux_build="${1:-build/release}"
start=$(date +%s)

for preset in win32 win64; do
  program="build/$preset/tests/host/windows/dravelin_hwnd_editor_tests.exe"
  out="build/hwnd-editor/$preset"
  rm -rf "$out"
  mkdir -p "$out"
  scripts/wine-run.sh "$program" --gtest_filter="HwndEditor.*" "Z:$PWD/$out"
  for state in "$out"/*.state; do
    "$linux_build/tools/dravelin-render" --state "$state" --editor "${state%.state}.png" >/dev/null
  done
  scripts/wine-run.sh "$program" --gtest_filter="Kept/*" --compare "Z:$PWD/$out"
done
if [ -n "${DRAVELIN_OWN_DISPLAY:-}" ]; then
  WINEPREFIX="${WINEPREFIX:-$PWD/build/wine-prefix}" wineserver -w  # wine lets go of the display before it goes
fi
echo "HWND editor: window tests and captures of both modules passed under wine ($(( $(date +%s) - start )) s)"
