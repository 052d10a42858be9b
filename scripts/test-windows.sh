#!/usr/bin/env bash
# The Windows modules: cross-builds them (presets win32 and win64), runs their tests under wine (the host
# tests through VST 3 only, the editor in a small Windows host's window, the export and import tables), and
# compares their output bytes with those of the Linux module of the build folder given (default
# build/release), case by case.
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build="${1:-build/release}"
start=${DRAVELIN_WINDOWS_START:-$(date +%s)}
export DRAVELIN_WINDOWS_START=$start
export WINEPREFIX="$PWD/build/wine-prefix"

# Every wine program of a prefix shares one desktop, made by the first: they all run on one X display
# (an Xvfb of this script's own), so that the editor's windows can be made.
if [ -z "${DRAVELIN_WINE_DISPLAY:-}" ]; then
  scripts/build-windows.sh >/dev/null
  wineserver -w 2>/dev/null || true  # a server left from a run without this display
  export DRAVELIN_WINE_DISPLAY=1
  exec scripts/with-display.sh "$0" "$@"
fi
# One server and desktop for the whole stage, up before the tests start side by side (several wine
# programs starting a fresh prefix's server and desktop at once have been seen to wait forever).
# The server outlives each program by 10 s, so no program waits on another's server going down.
wineserver -p10 2>/dev/null || true  # a server already up stays
scripts/wine-run.sh cmd /c exit
# One wine program at a time; a run that wine leaves hanging at its start (seen now and then on this
# machine, never in our code) is given a second try.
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
# The editor's window in a Windows host window, against the Linux renderer's pictures.
scripts/test-hwnd.sh "$linux_build"
echo "Windows modules: tests passed, output bytes of $cases cases identical to the Linux module's" \
     "($(( $(date +%s) - start )) s)"
