#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exits non-zero if
# any test fails. Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh -DFRACTAL_WARNINGS_AS_ERRORS=ON
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
