#!/usr/bin/env bash
# Configures and builds one of the configurations in CMakePresets.json
# (program, release, sanitize, web or windows), each in a folder of its own:
# all its targets or the ones named, with any -D settings given on top. The
# compiler's output is shown only if configuring or building fails.
#
#   scripts/build.sh PRESET [-DNAME=VALUE...] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -ge 1 ] || usage_error "it needs a preset"
preset=$1
shift
cmake --list-presets=configure | grep -qF "\"$preset\"" || usage_error "no preset $preset in CMakePresets.json"
stop_if_root_in_a_users_checkout
settings=()
targets=()
for arg in "$@"; do
    case "$arg" in
        -D*) settings+=("$arg") ;;
        *) targets+=(--target "$arg") ;;
    esac
done
echo "Building ($preset)"
quietly cmake --preset "$preset" "${settings[@]}"
ticking quietly cmake --build --preset "$preset" --parallel "$(nproc)" "${targets[@]}"
