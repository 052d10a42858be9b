#!/usr/bin/env bash
# The fuzz targets: builds the fuzz configuration (clang, AddressSanitizer and UndefinedBehaviorSanitizer),
# replays the seed corpus, then fuzzes each target for FUZZ_SECONDS (30 by default), the three at once.
# Fails on any sanitizer report, broken check or crash; the input that did it and each target's log are
# kept under build/fuzz/artifacts/, and the input replays with `build/fuzz/tests/fuzz/dravelin_fuzz_<Target> FILE`.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
targets=(State:state Process:process HostCalls:host_calls)

bin=build/fuzz/tests/fuzz
artifacts=build/fuzz/artifacts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --preset fuzz >/dev/null
if ! cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target dravelin_fuzz_State dravelin_fuzz_Process dravelin_fuzz_HostCalls \
    >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
mkdir -p "$artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp}

# One target: every seed on its own first, so that a known fault names its seed, then the fuzzing,
# which writes what it finds to a scratch corpus and leaves the committed one as it is.
run() {
  local target=$1 corpus=tests/fuzz/corpus/$2
  "$bin/dravelin_fuzz_$target" -artifact_prefix="$artifacts/$target-" "$corpus"/* || return 1
  mkdir -p "$work/$target"
  "$bin/dravelin_fuzz_$target" -max_total_time="$seconds" -timeout=60 -len_control=0 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$work/$target" "$corpus"
}

pids=()
for entry in "${targets[@]}"; do
  run "${entry%%:*}" "${entry##*:}" >"$artifacts/${entry%%:*}.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]%%:*}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$artifacts/$target.log" | grep -o '[0-9]*$' || true)
    echo "fuzz $target: ${runs:-?} inputs, no fault"
  else
    status=1
    echo "fuzz $target: FAILED" >&2
    grep -E 'Dravelin fuzz check failed|runtime error|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|SUMMARY|Running:|Test unit written' \
      "$artifacts/$target.log" | head -20 >&2
  fi
done
exit $status
