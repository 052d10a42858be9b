#!/usr/bin/env bash
# Cross-builds the 32-bit and 64-bit Windows modules (presets win32 and win64) and puts them together in
# build/windows/: the bundle Dravelin.vst3 holding both (Contents/x86-win and Contents/x86_64-win), and the
# 32-bit module as the single file Dravelin.vst3 that older 32-bit hosts load directly.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

out=build/windows
rm -rf "$out"
mkdir -p "$out/Dravelin.vst3/Contents" "$out/single-file"
cp -r build/win32/Dravelin.vst3/Contents/x86-win build/win64/Dravelin.vst3/Contents/x86_64-win \
  "$out/Dravelin.vst3/Contents/"
cp build/win32/single-file/Dravelin.vst3 "$out/single-file/Dravelin.vst3"
echo "Windows bundle (32 and 64 bit): $PWD/$out/Dravelin.vst3"
echo "Windows 32-bit module as one file: $PWD/$out/single-file/Dravelin.vst3"
