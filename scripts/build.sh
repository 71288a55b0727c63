#!/usr/bin/env bash
# Configures and builds everything into the folder DIR, passing any further
# arguments on to CMake's configure step (an optimised build unless they
# choose otherwise). The compiler's output goes to DIR/build.log and is shown
# only if the build fails.
#
#   scripts/build.sh DIR [CMAKE_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
mkdir -p "$dir"
echo "Building into $dir/ ..."
if ! { cmake -S . -B "$dir" "$@" && cmake --build "$dir" --parallel "$(nproc)"; } >"$dir/build.log" 2>&1; then
    cat "$dir/build.log" >&2
    echo "Build failed." >&2
    exit 1
fi
