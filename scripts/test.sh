#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test and check; exits
# non-zero if any fails:
#   1. the optimised build (warnings are errors) and all its tests;
#   2. static checks: clang-format, clang-tidy, cppcheck;
#   3. a build with AddressSanitizer and UndefinedBehaviorSanitizer
#      (build-sanitize/) and all its tests;
#   4. the Debian package, checked and run.
set -euo pipefail
cd "$(dirname "$0")/.."

step() { printf '\n=== %s\n' "$*"; }

bash scripts/install-deps.sh

step "Build and test"
bash scripts/build.sh build -DFRACTAL_WARNINGS_AS_ERRORS=ON
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

step "Static checks"
bash scripts/static-checks.sh

step "Build and test with sanitizers"
bash scripts/build.sh build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFRACTAL_SANITIZE=ON \
    -DFRACTAL_WARNINGS_AS_ERRORS=ON
ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)"

step "Debian package"
bash scripts/package-check.sh
