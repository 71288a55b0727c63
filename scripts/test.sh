#!/usr/bin/env bash
# Installs what testing needs, builds everything and runs every test and
# check, in parts, or only the parts named. Ends with each part's time, one
# line a part, and then one line: all the parts that ran passed, or which
# failed (and a non-zero exit status). A part that fails does not stop the
# others.
#
#   scripts/test.sh [--side-by-side | --one-by-one] [PART...]
#                                 as root or with sudo, on Debian 12 or 13
#
# On a machine with 8 cores or more the parts run side by side, each in
# build folders of its own, with its output kept apart: each part's end is
# said as it comes, and the parts' output is shown in their order once all
# have ended. On fewer cores they run one after another, their output shown
# as it comes. --side-by-side and --one-by-one choose either way.
#
# docs/testing.md says what each part proves. The parts, in the order they
# run (named ones run in this order too):
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

# The parts: each a function below, what it does (its heading, and its line
# in the usage), in their order.
parts=(
    "build      the optimised build in build/, warnings as errors, and its tests"
    "softpipe   the window and input tests again, on Mesa's softpipe"
    "zink       the window and input tests again, on zink over lavapipe"
    "static     the docs check, ShellCheck, clang-format, clang-tidy and cppcheck"
    "sanitize   the build with sanitizers (ASan, UBSan) in build-sanitize/, and its tests"
    "package    the Debian package (scripts/package-check.sh)"
    "web        the web page (scripts/web.sh test)"
)
usage() {
    script_comment
    printf '  %s\n' "${parts[@]}"
}
answer_help "$@"

while [ $# -gt 0 ]; do
    case "$1" in
        --side-by-side) parts_side_by_side=true ;;
        --one-by-one) parts_side_by_side=false ;;
        *) break ;;
    esac
    shift
done

declare -A what=()
all=()
for line in "${parts[@]}"; do
    read -r name description <<<"$line"
    all+=("$name")
    what[$name]=$description
done
for name in "$@"; do
    [ -n "${what[$name]:-}" ] || usage_error "no part named $name"
done
selected=()
for name in "${all[@]}"; do
    if [ $# -eq 0 ] || [[ " $* " == *" $name "* ]]; then selected+=("$name"); fi
done

# One install for every part named, each part's use of install-deps.sh
# (what it needs and no more), once each.
declare -A use_of=([build]=test [softpipe]=test [zink]=zink [static]=static [sanitize]=test [package]=package [web]=web-test)
uses=()
for name in "${selected[@]}"; do
    [[ " ${uses[*]} " == *" ${use_of[$name]} "* ]] || uses+=("${use_of[$name]}")
done
bash scripts/install-deps.sh "${uses[@]}"

# The optimised build in build/, which several parts test: built once, by
# whichever of them comes first, the others waiting for it (each part runs
# in a subshell of its own, hence the note and the lock in files).
built_note=$(mktemp)
at_exit rm -f "$built_note" "$built_note.lock"
release_build() {
    (
        flock 9
        [ -s "$built_note" ] || { bash scripts/build.sh release && echo built >"$built_note"; }
    ) 9>"$built_note.lock"
}

# The optimised build's tests on another OpenGL driver, with the label
# and settings given, as the test presets run tests (their limit for each
# test, their output on failure). Side by side, a part keeps its test
# records in a folder of its own whose tests are build/'s (CTest's
# subdirs), so that no two parts write the same records; one part after
# another, in build/ itself.
driver_tests() {
    local part=$1 folder=build timeout
    shift
    if $parts_side_by_side; then
        folder=build-$part
        mkdir -p "$folder"
        echo "subdirs(\"$PWD/build\")" >"$folder/CTestTestfile.cmake"
    fi
    timeout=$(jq -r '.testPresets[] | select(.name == "base").execution.timeout' CMakePresets.json)
    ticking ctest --test-dir "$folder" --output-on-failure --no-tests=error --timeout "$timeout" --parallel "$(nproc)" "$@"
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
    GALLIUM_DRIVER=softpipe driver_tests softpipe -L e2e-window "${skip[@]}"
}

zink() {
    release_build
    local runtime
    runtime=$(mktemp -d) # zink wants a private runtime folder
    at_exit rm -rf "$runtime"
    XDG_RUNTIME_DIR=$runtime LIBGL_ALWAYS_SOFTWARE=1 MESA_LOADER_DRIVER_OVERRIDE=zink \
        driver_tests zink -L e2e-window
}

static() { bash scripts/static-checks.sh; }

sanitize() {
    bash scripts/build.sh sanitize
    ticking ctest --preset sanitize --parallel "$(nproc)"
}

package() {
    release_build
    bash scripts/package-check.sh
}

web() { bash scripts/web.sh test; }

echo "The parts $(parts_way)"
for name in "${selected[@]}"; do
    run_part "$name" "${what[$name]}" "$name"
done
parts_done
