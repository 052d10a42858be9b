#!/usr/bin/env bash
# The editor's HWND window under wine, on a private Xvfb display: the window tests of the 32-bit and the
# 64-bit module (built by scripts/test-windows.sh) keep captures with the states they show, the Linux
# renderer of the build folder given (default build/release) draws those states offscreen, and the
# captures must equal its pictures (outside the value texts exactly, inside up to the gray levels).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${DRAVELIN_PRIVATE_DISPLAY:-}" != 1 ]; then
  DRAVELIN_PRIVATE_DISPLAY=1 exec scripts/with-display.sh scripts/test-hwnd.sh "$@"
fi
linux_build="${1:-build/release}"
start=$(date +%s)

for preset in win32 win64; do
  program="build/$preset/tests/host/hwnd/dravelin_hwnd_editor_tests.exe"
  out="build/hwnd-editor/$preset"
  rm -rf "$out"
  mkdir -p "$out"
  scripts/wine-run.sh "$program" "Z:$PWD/$out"
  for state in "$out"/*.state; do
    "$linux_build/tools/dravelin-render" --state "$state" --editor "${state%.state}.png" >/dev/null
  done
  scripts/wine-run.sh "$program" --compare "Z:$PWD/$out"
done
# Wine's desktop process lets go of the display before the display goes.
WINEPREFIX="${WINEPREFIX:-$PWD/build/wine-prefix}" wineserver -w
echo "HWND editor: window tests and captures of both modules passed under wine ($(( $(date +%s) - start )) s)"
