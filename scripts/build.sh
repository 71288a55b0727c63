#!/usr/bin/env bash
# Configures and builds one of the configurations in CMakePresets.json
# (program, release or sanitize), all targets or the ones named. The
# compiler's output is shown only if the build fails.
#
#   scripts/build.sh PRESET [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "Building ($preset) ..."
if ! { cmake --preset "$preset" && cmake --build --preset "$preset" --parallel "$(nproc)" "${targets[@]}"; } \
    >"$log" 2>&1; then
    cat "$log" >&2
    echo "Build failed." >&2
    exit 1
fi
