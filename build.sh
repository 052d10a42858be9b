#!/usr/bin/env bash
# Installs what is missing, builds, installs the plug-in for the user and runs the demo.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh

jobs=$(nproc)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"

if [ -x build/release/tools/dravelin-demo ]; then
  build/release/tools/dravelin-demo
fi
