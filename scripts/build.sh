#!/usr/bin/env bash
# Configures and builds one of the configurations in CMakePresets.json
# (program, release or sanitize): all its targets or the ones named, with
# any -D settings given on top. The compiler's output is shown only if the
# build fails.
#
#   scripts/build.sh PRESET [-DNAME=VALUE...] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
settings=()
targets=()
for arg in "$@"; do
    case "$arg" in
        -D*) settings+=("$arg") ;;
        *) targets+=(--target "$arg") ;;
    esac
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "Building ($preset)"
if ! { cmake --preset "$preset" "${settings[@]}" && cmake --build --preset "$preset" --parallel "$(nproc)" "${targets[@]}"; } \
    >"$log" 2>&1; then
    cat "$log" >&2
    echo "Build failed." >&2
    exit 1
fi
