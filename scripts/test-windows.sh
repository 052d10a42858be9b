#!/usr/bin/env bash
# The Windows stage: cross-builds the 32-bit and 64-bit modules (presets win32 and win64), runs their tests
# under wine (the host tests through VST 3 only, the editor in a small Windows host's window, the export
# and import tables), compares their output bytes with those of the Linux module of the build folder given
# (default build/release) case by case, and the editor's window captures with the Linux renderer's
# offscreen pictures of the same states.
#
# This stage owns the X display and the wine server its programs share: every wine program of a prefix
# runs on the desktop of the prefix's first, so the stage starts both before its first program and ends
# the server before the display goes.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build="${1:-build/release}"
start=${DRAVELIN_WINDOWS_START:-$(date +%s)}
export DRAVELIN_WINDOWS_START=$start
export WINEPREFIX="$PWD/build/wine-prefix"

if [ -z "${DRAVELIN_WINDOWS_DISPLAY:-}" ]; then
  scripts/build-windows.sh >/dev/null
  wineserver -k 2>/dev/null || true  # a server left by a run on another display
  export DRAVELIN_WINDOWS_DISPLAY=1
  exec scripts/with-display.sh "$0" "$@"
fi
# One server for the whole stage, up before the first program (several wine programs starting a fresh
# prefix's server and desktop at once have been seen to wait forever); it outlives each program by 10 s,
# so no program waits on another's server going down. Ended here before the display goes.
wineserver -p10 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT
scripts/wine-run.sh cmd /c exit

# One wine program at a time; a run that wine leaves hanging at its start (seen now and then on this
# machine, never in our code) is given a second try. The editor's window tests keep their captures.
for preset in win32 win64; do
  ctest --test-dir "build/$preset" --output-on-failure --timeout 120 --repeat after-timeout:2
done

# The same input, states and blocks through the three modules: the 32-bit one loaded as the single file,
# the 64-bit one from the bundle that holds both.
out=build/output-bytes
rm -rf "$out"
mkdir -p "$out/linux" "$out/win32" "$out/win64"
"$linux_build/tests/host/dravelin_output_bytes" "$linux_build/Dravelin.vst3" "$out/linux"
scripts/wine-run.sh build/win32/tests/host/dravelin_output_bytes.exe \
  "Z:$PWD/build/windows/single-file/Dravelin.vst3" "Z:$PWD/$out/win32"
scripts/wine-run.sh build/win64/tests/host/dravelin_output_bytes.exe \
  "Z:$PWD/build/windows/Dravelin.vst3" "Z:$PWD/$out/win64"
# The curve's direct path, which the module's cases do not reach deterministically (it runs only while a
# table refills).
"$linux_build/tests/host/dravelin_curve_bytes" "$out/linux"
for target in win32 win64; do
  scripts/wine-run.sh "build/$target/tests/host/dravelin_curve_bytes.exe" "Z:$PWD/$out/$target"
done
cases=0
differing=()
for file in "$out"/linux/*.raw; do
  name=$(basename "$file" .raw)
  cases=$((cases + 1))
  for target in win32 win64; do
    cmp -s "$file" "$out/$target/$name.raw" || differing+=("$target:$name")
  done
done
if [ "$cases" -eq 0 ] || [ ${#differing[@]} -gt 0 ]; then
  echo "Output bytes differ from the Linux module's (of $cases cases): ${differing[*]}"
  exit 1
fi

# The editor's window captures against the Linux renderer's pictures of the states they show (outside
# the value texts exactly, inside up to the gray levels).
pictures=0
for preset in win32 win64; do
  captures="build/$preset/tests/host/windows/captures"
  for state in "$captures"/*.state; do
    "$linux_build/tools/dravelin-render" --state "$state" --editor "${state%.state}.png" >/dev/null
    pictures=$((pictures + 1))
  done
  scripts/wine-run.sh "build/$preset/tests/host/windows/dravelin_windows_editor_tests.exe" \
    --gtest_filter="Kept/*" --compare "Z:$PWD/$captures"
done
echo "Windows modules: tests passed, output bytes of $cases cases identical to the Linux module's," \
     "$pictures window captures equal to the offscreen pictures ($(( $(date +%s) - start )) s)"
