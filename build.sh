#!/usr/bin/env bash
# Installs the Debian packages building needs, builds, installs the plug-ins and the programs for the user
# and renders the demo. One line per step; everything the steps print goes to build/build.log.
# Usage: ./build.sh [--linux]   (--linux: only the Linux x86_64 plug-ins and programs, no other modules, no demo)
set -euo pipefail
cd "$(dirname "$0")"

linux_only=false
case "${1:-}" in
  "") ;;
  --linux) linux_only=true ;;
  -h | --help)
    sed -n '2,4s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
  *)
    echo "usage: ./build.sh [--linux]" >&2
    exit 2
    ;;
esac

mkdir -p build
log=$PWD/build/build.log
: >"$log"
export DRAVELIN_LOG=$log

# Runs a step with its output in the log; on failure shows the log's end.
step() {
  local what=$1
  shift
  echo "$what"
  if ! "$@" >>"$log" 2>&1; then
    echo "failed: $what; the end of $log:" >&2
    tail -n 25 "$log" >&2
    exit 1
  fi
}

sets=(build)
$linux_only || sets+=(windows)
scripts/deps.sh "${sets[@]}"
# The ARM module's cross compiler and arm64 libraries, where the archive has them for this machine.
arm=false
if ! $linux_only; then
  if scripts/deps.sh aarch64 >>"$log" 2>&1; then
    arm=true
  else
    echo "  the arm64 cross compiler could not be installed: the ARM module is left out (see $log)"
  fi
fi

build_linux() {
  cmake --preset release -DDRAVELIN_VST3_INSTALL_DIR="$HOME/.vst3" -DDRAVELIN_LV2_INSTALL_DIR="$HOME/.lv2" \
    -DDRAVELIN_TOOLS_INSTALL_DIR="$HOME/.local/bin"
  cmake --build --preset release -j "$(nproc)"
}
step "Building the Linux plug-ins and programs in build/release (some minutes)" build_linux

# Linux hosts look for VST 3 bundles in ~/.vst3, and for LV2 bundles in ~/.lv2.
step "Installing Dravelin.vst3 into ~/.vst3 and Dravelin.lv2 into ~/.lv2" \
  sh -c 'cmake --build --preset release --target install_vst3 && cmake --build --preset release --target install_lv2'
step "Installing dravelin-render, dravelin-generate and dravelin-curve-shapes into ~/.local/bin" \
  cmake --build --preset release --target install_tools
case ":$PATH:" in
  *":$HOME/.local/bin:"*) ;;
  *) echo "  ~/.local/bin is not on your PATH yet: log in again (Debian's ~/.profile adds it), or add it" ;;
esac

if ! $linux_only; then
  step "Cross-building the Windows modules" scripts/build-windows.sh
  grep "^Windows" "$log" | sed 's/^/  /'
  if $arm; then
    step "Cross-building the 64-bit ARM Linux module" scripts/build-aarch64.sh
    grep "^ARM\|^Linux bundle" "$log" | sed 's/^/  /'
  fi
  step "Rendering the demo into demo-output/" tools/demo-render.sh build/release demo-output
fi
echo "Done. What the steps printed is in $log"
