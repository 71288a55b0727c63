#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test and check; exits
# non-zero if any fails:
#   1. the optimised build (warnings are errors) and all its tests;
#   2. the window and key tests again on two other OpenGL drivers: softpipe
#      and zink over lavapipe;
#   3. static checks: clang-format, clang-tidy, cppcheck;
#   4. a build with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-sanitize/) and all its tests;
#   5. the Debian package, checked and run;
#   6. the web page: built with Emscripten, the geometry's tests under
#      Node, and the page end to end in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib.sh

bash scripts/install-deps.sh test

step "Build and test"
bash scripts/build.sh release
ticking ctest --preset release --parallel "$(nproc)"

step "Window and key tests on softpipe"
# Mesa 25's softpipe (Debian 13) crashes inside XCloseDisplay when any
# freeglut program exits (free(): invalid pointer, from freeglut's exit
# handler), so there the tests that end the program run on llvmpipe and zink
# only; the picture tests still run on softpipe.
skip_exits=()
mesa=$(dpkg-query -W -f='${Version}' libgl1-mesa-dri 2>/dev/null || echo 0)
if [ "${mesa%%.*}" -ge 25 ] 2>/dev/null; then
    echo "softpipe of Mesa $mesa crashes when a program closes its display: leaving out the tests that end the program"
    skip_exits=(-LE ends-program)
fi
GALLIUM_DRIVER=softpipe ticking ctest --preset release --parallel "$(nproc)" -L e2e-window "${skip_exits[@]}"

step "Window and key tests on zink over lavapipe"
runtime=$(mktemp -d) # zink wants a private runtime folder
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime LIBGL_ALWAYS_SOFTWARE=1 MESA_LOADER_DRIVER_OVERRIDE=zink \
    ticking ctest --preset release --parallel "$(nproc)" -L e2e-window

step "Static checks"
bash scripts/static-checks.sh

step "Build and test with sanitizers"
bash scripts/build.sh sanitize
ticking ctest --preset sanitize --parallel "$(nproc)"

step "Debian package"
bash scripts/package-check.sh

step "The web page"
bash scripts/web.sh test
