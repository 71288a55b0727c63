#!/usr/bin/env bash
# Configures and builds one of the configurations in CMakePresets.json
# (program, tools, release, sanitize, web, windows or arm64), each in a folder of
# its own: all its targets or the ones named, with any -D settings given on
# top. The compiler's output is shown only if configuring or building fails.
#
# Where ccache is installed (the test command installs it), every build
# compiles through it (lib.sh's ccache_launcher says how). With -B FOLDER,
# the preset is built in that folder instead of its own.
#
#   scripts/build.sh PRESET [-B FOLDER] [-DNAME=VALUE...] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -ge 1 ] || usage_error "it needs a preset"
preset=$1
shift
cmake --list-presets=configure | grep -qF "\"$preset\"" || usage_error "no preset $preset in CMakePresets.json"
stop_if_root_in_a_users_checkout
folder=()
if [ "${1:-}" = -B ]; then
    [ $# -ge 2 ] || usage_error "-B needs a folder"
    folder=(-B "$2")
    shift 2
fi
settings=()
targets=()
for arg in "$@"; do
    case "$arg" in
        -D*) settings+=("$arg") ;;
        -*) usage_error "unknown option $arg" ;;
        *) targets+=(--target "$arg") ;;
    esac
done
mapfile -t launcher < <(ccache_launcher "$([ "$preset" = web ] && echo emscripten)")
echo "Building ($preset${folder[1]:+, in ${folder[1]}})"
quietly cmake --preset "$preset" "${folder[@]}" "${launcher[@]}" "${settings[@]}"
if [ ${#folder[@]} -gt 0 ]; then
    ticking quietly cmake --build "${folder[1]}" --parallel "$(nproc)" "${targets[@]}"
else
    ticking quietly cmake --build --preset "$preset" --parallel "$(nproc)" "${targets[@]}"
fi
