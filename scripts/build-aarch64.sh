#!/usr/bin/env bash
# Cross-builds the 64-bit ARM Linux module (preset aarch64, with Debian's g++-aarch64-linux-gnu and the
# arm64 multiarch libraries scripts/deps.sh installs where the archive has them) and puts it beside the
# x86_64 module of the build folder given (default build/release) in one bundle, build/linux/Dravelin.vst3
# (Contents/x86_64-linux and Contents/aarch64-linux), and the ARM LV2 bundle build/aarch64/Dravelin.lv2.
# Without the cross compiler it says so and builds nothing. With --all it builds the tests too.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=build/release
targets=(--target dravelin_module dravelin_lv2_bundle)
for argument in "$@"; do
  case "$argument" in
    --all) targets=() ;;
    *) linux_build="$argument" ;;
  esac
done
if ! command -v aarch64-linux-gnu-g++ >/dev/null; then
  echo "ARM module: not built (no aarch64-linux-gnu-g++; scripts/deps.sh installs it where the archive has it)"
  exit 0
fi
cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 -j "$(nproc)" "${targets[@]}"

out=build/linux
rm -rf "$out"
mkdir -p "$out/Dravelin.vst3/Contents"
cp -r "$linux_build"/Dravelin.vst3/Contents/* build/aarch64/Dravelin.vst3/Contents/aarch64-linux \
  "$out/Dravelin.vst3/Contents/"
echo "ARM module (64-bit, aarch64-linux): $PWD/build/aarch64/Dravelin.vst3/Contents/aarch64-linux/Dravelin.so"
echo "Linux bundle (x86_64 and aarch64): $PWD/$out/Dravelin.vst3"
# An LV2 bundle names one shared object for its plug-in: the ARM one is a bundle of its own.
echo "ARM LV2 bundle: $PWD/build/aarch64/Dravelin.lv2"
