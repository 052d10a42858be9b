#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build and the tests need that are not yet installed.
# Quiet when nothing is missing. Safe to run from several shells at once: apt waits for its lock.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev libpng-dev zlib1g-dev
  libsndfile1-dev libcairo2-dev
  juce-modules-source juce-modules-source-data
  # The LV2 bundle's headers, and lilv and the LV2 schemas' validator for its tests.
  lv2-dev liblilv-dev lilv-utils sordi
  # The editor on Linux, and a display for its tests.
  libx11-dev libxtst-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core xvfb xauth
  # The Windows modules: cross compilers, zlib, the libpng source (apt-get source), wine.
  mingw-w64 g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
  wine wine64 wine32:i386
  # Fuzz targets.
  clang libclang-rt-14-dev
  # A second real host.
  ardour
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  # wine32 is a package of the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  apt_opts=(-o DPkg::Lock::Timeout=900 -qq)
  "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" install -y --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
