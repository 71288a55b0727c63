#!/usr/bin/env bash
# Configures and builds one of the configurations in CMakePresets.json
# (program, release, sanitize, web, windows or arm64), each in a folder of
# its own: all its targets or the ones named, with any -D settings given on
# top. The compiler's output is shown only if configuring or building fails.
#
# Where ccache is installed (the test command installs it), every native
# and cross build compiles through it, with paths in this checkout made
# relative, so that a build of sources compiled before, in any folder of
# any clone, takes the objects from ccache's cache (~/.cache/ccache)
# instead of compiling them again. The web build does not: Emscripten's
# compiler is a script, whose version ccache cannot tell.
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
launcher=
if [ "$preset" != web ] && command -v ccache >/dev/null; then
    launcher=ccache
    export CCACHE_BASEDIR=$PWD
fi
echo "Building ($preset)"
quietly cmake --preset "$preset" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" "${settings[@]}"
ticking quietly cmake --build --preset "$preset" --parallel "$(nproc)" "${targets[@]}"
