#!/usr/bin/env bash
# Installs what testing needs, builds everything and runs every test and
# check, then ends with one line: all parts passed, or which failed (and a
# non-zero exit status). A part that fails does not stop the parts after it.
#
#   scripts/test.sh        as root or with sudo, on Debian 12 or 13
#
# docs/testing.md says what each part proves.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
answer_help "$@"
[ $# -eq 0 ] || usage_error "it takes no arguments"

bash scripts/install-deps.sh test

build_and_test() {
    bash scripts/build.sh release
    ticking ctest --preset release --parallel "$(nproc)"
}

softpipe() {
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
    local runtime
    runtime=$(mktemp -d) # zink wants a private runtime folder
    XDG_RUNTIME_DIR=$runtime LIBGL_ALWAYS_SOFTWARE=1 MESA_LOADER_DRIVER_OVERRIDE=zink \
        ticking ctest --preset release --parallel "$(nproc)" -L e2e-window
    rm -rf "$runtime"
}

sanitizers() {
    bash scripts/build.sh sanitize
    ticking ctest --preset sanitize --parallel "$(nproc)"
}

passed=()
failed=()
part() {
    local name=$1
    shift
    step "$name"
    strictly "$@"
    if [ "$strict_status" -eq 0 ]; then
        passed+=("$name")
    else
        failed+=("$name")
        echo "--- $name: failed"
    fi
}

part "Build and test" build_and_test
part "Window and key tests on softpipe" softpipe
part "Window and key tests on zink over lavapipe" zink
part "Static checks" bash scripts/static-checks.sh
part "Build and test with sanitizers" sanitizers
part "Debian package" bash scripts/package-check.sh
part "The web page" bash scripts/web.sh test

echo
if [ ${#failed[@]} -eq 0 ]; then
    echo "All ${#passed[@]} parts passed  [$(elapsed)]"
else
    echo "FAILED: ${#failed[@]} of $((${#passed[@]} + ${#failed[@]})) parts: $(printf '%s; ' "${failed[@]}" | sed 's/; $//')  [$(elapsed)]"
    exit 1
fi
