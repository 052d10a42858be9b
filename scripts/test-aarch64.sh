#!/usr/bin/env bash
# The 64-bit ARM Linux module under qemu-user (there is no ARM machine here): cross-builds it with its
# tests (preset aarch64), runs them under the emulator, compares the module's output bytes with those of
# the x86_64 module of the build folder given (default build/release), case by case, both loaded from the
# one bundle that holds the two, and runs the signal library's and plug-in's tests under the sanitizers
# (preset aarch64-asan).
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build="${1:-build/release}"
start=$(date +%s)
if ! command -v aarch64-linux-gnu-g++ >/dev/null || ! command -v qemu-aarch64 >/dev/null; then
  echo "ARM module: not tested (no aarch64-linux-gnu-g++ or qemu-aarch64; scripts/deps.sh installs them)"
  exit 1
fi
scripts/build-aarch64.sh --all "$linux_build" >/dev/null
ctest --test-dir build/aarch64 --output-on-failure -j "$(nproc)"

# The same input, states and blocks through both modules of the bundle, and the curve's direct path.
emulator=(qemu-aarch64 -L /)
bundle=build/linux/Dravelin.vst3
out=build/output-bytes-aarch64
rm -rf "$out"
mkdir -p "$out/x86_64" "$out/aarch64"
"$linux_build/tests/host/dravelin_output_bytes" "$bundle" "$out/x86_64"
"${emulator[@]}" build/aarch64/tests/host/dravelin_output_bytes "$bundle" "$out/aarch64"
"$linux_build/tests/host/dravelin_curve_bytes" "$out/x86_64"
"${emulator[@]}" build/aarch64/tests/host/dravelin_curve_bytes "$out/aarch64"
cases=0
differing=()
for file in "$out"/x86_64/*.raw; do
  name=$(basename "$file" .raw)
  cases=$((cases + 1))
  cmp -s "$file" "$out/aarch64/$name.raw" || differing+=("$name")
done
if [ "$cases" -eq 0 ] || [ ${#differing[@]} -gt 0 ]; then
  echo "Output bytes of the aarch64 module differ from the x86_64 module's (of $cases cases): ${differing[*]}"
  exit 1
fi

# The signal library and plug-in tests again under AddressSanitizer and UndefinedBehaviorSanitizer, which
# see what only aarch64 reaches (its out-of-range conversions saturate where x86's give INT_MIN).
# LeakSanitizer cannot run under qemu-user.
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
cmake --preset aarch64-asan >/dev/null
cmake --build --preset aarch64-asan -j "$(nproc)"
ctest --test-dir build/aarch64-asan --output-on-failure -j "$(nproc)"
echo "ARM module: tests passed under qemu (and the signal library's and plug-in's under ASan and UBSan)," \
     "output bytes of $cases cases identical to the x86_64 module's ($(( $(date +%s) - start )) s)"
