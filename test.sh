#!/usr/bin/env bash
# Installs what is missing (what building needs and what testing adds), builds, and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh build windows aarch64 test

jobs=$(nproc)
preset=release
[ "${CI:-}" = "true" ] && preset=ci

cmake --preset "$preset" -DDRAVELIN_REQUIRE_JUCE=ON >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --test-dir "build/$preset" --output-on-failure -j "$jobs"

# The 32-bit and 64-bit Windows modules under wine, and their output bytes against the Linux module's.
scripts/test-windows.sh "build/$preset"

# The 64-bit ARM Linux module under qemu-user: its tests, and its output bytes against the x86_64 module's.
scripts/test-aarch64.sh "build/$preset"

# Ardour 7 as a second real host, VST 3 and LV2: parameters, presets, state and the side-chain against the
# renderer.
scripts/test-ardour.sh "build/$preset"

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer. GCC 12's LeakSanitizer takes a
# module's thread-local block that lands 16 bytes into a page for one behind an old glibc header, and
# crashes on what it reads there (it depends only on where the block lands); without the interception
# of __tls_get_addr it checks for leaks all the same.
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0" UBSAN_OPTIONS="print_stacktrace=1" LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp" \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

# The signal library's concurrency tests again, under ThreadSanitizer.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L concurrency

# The fuzz targets: the seed corpus, then 30 s of fuzzing each (clang, ASan and UBSan).
./scripts/test-fuzz.sh
