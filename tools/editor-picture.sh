#!/usr/bin/env bash
# Draws the README's picture of the editor (docs/img/editor.png) with the module's own drawing.
# Usage: tools/editor-picture.sh BUILD_DIR OUTPUT.png (DRAVELIN_RENDER, if set, runs the renderer)
set -euo pipefail

build=${1:?usage: editor-picture.sh BUILD_DIR OUTPUT.png}
out=${2:?usage: editor-picture.sh BUILD_DIR OUTPUT.png}
"${DRAVELIN_RENDER:-$build/tools/dravelin-render}" --preset "Serial compression" \
  --set "Threshold ch1=-24" --set "Threshold ch2=-18" --set "Ratio ch1=4" --set "Ratio ch2=3" \
  --set "Attack ch1=5" --set "Release ch1=60" --set "Release ch2=45" --set "Makeup Gain ch1=3" \
  --set "Color ch2=0.2" --set "Dry/Wet=0.8" --editor "$out"
