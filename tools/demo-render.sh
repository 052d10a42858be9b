#!/usr/bin/env bash
# Renders the demo: a synthesized input and side-chain through Dravelin.vst3, with pictures.
# Usage: tools/demo-render.sh BUILD_DIR OUTPUT_DIR
set -euo pipefail

build=${1:?usage: demo-render.sh BUILD_DIR OUTPUT_DIR}
out=${2:?usage: demo-render.sh BUILD_DIR OUTPUT_DIR}
generate="$build/tools/dravelin-generate"
render="$build/tools/dravelin-render"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Plucked chords with quiet passages around -50 dB and loud ones around -20 dB, and a kick at 120 BPM.
"$generate" "$out/input.wav" "$out/sidechain.wav"

# Thresholds between the quiet and the loud passages: the quiet ones go down, the loud ones pass.
settings=(--preset "Serial compression" --set "Dry/Wet=1" --set "Threshold ch1=-30" --set "Threshold ch2=-30")
"$render" "$out/input.wav" "$out/expanded.wav" "${settings[@]}" \
  --plot "$out/expanded.png" --curve "$out/curve.png" --save-state "$out/expanded.state"
# The same settings listening to the kick: the chords pass only while it sounds.
"$render" "$out/input.wav" "$out/sidechain-expanded.wav" --sidechain "$out/sidechain.wav" "${settings[@]}" \
  --plot "$out/sidechain-expanded.png"

# What Softness, Color and Quality do to the curve.
"$build/tools/dravelin-curve-shapes" "$out"

cat <<TEXT
Demo rendered into $out/
  input.wav, sidechain.wav     the synthesized input and side-chain
  expanded.wav                 "Serial compression", Dry/Wet 1, thresholds -30 dB
  sidechain-expanded.wav       the same, detecting on the side-chain
  expanded.png                 envelopes and applied gain of expanded.wav
  sidechain-expanded.png       envelopes and applied gain of sidechain-expanded.wav
  curve.png                    static transfer curve of those settings
  curve-softness.png, curve-color.png, curve-quality.png
                               what Softness, Color and Quality do to the gain curve
TEXT
