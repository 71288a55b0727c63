#!/usr/bin/env bash
# Configures and builds everything into build/ (optimised), passing any
# arguments on to CMake's configure step. The compiler's output goes to
# build/build.log and is shown only if the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
echo "Building into build/ ..."
if ! { cmake -S . -B build "$@" && cmake --build build --parallel "$(nproc)"; } >build/build.log 2>&1; then
    cat build/build.log >&2
    echo "Build failed." >&2
    exit 1
fi
