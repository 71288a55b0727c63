# Cross-compiling for 64-bit ARM Linux with Debian's cross toolchain
# (crossbuild-essential-arm64), against a root of Debian's arm64 packages
# (FRACTAL_ARM64_ROOT, which scripts/platforms/arm64.sh makes). Programs built here
# run under qemu-aarch64, with the root as their library prefix.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_SYSROOT ${FRACTAL_ARM64_ROOT})
# Programs are built as they are installed, with no run path into the root:
# qemu finds the libraries there (-L, below), and a run path that an install
# removes would leave its length behind, which is the root's path's, so that
# two builds in two folders would differ.
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/platform_launcher.cmake)
fractal_platform_launcher(arm64 launcher)
set(CMAKE_CROSSCOMPILING_EMULATOR ${launcher} -L ${FRACTAL_ARM64_ROOT})
set(FRACTAL_DEBIAN_ARCHITECTURE arm64) # the Debian package's architecture
