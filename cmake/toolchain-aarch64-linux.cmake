# 64-bit ARM Linux (Raspberry Pi OS and Debian arm64), cross-built with Debian's g++-aarch64-linux-gnu
# against the arm64 multiarch libraries installed beside the build machine's own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the arm64 libraries")
# Programs the build makes run under qemu-user. The multiarch libraries and their loader live under /,
# not under the cross compiler's /usr/aarch64-linux-gnu (whose libc differs in version and hangs at the
# first pthread_create).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
