#!/usr/bin/env bash
# The compiler launcher that compiles through ccache. Sourced through
# scripts/lib.sh, not run.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then source "$(dirname "$0")/usage.sh" && only_sourced "$@"; fi

# ccache_launcher [emscripten]: the CMake settings, a line each, that
# compile through ccache where it is installed (none where it is not), with
# the paths in this checkout made relative (CCACHE_BASEDIR), so that a
# build of sources compiled before, in any folder of any clone, takes the
# objects from ccache's cache (~/.cache/ccache) instead of compiling them
# again. Emscripten's compiler is a script that runs Debian's clang, whose
# versions ccache cannot read from it: it is told apart by both versions, as
# `emcc -v` names them.
ccache_launcher() {
    command -v ccache >/dev/null || return 0
    # The settings go into the launcher itself, so that whatever runs the
    # build later (make, a user's cmake --build) compiles as this does.
    local launcher="env;CCACHE_BASEDIR=$PWD"
    if [ "${1:-}" = emscripten ]; then
        launcher+=";CCACHE_COMPILERCHECK=string:$(emcc -v 2>&1 | head -n 2 | tr '\n;' '  ')"
    fi
    launcher+=";ccache"
    printf '%s\n' "-DCMAKE_C_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher"
}
