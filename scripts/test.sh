#!/usr/bin/env bash
# Installs what testing needs, builds everything and runs every test and
# check, in seven parts, or only the parts named. Ends with each part's
# time, one line a part, and then one line: all the parts that ran passed,
# or which failed (and a non-zero exit status). A part that fails does not
# stop the parts after it.
#
#   scripts/test.sh [PART...]     as root or with sudo, on Debian 12 or 13
#
# The parts, in the order they run (named ones run in this order too):
#   build      the optimised build in build/, warnings as errors, and its tests
#   softpipe   the window and key tests again, on Mesa's softpipe
#   zink       the window and key tests again, on zink over lavapipe
#   static     the docs check, clang-format, clang-tidy and cppcheck
#   sanitize   the build with sanitizers (ASan, UBSan) in build-sanitize/, and its tests
#   package    the Debian package (scripts/package-check.sh)
#   web        the web page (scripts/web.sh test)
#
# docs/testing.md says what each part proves.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"

all=(build softpipe zink static sanitize package web)
declare -A named=()
for part in "$@"; do
    case " ${all[*]} " in
        *" $part "*) named[$part]=1 ;;
        *) usage_error "no part named $part" ;;
    esac
done
selected=()
for part in "${all[@]}"; do
    if [ $# -eq 0 ] || [ -n "${named[$part]:-}" ]; then selected+=("$part"); fi
done

# One install for every part named: the web page's packages with the rest.
uses=()
for part in "${selected[@]}"; do
    case "$part" in
        web) uses+=(web-test) ;;
        *) [ "${uses[0]:-}" = test ] || uses=(test "${uses[@]}") ;;
    esac
done
bash scripts/install-deps.sh "${uses[@]}"

# The optimised build in build/, which several parts test: built once, by
# whichever of them comes first (each part runs in a subshell of its own,
# hence the note in a file).
built_note=$(mktemp)
trap 'rm -f "$built_note"' EXIT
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

# The parts' headings, as the steps of the run.
declare -A title=(
    [build]="Build and test"
    [softpipe]="Window and key tests on softpipe"
    [zink]="Window and key tests on zink over lavapipe"
    [static]="Static checks"
    [sanitize]="Build and test with sanitizers"
    [package]="Debian package"
    [web]="The web page"
)

passed=()
failed=()
times=()
for part in "${selected[@]}"; do
    step "$part: ${title[$part]}"
    started=$SECONDS
    strictly "$part"
    if [ "$strict_status" -eq 0 ]; then
        passed+=("$part")
        verdict=passed
    else
        failed+=("$part")
        verdict=FAILED
        echo "--- $part: failed"
    fi
    seconds=$((SECONDS - started))
    times+=("$(printf '  %-9s %d:%02d  %s' "$part" $((seconds / 60)) $((seconds % 60)) "$verdict")")
done

echo
echo "Time of each part:"
printf '%s\n' "${times[@]}"
ran=$((${#passed[@]} + ${#failed[@]}))
if [ ${#failed[@]} -eq 0 ]; then
    echo "All $ran part$([ "$ran" -eq 1 ] || echo s) passed  [$(elapsed)]"
else
    echo "FAILED: ${#failed[@]} of $ran parts: $(printf '%s; ' "${failed[@]}" | sed 's/; $//')  [$(elapsed)]"
    exit 1
fi
