#!/usr/bin/env bash
# Installs what testing needs, builds everything and runs every test and
# check, in parts, or only the parts named. Ends with each part's time, one
# line a part, and then one line: all the parts that ran passed, or which
# failed (and a non-zero exit status). A part that fails does not stop the
# parts after it.
#
#   scripts/test.sh [PART...]     as root or with sudo, on Debian 12 or 13
#
# docs/testing.md says what each part proves. The parts, in the order they
# run (named ones run in this order too):
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

# The parts: each a function below, what it does (its heading, and its line
# in the usage), in the order they run.
parts=(
    "build      the optimised build in build/, warnings as errors, and its tests"
    "softpipe   the window and key tests again, on Mesa's softpipe"
    "zink       the window and key tests again, on zink over lavapipe"
    "static     the docs check, clang-format, clang-tidy and cppcheck"
    "sanitize   the build with sanitizers (ASan, UBSan) in build-sanitize/, and its tests"
    "package    the Debian package (scripts/package-check.sh)"
    "web        the web page (scripts/web.sh test)"
)
usage() {
    script_comment
    printf '  %s\n' "${parts[@]}"
}
answer_help "$@"

declare -A what=()
all=()
for line in "${parts[@]}"; do
    all+=("${line%% *}")
    what[${line%% *}]=$(sed 's/^[a-z]* *//' <<<"$line")
done
for name in "$@"; do
    [ -n "${what[$name]:-}" ] || usage_error "no part named $name"
done
selected=()
for name in "${all[@]}"; do
    if [ $# -eq 0 ] || [[ " $* " == *" $name "* ]]; then selected+=("$name"); fi
done

# One install for every part named: the web page's packages with the rest.
uses=()
for name in "${selected[@]}"; do
    case "$name" in
        web) uses+=(web-test) ;;
        *) [ "${uses[0]:-}" = test ] || uses=(test "${uses[@]}") ;;
    esac
done
bash scripts/install-deps.sh "${uses[@]}"

# The optimised build in build/, which several parts test: built once, by
# whichever of them comes first (each part runs in a subshell of its own,
# hence the note in a file).
built_note=$(mktemp)
at_exit 'rm -f "$built_note"'
release_build() {
    [ -s "$built_note" ] && return 0
    bash scripts/build.sh release
    echo built >"$built_note"
}

build() {
    release_build
    ticking ctest --preset release --parallel "$(nproc)"
}

softpipe() {
    release_build
    # Mesa 25's softpipe (Debian 13) crashes inside XCloseDisplay when any
    # freeglut program exits, so there the tests that end the program run
    # on llvmpipe and zink only.
    local skip=() mesa
    mesa=$(dpkg-query -W -f='${Version}' libgl1-mesa-dri 2>/dev/null || echo 0)
    if [ "${mesa%%.*}" -ge 25 ] 2>/dev/null; then
        echo "softpipe of Mesa $mesa crashes when a program closes its display: leaving out the tests that end the program"
        skip=(-LE ends-program)
    fi
    GALLIUM_DRIVER=softpipe ticking ctest --preset release --parallel "$(nproc)" -L e2e-window "${skip[@]}"
}

zink() {
    release_build
    local runtime
    runtime=$(mktemp -d) # zink wants a private runtime folder
    XDG_RUNTIME_DIR=$runtime LIBGL_ALWAYS_SOFTWARE=1 MESA_LOADER_DRIVER_OVERRIDE=zink \
        ticking ctest --preset release --parallel "$(nproc)" -L e2e-window
    rm -rf "$runtime"
}

static() {
    # clang-tidy and cppcheck read build/compile_commands.json, which
    # configuring writes.
    quietly cmake --preset release
    bash scripts/static-checks.sh
}

sanitize() {
    bash scripts/build.sh sanitize
    ticking ctest --preset sanitize --parallel "$(nproc)"
}

package() {
    release_build
    bash scripts/package-check.sh
}

web() { bash scripts/web.sh test; }

for name in "${selected[@]}"; do
    part "$name" "${what[$name]}" "$name"
done
parts_verdict
