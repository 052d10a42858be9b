#!/usr/bin/env bash
# Time per stereo frame of the Linux module (build/release) beside the 32-bit and 64-bit Windows modules
# under wine, on the same input and settings. A benchmark: it prints figures and judges nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in release win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" --target dravelin_module_timing >/dev/null
done
seconds="${1:-10}"
echo "== Linux x86_64"
build/release/bench/module/dravelin_module_timing build/release/Dravelin.vst3 "$seconds"
for preset in win32 win64; do
  echo "== Windows $preset under wine"
  scripts/wine-run.sh "build/$preset/bench/module/dravelin_module_timing.exe" "Z:$PWD/build/$preset/Dravelin.vst3" "$seconds"
done
