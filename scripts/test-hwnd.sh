#!/usr/bin/env bash
# The editor's HWND window under wine, on a private Xvfb display (the first free number): the window
# tests of the 32-bit and the 64-bit module (built by scripts/test-windows.sh) keep captures with the
# states they show, the Linux renderer of the build folder given (default build/release) draws those
# states offscreen, and the captures must equal its pictures outside the value texts.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build="${1:-build/release}"
start=$(date +%s)

work=$(mktemp -d "${TMPDIR:-/tmp}/test-hwnd.XXXXXX")
server=
stop() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
server=$!
number=
read -r -t 30 number <"$work/display" || true
if [ -z "$number" ]; then
  echo "Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"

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
echo "HWND editor: window tests and captures passed under wine ($(( $(date +%s) - start )) s)"
