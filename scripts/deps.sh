#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages of the sets named that are not yet installed:
#   build    the Linux plug-ins, their tests' libraries (built with them), the renderer and the demo
#   windows  the Windows modules' cross build
#   aarch64  the 64-bit ARM Linux module's cross build: the cross compiler and the arm64 libraries it and
#            its tests link (multiarch, beside the build machine's own)
#   test     what running every test adds: hosts (JUCE, Ardour, wine with the i386 architecture),
#            a display, the LV2 tools, the fuzzers' compiler
# Usage: scripts/deps.sh SET...   (./build.sh: build windows, and aarch64 where the archive has it;
#                                  ./test.sh: build windows aarch64 test)
# Quiet when nothing is missing; apt's own output goes to $DRAVELIN_LOG (default /dev/null). Safe to run
# from several shells at once: apt waits for its lock.
set -euo pipefail

build=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libpng-dev zlib1g-dev
  libsndfile1-dev libmpg123-dev libcairo2-dev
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
aarch64=(
  crossbuild-essential-arm64
  libboost-dev:arm64 libpng-dev:arm64 zlib1g-dev:arm64 libsndfile1-dev:arm64 libmpg123-dev:arm64 libcairo2-dev:arm64 lv2-dev:arm64
  libx11-dev:arm64 libxtst-dev:arm64 libfontconfig-dev:arm64 libfreetype-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64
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
  # The ARM module's tests: the emulator, and the arm64 libraries of the JUCE check and the LV2 tests.
  qemu-user libjpeg-dev:arm64 liblilv-dev:arm64
)

[ $# -gt 0 ] || { echo "usage: scripts/deps.sh build|windows|aarch64|test..." >&2; exit 2; }
packages=()
for set in "$@"; do
  case "$set" in
    build) packages+=("${build[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    aarch64) packages+=("${aarch64[@]}") ;;
    test) packages+=("${test[@]}") ;;
    *) echo "scripts/deps.sh: unknown set \"$set\" (build, windows, aarch64, test)" >&2; exit 2 ;;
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
# Packages of other architectures (wine32:i386, the arm64 libraries) need theirs added first.
for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
  fi
done
apt_opts=(-o DPkg::Lock::Timeout=900 -qq)
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update >>"$log"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" install -y --no-install-recommends \
  "${missing[@]}" >>"$log"
