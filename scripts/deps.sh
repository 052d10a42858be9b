#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages of the sets named that are not yet installed:
#   build    the Linux plug-ins, their tests' libraries (built with them), the renderer and the demo
#   windows  the Windows modules' cross build
#   test     what running every test adds: hosts (JUCE, Ardour, wine with the i386 architecture),
#            a display, the LV2 tools, the fuzzers' compiler
# Usage: scripts/deps.sh SET...   (./build.sh: build windows; ./test.sh: build windows test)
# Quiet when nothing is missing; apt's own output goes to $DRAVELIN_LOG (default /dev/null). Safe to run
# from several shells at once: apt waits for its lock.
set -euo pipefail

build=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libpng-dev zlib1g-dev
  libsndfile1-dev libcairo2-dev
  # The VST 3 SDK.
  juce-modules-source-data
  # The LV2 bundle's headers.
  lv2-dev
  # The editor on Linux (and the XTest its window tests drive it with).
  libx11-dev libxtst-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core
)
windows=(
  # Cross compilers, zlib, and dpkg-source for Debian's libpng source (apt-get source).
  mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
)
test=(
  # JUCE's VST 3 hosting for the host check.
  juce-modules-source
  # lilv and the LV2 schemas' validator.
  liblilv-dev lilv-utils sordi
  # A private display for the window tests.
  xvfb xauth
  # The Windows modules' tests; wine32 is a package of the i386 architecture.
  wine wine64 wine32:i386
  # Fuzz targets.
  clang libclang-rt-14-dev
  # A second real host.
  ardour
)

[ $# -gt 0 ] || { echo "usage: scripts/deps.sh build|windows|test..." >&2; exit 2; }
packages=()
for set in "$@"; do
  case "$set" in
    build) packages+=("${build[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    test) packages+=("${test[@]}") ;;
    *) echo "scripts/deps.sh: unknown set \"$set\" (build, windows, test)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -gt 0 ] || exit 0

echo "Installing missing Debian packages: ${missing[*]}"
command -v apt-get >/dev/null || { echo "apt-get not found: set-up needs Debian 12 or a derivative" >&2; exit 1; }
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
log=${DRAVELIN_LOG:-/dev/null}
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
apt_opts=(-o DPkg::Lock::Timeout=900 -qq)
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update >>"$log"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" install -y --no-install-recommends \
  "${missing[@]}" >>"$log"
