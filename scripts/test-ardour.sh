#!/usr/bin/env bash
# Ardour 7 as a second real host: the built bundle, scanned with Ardour's VST 3 scanner and loaded in a
# headless session (ardour7-lua, dummy backend). Checks parameters, presets, set values, save and reopen
# against dravelin-render, wires the side-chain by hand, and compares the exported audio with
# dravelin-render --sidechain, and repeats a preset load, edits and the side-chain wiring in quick succession
# without losing an edit. Then the same for the LV2 bundle, found through LV2_PATH, its side-chain wired by
# Ardour's own side-chain button alone. Ardour runs with a private home in the build tree.
# Usage: scripts/test-ardour.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD/tests/ardour
build=$(cd "${1:-build/release}" && pwd)
render="$build/tools/dravelin-render"
compare="$build/tests/ardour/dravelin-compare-audio"
for tool in ardour7-lua lv2ls "$render" "$compare"; do
  command -v "$tool" >/dev/null || { echo "test-ardour: $tool not found" >&2; exit 1; }
done
scanner=/usr/lib/ardour7/ardour-vst3-scanner

work="$build/ardour-check"
rm -rf "$work"
mkdir -p "$work/vst3" "$work/lv2" "$work/export"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share" VST3_PATH="$work/vst3" DRAVELIN_ARDOUR_WORK="$work"
config="$XDG_CONFIG_HOME/ardour7"
mkdir -p "$config/scripts" "$config/export" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
cat >"$config/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML
cat "$source_dir/test-signal-dsp.lua" "$source_dir/signal.lua" >"$config/scripts/dravelin_test_signal.lua"
cp "$source_dir/dravelin-check.preset" "$config/export/"
cp "$source_dir/signal.lua" "$source_dir/settings.txt" "$work/"

# The scanner's cache is keyed to the module's modification time in whole seconds: a module written in
# the second of the scan would look newer than its cache and not load.
cp -r "$build/Dravelin.vst3" "$work/vst3/"
find "$work/vst3" -exec touch -d "@$(($(date +%s) - 2))" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -q -f "$work/vst3/Dravelin.vst3"
# LV2 hosts discover bundles through lilv: the bundle alone on the path.
cp -r "$build/Dravelin.lv2" "$work/lv2/"
export LV2_PATH="$work/lv2"
DRAVELIN_LV2_URI=$(lv2ls)
export DRAVELIN_LV2_URI
[ "$(echo "$DRAVELIN_LV2_URI" | wc -l)" -eq 1 ] || { echo "test-ardour: lv2ls lists $DRAVELIN_LV2_URI" >&2; exit 1; }

# What the renderer reports, for the comparisons.
module=(--module "$work/vst3/Dravelin.vst3")
"$render" "${module[@]}" --list-params >"$work/list-params.txt"
"$render" "${module[@]}" --list-presets >"$work/list-presets.txt"
presets=$(wc -l <"$work/list-presets.txt")
for ((i = 0; i < presets; ++i)); do
  "$render" "${module[@]}" --preset "$i" --save-state "$work/preset-$i.state"
done
# Ardour's check loads the presets in order, then applies the settings.
settings=(--preset $((presets - 1)))
while IFS= read -r line; do
  [ -n "$line" ] && settings+=(--set "$line")
done <"$source_dir/settings.txt"
"$render" "${module[@]}" "${settings[@]}" --save-state "$work/settings.state"

run_ardour() {
  local phase=$1
  DRAVELIN_ARDOUR_PHASE=$phase timeout 300 ardour7-lua "$source_dir/check.lua" >"$work/$phase.out" 2>&1
}

# One phase of check.lua, its log filtered by `shown`; a phase that ends abnormally or does not pass fails.
status=0
checked_phase() {
  local phase=$1 what=$2 shown=$3
  if ! run_ardour "$phase"; then
    echo "test-ardour: ardour7-lua ended abnormally in the $what (see $work/$phase.out)" >&2
    status=1
  fi
  grep -E "^($shown)" "$work/$phase.log" || true
  if [ "$(tail -n 1 "$work/$phase.log" 2>/dev/null)" != "passed" ]; then
    echo "test-ardour: the $what failed (see $work/$phase.log)" >&2
    status=1
  fi
}
checked_phase check "parameter check" "FAIL|set|backend"
# A factory preset, edits and the side-chain wiring in quick succession, many times over.
checked_phase tight "tight sequence of preset, edits and wiring" "FAIL|tight"

checked_phase lv2 "LV2 check" "FAIL|LV2 (set |wired|reopened)"

# Ardour's export now and then aborts at its very end, or crashes on its way (with or without a
# plug-in): a run that ended abnormally and left no file that matches is tried again; one that ended
# normally with a file that does not match fails. Each format's session is exported and compared with
# the same render.
frames=$((2 * 48000))
"$render" "${module[@]}" "$work/main.wav" "$work/expected.wav" --sidechain "$work/side.wav" "${settings[@]}" \
  --precision 32 --block 1024
"$render" "${module[@]}" "$work/main.wav" "$work/unlike.wav" "${settings[@]}" --set "Sidechain=0" \
  --precision 32 --block 1024
for format in vst3 lv2; do
  phase=export
  export_file="$work/export/ardour.wav"
  if [ $format = lv2 ]; then
    phase=lv2-export
    export_file="$work/export/ardour-lv2.wav"
  fi
  compared=1
  for attempt in 1 2 3; do
    rm -f "$export_file"
    ended_normally=1
    run_ardour $phase || ended_normally=0
    if [ -f "$export_file" ] && [ "$(stat -c %s "$export_file")" -ge $((frames * 8)) ]; then
      echo -n "$format: "
      if "$compare" "$export_file" "$work/expected.wav" "$work/unlike.wav"; then
        compared=0
        break
      fi
      [ $ended_normally -eq 1 ] && break
    fi
    echo "test-ardour: $format export attempt $attempt ended abnormally and left no matching file" >&2
  done
  [ $compared -eq 0 ] || status=1
done

[ $status -eq 0 ] && echo "test-ardour: passed"
exit $status
