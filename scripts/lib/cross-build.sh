#!/usr/bin/env bash
# Other projects built for another platform: the Windows and web builds' own
# copies of their dependencies. Sourced through scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi

# cross_build_dependency SOURCE BUILD TOOLCHAIN PREFIX [-DNAME=VALUE...]:
# builds a CMake project of someone else's with the toolchain and installs
# it into the prefix.
cross_build_dependency() {
    local source=$1 build=$2 toolchain=$3 prefix=$4
    shift 4
    # A static library compiles without waiting for the ones that it links
    # (GoogleTest's gtest_main beside gtest), so that both cores are busy.
    cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_OPTIMIZE_DEPENDENCIES=ON "$@"
    cmake --build "$build" --parallel "$(nproc)"
    cmake --install "$build"
}
