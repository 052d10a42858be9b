#!/usr/bin/env bash
# Installs what is missing, builds, installs the plug-in for the user and renders the demo.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh

jobs=$(nproc)
cmake --preset release -DDRAVELIN_VST3_INSTALL_DIR="$HOME/.vst3" -DDRAVELIN_LV2_INSTALL_DIR="$HOME/.lv2" >/dev/null
cmake --build --preset release -j "$jobs"

# Linux hosts look for VST 3 bundles in ~/.vst3, and for LV2 bundles in ~/.lv2.
cmake --build --preset release --target install_vst3
cmake --build --preset release --target install_lv2

# The Windows modules, cross-built: it says where they are.
scripts/build-windows.sh | grep "^Windows"

tools/demo-render.sh build/release demo-output
